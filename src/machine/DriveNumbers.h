// The BIOS drive numbers: floppies count from 00h, hard disks from 80h, two
// of each. The boot order and the disk BIOS both speak in them.
#pragma once

#include <cstdint>

namespace vemlo {

inline constexpr uint8_t FIRST_FLOPPY = 0x00;
inline constexpr uint8_t SECOND_FLOPPY = 0x01;
inline constexpr uint8_t FIRST_HARD_DISK = 0x80;
inline constexpr uint8_t SECOND_HARD_DISK = 0x81;

inline constexpr bool IsHardDisk(uint8_t drive) {
    return drive >= FIRST_HARD_DISK;
}

} // namespace vemlo
