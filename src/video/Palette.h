// From the adapter's 16 colour numbers to the host pixel values of the
// display surface, and the surface colour tables those values index.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vemlo {

class SettingsStore;

using Rgb = uint32_t; // 0x00RRGGBB
constexpr Rgb Grey(uint8_t g) {
    return Rgb(g) << 16 | Rgb(g) << 8 | g;
}

// clang-format off
inline constexpr std::array<Rgb, 16> SURFACE_COLOURS_8 = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xA0A0A4,
    0x404040, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};
inline constexpr std::array<Rgb, 16> SURFACE_COLOURS_4 = {
    Grey(0x00), Grey(0x1F), Grey(0x2F), Grey(0x3F), Grey(0x4F), Grey(0x5F), Grey(0x6F), Grey(0x7F),
    Grey(0x8F), Grey(0x9F), Grey(0xAF), Grey(0xBF), Grey(0xCF), Grey(0xDF), Grey(0xEF), Grey(0xFF),
};
inline constexpr std::array<Rgb, 4> SURFACE_COLOURS_2 = {Grey(0x00), Grey(0x7F), Grey(0xAF), Grey(0xFF)};
inline constexpr std::array<Rgb, 2> SURFACE_COLOURS_1 = {0xFFFFFF, 0x000000};


using PaletteMap = std::array<uint16_t, 16>;

// The grey-level variants chosen by "Colour" / "00" on 4-bit and 2-bit surfaces.
inline constexpr std::array<PaletteMap, 4> GREY_VARIANTS_4 = {{
    {15, 11, 11, 11, 7, 7, 0, 0, 11, 11, 11, 11, 7, 7, 0, 0},
    {0, 7, 7, 7, 11, 11, 15, 15, 7, 7, 7, 7, 11, 11, 15, 15},
    {15, 0, 0, 0, 0, 0, 0, 0, 11, 7, 7, 7, 7, 7, 7, 7},
    {0, 15, 15, 15, 15, 15, 15, 15, 7, 11, 11, 11, 11, 11, 11, 11},
}};
inline constexpr std::array<PaletteMap, 4> GREY_VARIANTS_2 = {{
    {3, 2, 2, 2, 1, 1, 0, 0, 2, 2, 2, 2, 1, 1, 0, 0},
    {0, 1, 1, 1, 2, 2, 3, 3, 1, 1, 1, 1, 2, 2, 3, 3},
    {3, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 1, 1, 1, 1, 1},
    {0, 3, 3, 3, 3, 3, 3, 3, 1, 2, 2, 2, 2, 2, 2, 2},
}};
// clang-format on
static_assert(SURFACE_COLOURS_8.size() == 16 && SURFACE_COLOURS_4.size() == 16);
static_assert(GREY_VARIANTS_4.size() == 4 && GREY_VARIANTS_2.size() == 4);

// The colour table of a surface of depth 1, 2, 4 or 8; empty for others.
std::span<const Rgb> SurfaceColourTable(int depth);

// The default map for a depth (identity at 8; the variant at 4 and 2).
PaletteMap DefaultPaletteMap(int depth, int variant);

// A host pixel value repeated over a byte at the surface depth.
constexpr uint8_t ReplicatePixel(uint16_t value, int depth) {
    return depth == 8   ? uint8_t(value)
           : depth == 4 ? uint8_t((value & 0x0F) * 0x11)
           : depth == 2 ? uint8_t((value & 0x03) * 0x55)
                        : uint8_t((value & 1) * 0xFF);
}

struct PaletteState {
    PaletteMap Map{};
    int Depth = 8;
    bool CorrectPalletteBug = false;
};

// Refusal texts of the palette command.
inline constexpr std::string_view PALETTE_REFUSED_HOST_MODE =
    "The pallette for this display mode cannot be changed!";
inline constexpr std::string_view PALETTE_REFUSED_DIRECT_LORES =
    "The pallette cannot be changed while using Lo-res write-through mode!";

// The colour used when the program itself paints (borders, cursor, fills).
Rgb HostColour(const PaletteState& palette, uint16_t value);

} // namespace vemlo
