// The one record of the video subsystem: adapter state, the list of changed
// video bytes, the renderer and surface state, the palette, the fonts and
// the output that shows the surface.
#pragma once

#include "machine/MachineLock.h"
#include "video/DirtyRangeList.h"
#include "video/Fonts.h"
#include "video/GlyphCache.h"
#include "video/Palette.h"
#include "video/VideoAdapter.h"
#include "video/VideoLinks.h"
#include "video/VideoOutput.h"

#include <cstdint>
#include <memory>

namespace vemlo {

class SettingsStore;
struct Video;

using CellRenderer = void (*)(Video& video, const uint8_t* cell, int x, int y);
using ByteRenderer = void (*)(Video& video, const uint8_t* byte, int x, int y);

struct RendererState {
    uint8_t* Surface = nullptr; // top row first
    int SurfaceWidth = 0;
    int SurfaceHeight = 0;
    int Depth = 8;
    int Stride = 0;

    int CellWidth = 8;
    int CellWidth40 = 16;
    int CellWidth80 = 8;
    int CellHeight = 8;
    bool DoubleHeight = false;
    int ScreenWidth = 640;
    int ScreenHeight = 200;

    CellRenderer Cell = nullptr;
    ByteRenderer Byte = nullptr;
    bool StretchLores = true;
    bool UseDirectLores = false;

    Rect DirtyBounds; // surface pixels

    bool CursorPhaseOn = true;
    uint32_t LastToggle = 0;
    int CursorDrawnColumn = 0;
    int CursorDrawnRow = 0;
    uint32_t CursorBlinkTicks = 250;

    std::unique_ptr<GlyphCache> NarrowSlot; // cells 4, 6 and 8 wide
    std::unique_ptr<GlyphCache> WideSlot;   // cells 12 and 16 wide
};

struct Video {
    uint8_t* Memory = nullptr; // guest linear address 0, GUEST_MEMORY_SIZE bytes
    uint8_t* Window = nullptr; // B8000h
    VideoAdapter Adapter;
    DirtyRangeList Dirty;
    RendererState Render;
    PaletteState Palette;
    FontSet Fonts;
    VideoOutput* Output = &NoVideoOutput(); // the display, once one is configured

    // Taken where another thread reaches the video state: the machine's lock,
    // or for a video outside a machine its own.
    MachineLock StandaloneLock;
    MachineLock* Lock = &StandaloneLock;

    // Installed by the machine.
    SettingsStore* Settings = nullptr; // optional
    VideoLinks* Links = &NoVideoLinks();
};

} // namespace vemlo
