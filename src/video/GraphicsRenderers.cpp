// The byte renderers of the graphics modes: 320x200 four-colour bytes (through
// the active palette, stretched to 8 pixels, or copied unchanged onto a
// 2-bit surface) and 640x200 two-colour bytes, each with 1 or 2 surface rows
// per scan line, at depths 2, 4 and 8.
#include "video/ScreenRenderer.h"

namespace vemlo {

namespace {

// Packs n host pixel values at depth D from a byte-aligned x.
template <int D, int N> void PutPixels(uint8_t* out, const uint16_t (&px)[N]) {
    if constexpr (D == 8) {
        for (int i = 0; i < N; ++i)
            out[i] = uint8_t(px[i]);
    } else if constexpr (D == 4) {
        for (int i = 0; i < N / 2; ++i)
            out[i] = uint8_t((px[2 * i] & 0x0F) << 4 | (px[2 * i + 1] & 0x0F));
    } else {
        for (int i = 0; i < N / 4; ++i)
            out[i] = uint8_t((px[4 * i] & 3) << 6 | (px[4 * i + 1] & 3) << 4 |
                             (px[4 * i + 2] & 3) << 2 | (px[4 * i + 3] & 3));
    }
}

template <int D, int N, int ROWS> void Emit(Video& video, const uint16_t (&px)[N], int x, int y) {
    RendererState& r = video.Render;
    const int top = y * ROWS;
    if (x < 0 || y < 0 || x + N > r.SurfaceWidth || top + ROWS > r.SurfaceHeight) return;
    uint8_t* out = r.Surface + size_t(top) * r.Stride + x * D / 8;
    for (int k = 0; k < ROWS; ++k, out += r.Stride)
        PutPixels<D, N>(out, px);
    WidenDirtyBounds(video, {x, top, x + N, top + ROWS});
}

// Modes 4 and 5: four 2-bit pixels, leftmost in bits 7-6; STRETCH draws each twice.
template <int D, int STRETCH, int ROWS>
void DrawLoresByte(Video& video, const uint8_t* byte, int x, int y) {
    uint16_t px[4 * STRETCH];
    for (int i = 0; i < 4; ++i) {
        const uint8_t colour = video.Adapter.ActivePalette[(*byte >> (6 - 2 * i)) & 3];
        for (int s = 0; s < STRETCH; ++s)
            px[i * STRETCH + s] = video.Palette.Map[colour];
    }
    Emit<D, 4 * STRETCH, ROWS>(video, px, x, y);
}

// The byte's grey levels as they are, no palette.
void DrawLoresDirect(Video& video, const uint8_t* byte, int x, int y) {
    RendererState& r = video.Render;
    if (x < 0 || y < 0 || x + 4 > r.SurfaceWidth || y >= r.SurfaceHeight) return;
    r.Surface[size_t(y) * r.Stride + x / 4] = *byte;
    WidenDirtyBounds(video, {x, y, x + 4, y + 1});
}

// Mode 6: eight 1-bit pixels, bit 7 first.
template <int D, int ROWS> void DrawHiresByte(Video& video, const uint8_t* byte, int x, int y) {
    const uint16_t on = video.Palette.Map[15], off = video.Palette.Map[0];
    uint16_t px[8];
    for (int i = 0; i < 8; ++i)
        px[i] = (*byte >> (7 - i)) & 1 ? on : off;
    Emit<D, 8, ROWS>(video, px, x, y);
}

template <int D> ByteRenderer Lores(LoresLayout layout, bool doubleRows) {
    if (layout == LoresLayout::Stretched)
        return doubleRows ? DrawLoresByte<D, 2, 2> : DrawLoresByte<D, 2, 1>;
    return DrawLoresByte<D, 1, 1>;
}

} // namespace

ByteRenderer LoresRendererFor(int depth, LoresLayout layout, bool doubleRows) {
    switch (depth) {
    case 2:
        return layout == LoresLayout::Direct ? DrawLoresDirect : Lores<2>(layout, doubleRows);
    case 4:
        return Lores<4>(layout, doubleRows);
    case 8:
        return Lores<8>(layout, doubleRows);
    default:
        return nullptr;
    }
}

ByteRenderer HiresRendererFor(int depth, bool doubleRows) {
    switch (depth) {
    case 2:
        return doubleRows ? DrawHiresByte<2, 2> : DrawHiresByte<2, 1>;
    case 4:
        return doubleRows ? DrawHiresByte<4, 2> : DrawHiresByte<4, 1>;
    case 8:
        return doubleRows ? DrawHiresByte<8, 2> : DrawHiresByte<8, 1>;
    default:
        return nullptr;
    }
}

} // namespace vemlo
