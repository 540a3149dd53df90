/*
 * Copies each ROM block byte by byte into guest memory, then stores the vector that leads to it.
 */
#include "video/VideoRom.h"

#include "cpu/GuestBytes.h"
#include "video/Fonts.h"

namespace vemlo {

namespace {

// A vector is four bytes, offset first: 1Dh has its offset at 74h and its segment at 76h.
void SetVector(uint8_t* memory, uint8_t vector, uint16_t segment, uint16_t offset) {
    PokeWord(memory, vector * 4u, offset);
    PokeWord(memory, vector * 4u + 2, segment);
}

} // namespace

bool PlaceVideoRom(uint8_t* memory, FontSet& fonts) {
    if (!memory) return false;
    // Remembered so that a font the caller had already loaded is not released below.
    const bool wasLoaded = fonts.Rows8 != nullptr;
    const uint8_t* glyphs = RowFont(fonts, 8);
    if (!glyphs) return false;
    for (size_t i = 0; i < CRTC_PARAMETER_TABLE.size(); ++i)
        PokeByte(memory, CRTC_TABLE_LINEAR + uint32_t(i), CRTC_PARAMETER_TABLE[i]);
    SetVector(memory, 0x1D, ROM_SEGMENT, CRTC_TABLE_OFFSET);
    // 128 glyphs of 8 rows make 1024 bytes.
    for (uint32_t i = 0; i < 1024; ++i)
        PokeByte(memory, ROM_GLYPHS_LINEAR + i, glyphs[i]);
    SetVector(memory, 0x44, ROM_SEGMENT, ROM_GLYPHS_OFFSET);
    if (!wasLoaded) ReleaseFont(fonts, FONT_8X8);
    return true;
}

} // namespace vemlo

namespace vemlo {
bool PlaceVideoRom(uint8_t* memory) {
    FontSet fonts;
    return PlaceVideoRom(memory, fonts);
}
} // namespace vemlo
