// The ROM_FONT resources carried by the program, looked up by identifier.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vemlo {

struct FontResource {
    uint16_t Id;
    const uint8_t* Bytes;
    size_t Size;
};

// 226, 206, 207: 256 glyphs x 8 rows (4, 6, 8 pixels wide, left-aligned in the
// byte); 203, 204, 205: a 10-byte header and 256 records (8x8, 10x11, 16x12).
enum FontId : uint16_t {
    FONT_4X8 = 226,
    FONT_6X8 = 206,
    FONT_8X8 = 207,
    FONT_RECORD_8X8 = 203,
    FONT_RECORD_10X11 = 204,
    FONT_RECORD_16X12 = 205,
};

// Generated at build time from the host's bitmap fonts.
extern const std::array<FontResource, 6> ROM_FONT_RESOURCES;

// The bytes of a resource; empty for an unknown identifier.
std::span<const uint8_t> FindFontResource(uint16_t id);

} // namespace vemlo
