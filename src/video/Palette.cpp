/*
 * Picks the colour table and default map for a surface depth and turns a stored pixel value into a
 * host colour.
 */
#include "video/Palette.h"

namespace vemlo {

std::span<const Rgb> SurfaceColourTable(int depth) {
    switch (depth) {
    case 8:
        return SURFACE_COLOURS_8;
    case 4:
        return SURFACE_COLOURS_4;
    case 2:
        return SURFACE_COLOURS_2;
    case 1:
        return SURFACE_COLOURS_1;
    default:
        return {};
    }
}

PaletteMap DefaultPaletteMap(int depth, int variant) {
    // An unknown variant counts as 0, which keeps the indexing below in range.
    if (variant < 0 || variant > 3) variant = 0;
    if (depth == 4) return GREY_VARIANTS_4[variant];
    if (depth == 2) return GREY_VARIANTS_2[variant];
    PaletteMap identity{};
    for (uint16_t n = 0; n < 16; ++n)
        identity[n] = n;
    return identity;
}

Rgb HostColour(const PaletteState& palette, uint16_t value) {
    // Here the value is itself the grey level, not an index: 0x7F gives 0x7F7F7F.
    if (palette.Depth == 2 && palette.CorrectPalletteBug) return Grey(uint8_t(value));
    const std::span<const Rgb> table = SurfaceColourTable(palette.Depth);
    // A stored value outside the table shows as black rather than reading past it.
    return value < table.size() ? table[value] : 0;
}

} // namespace vemlo
