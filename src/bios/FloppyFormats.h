// Floppy formats: the geometry an image of a given size is taken to have, and
// the BIOS values that a drive holding such a disk shows the guest.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vemlo {

struct FloppyFormat {
    uint32_t minKb; // image size / 1024, truncated: the row covers minKb..maxKb
    uint32_t maxKb;
    uint8_t heads;
    uint8_t cylinders;
    uint8_t sectors;
    bool highDensity;       // the drive's bit of 40:8Fh is set (and the other drive's cleared)
    uint8_t mediaState;     // 40:90h + drive
    uint8_t operationState; // 40:92h + drive
};

// 160 KB and 320 KB disks have 8 sectors per track. Taking them as 9-sector
// disks would put every sector after the first track at the wrong offset, so
// those two sizes have rows of their own inside the 180 KB and 360 KB ranges.
// An image may be up to 1023 bytes longer than its format and is still taken
// as that format, which the truncating division gives for free.
inline constexpr std::array<FloppyFormat, 10> FLOPPY_FORMATS = {{
    {0, 159, 1, 40, 9, false, 0x13, 0x10},
    {160, 160, 1, 40, 8, false, 0x13, 0x10},
    {161, 180, 1, 40, 9, false, 0x13, 0x10},
    {181, 319, 2, 40, 9, false, 0x13, 0x10},
    {320, 320, 2, 40, 8, false, 0x13, 0x10},
    {321, 360, 2, 40, 9, false, 0x13, 0x10},
    {361, 720, 2, 80, 9, true, 0x17, 0x11},
    {721, 1200, 2, 80, 15, true, 0x15, 0x11},
    {1201, 1440, 2, 80, 18, true, 0x17, 0x11},
    {1441, 2880, 2, 80, 36, true, 0x1F, 0x19},
}};
static_assert(FLOPPY_FORMATS.size() == 10);

// The row for an image of this many bytes; none when it is larger than every
// format (2880 KB plus 1023 bytes and more).
std::optional<FloppyFormat> FloppyFormatForSize(uint64_t bytes);

// The row whose BIOS values a host drive with this geometry shows; none for a
// geometry that no supported drive type has.
std::optional<FloppyFormat> FloppyFormatForGeometry(uint32_t cylinders, uint32_t sectors);

} // namespace vemlo
