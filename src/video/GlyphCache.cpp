/*
 * Turns an 8-row font into ready-made masks for all 256 characters, adding a ninth row or doubling
 * rows as the cell height asks. Rows are written one after another through a single moving
 * pointer, so each glyph must emit exactly Rows rows of RowBytes for Glyph to find the next one.
 */
#include "video/GlyphCache.h"

#include <new>

namespace vemlo {

namespace {

// Characters B0h-DFh (shades, box drawing, blocks) carry their eighth row
// into the ninth so that they join the cell below.
bool JoinsVertically(int character) {
    return character >= 0xB0 && character <= 0xDF;
}

// Clears the row first, because only set pixels are written and the caller reuses the buffer.
void ExpandRow(uint8_t fontRow, int glyphWidth, int expansion, uint8_t* out, int rowBytes) {
    for (int i = 0; i < rowBytes; ++i)
        out[i] = 0;
    int bit = 0;
    const uint8_t ones = uint8_t((1u << expansion) - 1);
    for (int px = 0; px < glyphWidth; ++px, bit += expansion) {
        if (!((fontRow >> (7 - px)) & 1)) continue;
        // With expansion 2, pixel 5 starts at bit 10: byte 1, shift 8 - 2 - 2 = 4, giving 0x30.
        // Expansions of 2, 4 and 8 divide a byte evenly, so no pixel straddles two.
        out[bit / 8] |= uint8_t(ones << (8 - expansion - bit % 8));
    }
}

} // namespace

std::unique_ptr<GlyphCache> BuildGlyphCache(FontSet& fonts, int glyphWidth, int cellHeight,
                                            int expansion) {
    if (expansion != 2 && expansion != 4 && expansion != 8) return nullptr;
    if (cellHeight != 8 && cellHeight != 9 && cellHeight != 16 && cellHeight != 18) return nullptr;
    const uint8_t* font = RowFont(fonts, glyphWidth);
    if (!font) return nullptr;

    std::unique_ptr<GlyphCache> cache(new (std::nothrow) GlyphCache);
    if (!cache) return nullptr;
    cache->GlyphWidth = glyphWidth;
    cache->Rows = cellHeight;
    cache->Expansion = expansion;
    cache->RowBytes = GlyphRowBytes(glyphWidth, expansion);
    // The nothrow new covers only the object itself; the vector's own allocation still throws.
    try {
        cache->Masks.resize(size_t(256) * cellHeight * cache->RowBytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const int b = cache->RowBytes;
    // 16 is 8 rows twice, 18 is 9 rows twice.
    const bool doubled = cellHeight >= 16;
    const bool ninth = cellHeight == 9 || cellHeight == 18;
    uint8_t* out = cache->Masks.data();
    auto emit = [&](const uint8_t* row) {
        for (int copy = 0; copy < (doubled ? 2 : 1); ++copy, out += b)
            for (int i = 0; i < b; ++i)
                out[i] = row[i];
    };
    // Fits the widest row: 8 pixels at 8 bits.
    uint8_t row[8];
    for (int c = 0; c < 256; ++c) {
        for (int r = 0; r < 8; ++r) {
            ExpandRow(font[c * 8 + r], glyphWidth, expansion, row, b);
            emit(row);
        }
        if (ninth) {
            ExpandRow(JoinsVertically(c) ? font[c * 8 + 7] : 0, glyphWidth, expansion, row, b);
            emit(row);
        }
    }
    return cache;
}

} // namespace vemlo
