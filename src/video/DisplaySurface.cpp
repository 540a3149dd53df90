/*
 * Stores pixels packed several to a byte and reaches one by its byte offset and a shift, both
 * derived from the Stride and Depth that creation fixes.
 */
#include "video/DisplaySurface.h"

#include <algorithm>

namespace vemlo {

uint16_t DisplaySurface::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return 0;
    const uint8_t byte = Bits[size_t(y) * Stride + size_t(x) * Depth / 8];
    const int perByte = 8 / Depth;
    // The leftmost pixel takes the highest bits: at depth 2, x = 5 is in byte 1 with shift (3 - 1)
    // * 2 = 4.
    const int shift = (perByte - 1 - x % perByte) * Depth;
    return uint16_t((byte >> shift) & ((1 << Depth) - 1));
}

void DisplaySurface::SetPixel(int x, int y, uint16_t value) {
    uint8_t& byte = Bits[size_t(y) * Stride + size_t(x) * Depth / 8];
    const int perByte = 8 / Depth;
    const int shift = (perByte - 1 - x % perByte) * Depth;
    const uint8_t mask = uint8_t(((1 << Depth) - 1) << shift);
    byte = uint8_t((byte & ~mask) | ((value << shift) & mask));
}

DisplaySurface CreateDisplaySurface(int clientHeight, int depth) {
    DisplaySurface s;
    s.Depth = std::min(depth, 8);
    // Any other depth, zero included, becomes 8, so 8 / Depth stays valid.
    if (s.Depth != 1 && s.Depth != 2 && s.Depth != 4) s.Depth = 8;
    s.Height = std::max(clientHeight, 225);
    s.Stride = s.Width * s.Depth / 8;
    s.Bits.assign(size_t(s.Stride) * s.Height, 0);
    s.ColourTable = SurfaceColourTable(s.Depth);
    return s;
}

} // namespace vemlo
