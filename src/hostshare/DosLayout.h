// Where a DOS kernel keeps what the redirector reads and writes: the offsets
// of its swappable data area (SDA) and the size of a current directory
// structure (CDS) entry, which changed between DOS 3 and DOS 4, and the
// offsets that every version shares.
#pragma once

#include <cstdint>

namespace vemlo {

struct DosLayout {
    uint16_t Dta;                // SDA: far pointer to the current disk transfer area
    uint16_t FileName1;          // SDA: FN1, the canonical name of the call (128 bytes)
    uint16_t FileName2;          // SDA: FN2, the rename target
    uint16_t SearchData;         // SDA: search data block, the found entry follows
    uint16_t CurrentCds;         // SDA: far pointer to the CDS entry being accessed
    uint16_t SearchAttribute;    // SDA: byte
    uint16_t OpenMode;           // SDA: byte
    uint16_t ExtendedOpenAction; // SDA: word
    uint16_t ExtendedOpenMode;   // SDA: word
    uint16_t CallerRegisters;    // SDA: far pointer to the INT 21h caller's AX, BX, CX, DX...
    uint16_t CdsEntrySize;
};

inline constexpr DosLayout DOS3_LAYOUT{0x0C,  0x92,  0x112, 0x192, 0x26C, 0x23A,
                                       0x23B, 0x2DD, 0x2E1, 0x250, 0x51};
inline constexpr DosLayout DOS4_LAYOUT{0x0C,  0x9E,  0x11E, 0x19E, 0x282, 0x24D,
                                       0x24E, 0x2DD, 0x2E1, 0x264, 0x58};

// 1: DOS 3.10-3.31; 2: 4.00-4.01; 3: 5.x; 4: 6 and later; 0: anything else.
uint8_t DosVersionClass(uint8_t major, uint8_t minor);
// Class 1 has the DOS 3 layout, every other class the DOS 4 layout.
const DosLayout& LayoutOfClass(uint8_t versionClass);

namespace sda {
inline constexpr uint16_t CURRENT_PSP = 0x10; // segment word, in every layout
} // namespace sda

namespace list_of_lists {
inline constexpr uint16_t CDS_ARRAY = 0x16;  // far pointer
inline constexpr uint16_t LAST_DRIVE = 0x21; // byte: CDS entries that exist
} // namespace list_of_lists

namespace cds {
inline constexpr uint16_t CURRENT_PATH = 0x00; // ASCIIZ
inline constexpr uint16_t FLAGS = 0x43;
inline constexpr uint16_t PARAMETER_BLOCK = 0x45; // far pointer, 0 without one
inline constexpr uint16_t REDIRECTOR_WORD = 0x49;
inline constexpr uint16_t ROOT_OFFSET = 0x4F; // of the root backslash in the current path
inline constexpr uint16_t NETWORK = 0x8000;
inline constexpr uint16_t PHYSICAL = 0x4000;
inline constexpr uint16_t SUBST = 0x1000;
inline constexpr uint16_t SHARED_DRIVE_FLAGS = 0xC080;
} // namespace cds

namespace init_request {
inline constexpr uint16_t UNIT_COUNT = 0x0D;   // byte
inline constexpr uint16_t COMMAND_LINE = 0x12; // far pointer past "DEVICE="
inline constexpr uint16_t FIRST_DRIVE = 0x16;  // byte, 0 = A:
} // namespace init_request

namespace sft {
inline constexpr uint16_t HANDLE_COUNT = 0x00;
inline constexpr uint16_t OPEN_MODE = 0x02;
inline constexpr uint16_t ATTRIBUTE = 0x04;
inline constexpr uint16_t DEVICE_INFO = 0x05;
inline constexpr uint16_t DEVICE_POINTER = 0x07;
inline constexpr uint16_t HOST_HANDLE = 0x0B; // the starting-cluster word
inline constexpr uint16_t TIME = 0x0D;
inline constexpr uint16_t DATE = 0x0F;
inline constexpr uint16_t SIZE = 0x11;
inline constexpr uint16_t POSITION = 0x15;
inline constexpr uint16_t RELATIVE_CLUSTER = 0x1B;
inline constexpr uint16_t DIRECTORY_SECTOR = 0x1D;
inline constexpr uint16_t DIRECTORY_INDEX = 0x1F;
inline constexpr uint16_t NAME = 0x20; // 11 bytes, blank-padded 8.3
inline constexpr uint16_t FCB_OPEN = 0x8000;
inline constexpr uint16_t REMOTE_FILE = 0x8040; // remote, not yet written; drive below
inline constexpr uint16_t CHUNK_MARK = 0x174A;
} // namespace sft

namespace sdb {
inline constexpr uint16_t DRIVE = 0x00; // drive index + 80h
inline constexpr uint16_t TEMPLATE = 0x01;
inline constexpr uint16_t ATTRIBUTE = 0x0C;
inline constexpr uint16_t SLOT = 0x0D;
inline constexpr uint16_t FOUND_NAME = 0x15;
inline constexpr uint16_t FOUND_ATTRIBUTE = 0x20;
inline constexpr uint16_t FOUND_TIME = 0x2B;
inline constexpr uint16_t FOUND_DATE = 0x2D;
inline constexpr uint16_t FOUND_SIZE = 0x31;
} // namespace sdb

} // namespace vemlo
