// The video BIOS: INT 10h, the adapter's ports 3D4h-3DAh, initialisation and
// the string writers the boot code and machine start use.
#pragma once

#include "cpu/CpuState.h"
#include "video/Video.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace vemlo {

// Binds the adapter to guest memory and brings it to mode 3 (ports and the
// service are registered by the machine glue). False for a missing memory or
// a missing 8-pixel font.
bool InitVideo(Video& video, uint8_t* guestMemory);

// INT 10h: the function is AH.
void VideoService(Video& video, CpuState& cpu);
// Every function stores only into the adapter's window and the BIOS data area.
ServiceStores VideoServiceStores(const CpuState& cpu);

uint8_t VideoPortRead(Video& video, uint16_t port);
void VideoPortWrite(Video& video, uint16_t port, uint8_t value);

// Set mode (AL of function 00h); a value above 6 is ignored.
void SetVideoMode(Video& video, uint8_t mode);
void SelectActivePage(Video& video, uint8_t page);
void SelectActivePalette(Video& video);

// Scroll the window (top, left)-(bottom, right) of the displayed page up or
// down by lines (0 = blank it), filling with attribute (fill byte in graphics).
void ScrollWindow(Video& video, bool up, uint8_t lines, uint8_t attribute, uint8_t top,
                  uint8_t left, uint8_t bottom, uint8_t right);

// The character drawn in a text cell of a graphics mode, found by comparing
// its pixels with the ROM glyphs and the INT 1Fh table; 0 when none matches.
uint8_t ReadGraphicsCharacter(const Video& video, uint8_t row, uint8_t column);

// Flags of WriteVideoString.
inline constexpr uint8_t WRITE_UPDATE_CURSOR = 0x01;
inline constexpr uint8_t WRITE_WITH_ATTRIBUTES = 0x02; // text alternates character, attribute
inline constexpr uint8_t WRITE_CHARACTERS_ONLY = 0x08; // keep the attributes in memory

// The teletype and string writer. With WRITE_WITH_ATTRIBUTES the text holds
// length pairs, otherwise length characters.
void WriteVideoString(Video& video, uint8_t page, uint8_t row, uint8_t column,
                      std::span<const uint8_t> text, uint8_t attribute, uint8_t flags);

// At the active page's cursor, updating it; in a text mode the characters
// keep the attributes in memory while the adapter owns the screen. The text
// ends at its first zero byte.
void WriteBootString(Video& video, std::string_view text, uint8_t attribute);

// The native palette services: F5h reads entry AL & 0Fh into BX, F6h writes BL.
void ReadPaletteEntryService(Video& video, CpuState& cpu);
void WritePaletteEntryService(Video& video, CpuState& cpu);

} // namespace vemlo
