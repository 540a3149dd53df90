// The BIOS data area at segment 40h: the one table of its fields, as offsets
// in the segment (the 40:xxh of the documentation), and their access. It lies
// below every write hook, so the services store into the guest block
// directly and keep the wrap mirror (cpu/GuestBytes.h) as every guest store
// there does.
#pragma once

#include "cpu/GuestBytes.h"

#include <cstdint>

namespace vemlo {

inline constexpr uint32_t BIOS_DATA_AREA = 0x400;
inline constexpr uint32_t BIOS_DATA_AREA_SIZE = 0x100;

// clang-format off
enum BdaField : uint16_t {
    BDA_SERIAL_BASES           = 0x00, // a word per port
    BDA_PRINTER_BASES          = 0x08, // a word per port
    BDA_EQUIPMENT              = 0x10, // word
    BDA_EQUIPMENT_HIGH         = 0x11, // bits 1-3: serial ports, 6-7: printers
    BDA_MEMORY_SIZE            = 0x13, // word, KB
    BDA_SHIFT_FLAGS            = 0x17,
    BDA_SHIFT_FLAGS_2          = 0x18,
    BDA_ALT_KEYPAD             = 0x19,
    BDA_KEY_HEAD               = 0x1A, // word
    BDA_KEY_TAIL               = 0x1C, // word
    BDA_RECALIBRATE_STATUS     = 0x3E,
    BDA_FLOPPY_STATUS          = 0x41,
    BDA_VIDEO_MODE             = 0x49,
    BDA_COLUMNS                = 0x4A, // word
    BDA_PAGE_SIZE              = 0x4C, // word
    BDA_PAGE_OFFSET            = 0x4E, // word
    BDA_CURSOR_POS             = 0x50, // 8 pages: column, row
    BDA_CURSOR_END             = 0x60,
    BDA_CURSOR_START           = 0x61,
    BDA_ACTIVE_PAGE            = 0x62,
    BDA_CRTC_BASE              = 0x63, // word
    BDA_MODE_CONTROL           = 0x65,
    BDA_COLOUR_SELECT          = 0x66,
    BDA_TICK_COUNT             = 0x6C, // double word
    BDA_MIDNIGHT_FLAG          = 0x70,
    BDA_BREAK_FLAG             = 0x71,
    BDA_RESET_FLAG             = 0x72, // word
    BDA_HARD_DISK_STATUS       = 0x74,
    BDA_HARD_DISK_COUNT        = 0x75,
    BDA_HARD_DISK_CONTROL      = 0x76,
    BDA_PRINTER_TIMEOUTS       = 0x78, // a byte per port
    BDA_SERIAL_TIMEOUTS        = 0x7C, // seconds, a byte per port
    BDA_KEY_BUFFER_START       = 0x80, // word
    BDA_KEY_BUFFER_END         = 0x82, // word
    BDA_ROWS_MINUS_ONE         = 0x84,
    BDA_CHAR_HEIGHT            = 0x85,
    BDA_FLOPPY_DENSITY         = 0x8F,
    BDA_FLOPPY_MEDIA_STATE     = 0x90, // + drive
    BDA_FLOPPY_OPERATION_STATE = 0x92, // + drive
    BDA_FLOPPY_CYLINDER        = 0x94, // + drive
    BDA_DAY_COUNTER            = 0xCE,
};
// clang-format on

inline uint8_t ReadBiosByte(const uint8_t* memory, uint16_t offset) {
    return PeekByte(memory, BIOS_DATA_AREA + offset);
}
inline void WriteBiosByte(uint8_t* memory, uint16_t offset, uint8_t value) {
    PokeByte(memory, BIOS_DATA_AREA + offset, value);
}
inline uint16_t ReadBiosWord(const uint8_t* memory, uint16_t offset) {
    return PeekWord(memory, BIOS_DATA_AREA + offset);
}
inline void WriteBiosWord(uint8_t* memory, uint16_t offset, uint16_t value) {
    PokeWord(memory, BIOS_DATA_AREA + offset, value);
}

} // namespace vemlo
