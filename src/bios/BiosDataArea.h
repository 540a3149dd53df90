// The BIOS data area at segment 40h, as the native services read and write it.
// It lies below every write hook, so the services store into the guest block
// directly, keeping the wrap mirror of the first 64 KB (above 1 MB) equal to
// it as every guest store there does.
#pragma once

#include "bios/Bios.h"

#include <cstdint>

namespace vemlo {

inline constexpr uint32_t WRAP_MIRROR_OFFSET = 0x100000;

// Offsets in segment 40h that the disk, keyboard and serial services keep.
inline constexpr uint16_t BDA_SERIAL_BASES = 0x00;   // a word per port
inline constexpr uint16_t BDA_EQUIPMENT_HIGH = 0x11; // bits 1-3: serial ports
inline constexpr uint16_t BDA_SHIFT_FLAGS = 0x17;
inline constexpr uint16_t BDA_SHIFT_FLAGS_2 = 0x18;
inline constexpr uint16_t BDA_ALT_KEYPAD = 0x19;
inline constexpr uint16_t BDA_KEY_HEAD = 0x1A;
inline constexpr uint16_t BDA_KEY_TAIL = 0x1C;
inline constexpr uint16_t BDA_FLOPPY_STATUS = 0x41;
inline constexpr uint16_t BDA_BREAK_FLAG = 0x71;
inline constexpr uint16_t BDA_HARD_DISK_STATUS = 0x74;
inline constexpr uint16_t BDA_HARD_DISK_COUNT = 0x75;
inline constexpr uint16_t BDA_SERIAL_TIMEOUTS = 0x7C; // seconds, a byte per port
inline constexpr uint16_t BDA_KEY_BUFFER_START = 0x80;
inline constexpr uint16_t BDA_KEY_BUFFER_END = 0x82;
inline constexpr uint16_t BDA_FLOPPY_DENSITY = 0x8F;
inline constexpr uint16_t BDA_FLOPPY_MEDIA_STATE = 0x90;     // + drive
inline constexpr uint16_t BDA_FLOPPY_OPERATION_STATE = 0x92; // + drive
inline constexpr uint16_t BDA_FLOPPY_CYLINDER = 0x94;        // + drive

inline uint8_t ReadBiosByte(const uint8_t* memory, uint16_t offset) {
    return memory[BIOS_DATA_AREA + offset];
}

inline void WriteBiosByte(uint8_t* memory, uint16_t offset, uint8_t value) {
    memory[BIOS_DATA_AREA + offset] = value;
    memory[WRAP_MIRROR_OFFSET + BIOS_DATA_AREA + offset] = value;
}

inline uint16_t ReadBiosWord(const uint8_t* memory, uint16_t offset) {
    return uint16_t(ReadBiosByte(memory, offset) | (ReadBiosByte(memory, offset + 1) << 8));
}

inline void WriteBiosWord(uint8_t* memory, uint16_t offset, uint16_t value) {
    WriteBiosByte(memory, offset, uint8_t(value));
    WriteBiosByte(memory, offset + 1, uint8_t(value >> 8));
}

} // namespace vemlo
