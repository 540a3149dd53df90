// One 8-row font expanded to the bit depth and row count that a text cell is
// drawn with: every font pixel becomes E equal bits, so a renderer only has
// to combine whole mask bytes with its foreground and background bytes.
#pragma once

#include "video/Fonts.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vemlo {

struct GlyphCache {
    int GlyphWidth = 0;         // 4, 6 or 8 font pixels
    int Rows = 0;               // 8, 9, 16 or 18
    int Expansion = 0;          // E: 2, 4 or 8 bits per font pixel
    int RowBytes = 0;           // B
    std::vector<uint8_t> Masks; // 256 glyphs of Rows * RowBytes

    const uint8_t* Glyph(uint8_t character) const {
        return Masks.data() + size_t(character) * Rows * RowBytes;
    }
};

// Bytes per expanded row for a glyph width and expansion width.
constexpr int GlyphRowBytes(int glyphWidth, int expansion) {
    return (glyphWidth * expansion + 7) / 8;
}

// Null for an unsupported combination, a missing font or no memory.
std::unique_ptr<GlyphCache> BuildGlyphCache(FontSet& fonts, int glyphWidth, int cellHeight,
                                            int expansion);

} // namespace vemlo
