// The video-owned bytes of the BIOS ROM: the CRTC parameter table at
// F000:F0A4 (INT 1Dh) and the 8x8 glyphs of characters 0-127 at F000:FA6E
// (INT 44h). The ROM builder calls PlaceVideoRom after it has laid out the
// rest of the ROM.
#pragma once

#include <array>
#include <cstdint>

namespace vemlo {

struct FontSet;

inline constexpr uint16_t ROM_SEGMENT = 0xF000;
inline constexpr uint16_t CRTC_TABLE_OFFSET = 0xF0A4;
inline constexpr uint16_t ROM_GLYPHS_OFFSET = 0xFA6E;
inline constexpr uint32_t CRTC_TABLE_LINEAR = 0xF0000 + CRTC_TABLE_OFFSET;
inline constexpr uint32_t ROM_GLYPHS_LINEAR = 0xF0000 + ROM_GLYPHS_OFFSET;

// 40x25, 80x25, graphics, monochrome.
// clang-format off
inline constexpr std::array<uint8_t, 64> CRTC_PARAMETER_TABLE = {
    0x38, 0x28, 0x2D, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02, 0x07, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00,
    0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02, 0x07, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00,
    0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06, 0x64, 0x70, 0x02, 0x01, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00,
    0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C, 0x00, 0x00, 0x00, 0x00,
};
// clang-format on
static_assert(CRTC_PARAMETER_TABLE.size() == 64);

// Writes both blocks into guest memory (GUEST_MEMORY_SIZE bytes from guest
// address 0) and points INT 1Dh and INT 44h at them. Loads the 8-pixel font
// for the copy and drops the reference afterwards. False when the font is
// missing (then nothing is written).
bool PlaceVideoRom(uint8_t* guestMemory, FontSet& fonts);

} // namespace vemlo

namespace vemlo {
// The same for a caller without a font set of its own (the ROM builder).
bool PlaceVideoRom(uint8_t* guestMemory);
} // namespace vemlo
