// Loaded font pointers: the 8-row fonts by glyph width, the record fonts by
// identifier. A font stays loaded until it is released.
#pragma once

#include "video/FontResources.h"

#include <cstdint>
#include <span>

namespace vemlo {

struct FontSet {
    const uint8_t* Rows4 = nullptr; // 226
    const uint8_t* Rows6 = nullptr; // 206
    const uint8_t* Rows8 = nullptr; // 207
    const uint8_t* Record8x8 = nullptr;
    const uint8_t* Record10x11 = nullptr;
    const uint8_t* Record16x12 = nullptr;
};

// Only the six identifiers of the resource table are accepted.
bool LoadFont(FontSet& fonts, uint16_t id);
void ReleaseFont(FontSet& fonts, uint16_t id);
void ReleaseFonts(FontSet& fonts);

// The 8-row font for a glyph width of 4, 6 or 8 (loaded on demand); null when missing.
const uint8_t* RowFont(FontSet& fonts, int glyphWidth);

struct FontRecordView {
    uint16_t Width = 0;
    uint16_t Height = 0;
    std::span<const uint8_t> Rows; // one byte per row up to 8 wide, else two
};

// The record of a character in record font 203, 204 or 205 (loaded on
// demand); empty when the font is missing.
FontRecordView FontRecord(FontSet& fonts, uint16_t id, uint8_t character);

} // namespace vemlo
