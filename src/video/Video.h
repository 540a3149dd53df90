// The one record of the video subsystem: adapter state, the list of changed
// video bytes, the renderer and surface state, the palette, the fonts and
// the hooks that the display window installs.
#pragma once

#include "DirtyRangeList.h"
#include "Fonts.h"
#include "GlyphCache.h"
#include "Palette.h"
#include "VideoAdapter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace vemlo {

class SettingsStore;
struct Video;

using CellRenderer = void (*)(Video& video, const uint8_t* cell, int x, int y);
using ByteRenderer = void (*)(Video& video, const uint8_t* byte, int x, int y);

// Surface pixels, right and bottom exclusive.
struct SurfaceRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const SurfaceRect&) const = default;
};

// All optional; the display window installs what it offers.
struct SurfaceHooks {
    std::function<void(int left, int top, int right, int bottom)> InvalidateArea;
    std::function<void(int top, int left, int bottom, int right, int dy)> ScrollArea;
    std::function<void(int top, int left, int bottom, int right, uint16_t value)> FillArea;
    std::function<void(int lock)> LockSurface;
    std::function<void(int x, int y, int width, int height)> DrawCursor;
    std::function<void()> OnVideoModeSet;
    std::function<void()> OnFullRedraw;
};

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

    SurfaceRect DirtyBounds;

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
    SurfaceHooks Hooks;

    // Installed by the machine; all optional.
    SettingsStore* Settings = nullptr;
    std::recursive_mutex* MachineLock = nullptr;
    std::function<void()> Beep;               // BEL
    std::function<void()> InstallRefreshTick; // makes DisplayTick the refresh callback
    std::function<uint32_t()> TickTime;       // milliseconds of the last run-loop tick
    std::function<void()> ScreenChanged;      // video memory was marked changed
};

} // namespace vemlo
