// The 15 text cell renderers: cell widths 4, 6, 8, 12 and 16 at surface
// depths 2, 4 and 8. Each draws one character cell by combining the
// foreground and background bytes through the expanded glyph masks.
#include "video/ScreenRenderer.h"

#include <array>
#include <cstring>

namespace vemlo {

namespace {

// What a cell width and depth ask of the glyph cache. FetchCache compares a cached set with these
// values.
struct TextVariant {
    int FontWidth;     // glyph width of the 8-row font
    int Expansion;     // E
    bool Wide;         // the wide cache slot
    bool DoublePixels; // depth 8, 12 and 16 wide: every mask byte is two pixels
};

constexpr TextVariant Variant(int cellWidth, int depth) {
    const bool wide = cellWidth >= 12;
    const int font = cellWidth == 12 ? 6 : cellWidth == 16 ? 8 : cellWidth;
    // Wide cells get their double width from a larger expansion: 16 wide at depth 4 is 8 font
    // pixels of 8 bits, or 64 bits for 16 pixels. At depth 8 the expansion stays 8, which covers
    // only half the width, so DrawTextCell writes each byte twice.
    const int e = wide ? (depth == 2 ? 4 : 8) : depth;
    return {font, e, wide, wide && depth == 8};
}

const GlyphCache* FetchCache(Video& video, const TextVariant& t) {
    RendererState& r = video.Render;
    std::unique_ptr<GlyphCache>& slot = t.Wide ? r.WideSlot : r.NarrowSlot;
    // The cell height is compared as well, so a cache built for 8 rows is never read for 16.
    if (slot && slot->GlyphWidth == t.FontWidth && slot->Expansion == t.Expansion &&
        slot->Rows == r.CellHeight)
        return slot.get();
    // The slot owns the cache; the returned pointer ends with the next rebuild or release of that
    // slot.
    slot = BuildGlyphCache(video.Fonts, t.FontWidth, r.CellHeight, t.Expansion);
    return slot.get();
}

// Set mask bits take the foreground, clear bits the background.
inline uint8_t Mix(uint8_t fg, uint8_t bg, uint8_t mask) {
    return uint8_t((fg & mask) | (bg & ~mask));
}

// One row of B mask bytes combined eight bytes at a time where it can.
template <int B> inline void MixRow(uint8_t* out, const uint8_t* mask, uint64_t fg, uint64_t bg) {
    // After the 8-byte loop at most one step of 4, 2 and 1 bytes follows: B = 6 takes 4, then 2.
    // The copies through memcpy put no alignment demand on the surface.
    int i = 0;
    for (; i + 8 <= B; i += 8) {
        uint64_t m;
        std::memcpy(&m, mask + i, 8);
        const uint64_t v = (fg & m) | (bg & ~m);
        std::memcpy(out + i, &v, 8);
    }
    if constexpr (B % 8 >= 4) {
        uint32_t m;
        std::memcpy(&m, mask + i, 4);
        // Cutting the 64-bit colours down is exact because all their bytes are equal.
        const uint32_t v = (uint32_t(fg) & m) | (uint32_t(bg) & ~m);
        std::memcpy(out + i, &v, 4);
        i += 4;
    }
    if constexpr (B % 4 >= 2) {
        uint16_t m;
        std::memcpy(&m, mask + i, 2);
        const uint16_t v = uint16_t((uint16_t(fg) & m) | (uint16_t(bg) & ~m));
        std::memcpy(out + i, &v, 2);
        i += 2;
    }
    if constexpr (B % 2 == 1) out[i] = Mix(uint8_t(fg), uint8_t(bg), mask[i]);
}

template <int W, int D> void DrawTextCell(Video& video, const uint8_t* cell, int x, int y) {
    constexpr TextVariant t = Variant(W, D);
    constexpr int B = GlyphRowBytes(t.FontWidth, t.Expansion);
    RendererState& r = video.Render;
    const int rows = r.CellHeight;
    // A cell that does not fit completely is skipped, so there is no partial drawing at the edges.
    if (x < 0 || y < 0 || x + W > r.SurfaceWidth || y + rows > r.SurfaceHeight) return;
    const GlyphCache* cache = FetchCache(video, t);
    if (!cache) return;

    const uint8_t attribute = cell[1];
    const uint8_t fg = ReplicatePixel(video.Palette.Map[attribute & 0x0F], D);
    // Only three bits choose the background; attribute 0x9F gives foreground 15 and background 1,
    // and its top bit has no effect.
    const uint8_t bg = ReplicatePixel(video.Palette.Map[(attribute >> 4) & 0x07], D);
    const uint64_t fg64 = fg * 0x0101010101010101ull, bg64 = bg * 0x0101010101010101ull;
    const uint8_t* mask = cache->Glyph(cell[0]);
    // For 6-wide cells at depth 2 the division drops half a byte: x = 6 is bit 12, so drawing
    // starts in byte 1.
    uint8_t* out = r.Surface + size_t(y) * r.Stride + x * D / 8;
    for (int row = 0; row < rows; ++row, out += r.Stride, mask += B) {
        if constexpr (t.DoublePixels) {
            for (int i = 0; i < B; ++i)
                out[2 * i] = out[2 * i + 1] = Mix(fg, bg, mask[i]);
        } else if constexpr (D == 2 && W == 6) {
            // A byte and a half: the neighbouring cell keeps its nibble.
            const uint8_t a = Mix(fg, bg, mask[0]);
            const uint8_t b = Mix(fg, bg, mask[1]);
            // Even columns start on a byte boundary, odd ones in its lower half: x = 6 fills the
            // low nibble of byte 1 and all of byte 2.
            if ((x & 3) == 0) {
                out[0] = a;
                out[1] = uint8_t((b & 0xF0) | (out[1] & 0x0F));
            } else {
                out[0] = uint8_t((out[0] & 0xF0) | (a >> 4));
                out[1] = uint8_t((a << 4) | (b >> 4));
            }
        } else {
            MixRow<B>(out, mask, fg64, bg64);
        }
    }
    // Records the drawn cell for the next publication by DisplayTick.
    WidenDirtyBounds(video, {x, y, x + W, y + rows});
}

// The order must match the index w chosen in TextRendererFor.
template <int D>
constexpr std::array<CellRenderer, 5> WIDTHS = {DrawTextCell<4, D>, DrawTextCell<6, D>,
                                                DrawTextCell<8, D>, DrawTextCell<12, D>,
                                                DrawTextCell<16, D>};

} // namespace

// Returns null for an unsupported width or depth, such as depth 1; text then stays undrawn.
CellRenderer TextRendererFor(int cellWidth, int depth) {
    int w;
    switch (cellWidth) {
    case 4:
        w = 0;
        break;
    case 6:
        w = 1;
        break;
    case 8:
        w = 2;
        break;
    case 12:
        w = 3;
        break;
    case 16:
        w = 4;
        break;
    default:
        return nullptr;
    }
    switch (depth) {
    case 2:
        return WIDTHS<2>[w];
    case 4:
        return WIDTHS<4>[w];
    case 8:
        return WIDTHS<8>[w];
    default:
        return nullptr;
    }
}

} // namespace vemlo
