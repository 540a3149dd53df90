// The host bitmap that mirrors the emulated screen: 640 pixels wide, at least
// 225 rows, 1, 2, 4 or 8 bits per pixel packed from the most significant bit,
// with the colour table its pixel values index.
#pragma once

#include "video/Palette.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vemlo {

struct DisplaySurface {
    static constexpr int WIDTH = 640;
    int Width = WIDTH;
    int Height = 0;
    int Depth = 8;
    int Stride = 0;
    std::vector<uint8_t> Bits;
    std::span<const Rgb> ColourTable;

    // The pixel value at (x, y); 0 outside the surface.
    uint16_t Pixel(int x, int y) const;
    // Stores the value at (x, y), which must lie inside the surface.
    void SetPixel(int x, int y, uint16_t value);
};

// For a display window client height; depth is clamped to 8 and must be 1, 2, 4 or 8.
DisplaySurface CreateDisplaySurface(int clientHeight, int depth);

} // namespace vemlo
