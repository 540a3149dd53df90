// The monochrome drawing model of the host graphics service: its state, and
// the primitives that draw it straight into the top-left screen-sized area
// of the display surface (white and black as the surface's nearest colours).
// User coordinates minus the origin are device coordinates; every primitive
// is clipped to the clip rectangle and to the screen, and widens the changed
// area that the service's display tick publishes.
#pragma once

#include "video/DisplaySurface.h"
#include "video/Fonts.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace vemlo {

inline constexpr uint8_t HOST_GRAPHICS_MODE_640 = 0x06; // 640 x 200
inline constexpr uint8_t HOST_GRAPHICS_MODE_240 = 0x20; // 240 x 128
inline constexpr uint16_t LINE_SOLID = 0xFFFF;
inline constexpr uint16_t LINE_NONE = 0x0000;

enum ReplaceRule : uint8_t { RULE_REPLACE = 0, RULE_AND = 1, RULE_OR = 2, RULE_XOR = 3 };
enum RectangleKind : uint8_t { RECTANGLE_OUTLINE = 0, RECTANGLE_SOLID = 1, RECTANGLE_PATTERN = 2 };
enum ScrollDirection : uint8_t {
    SCROLL_LEFT = 0,
    SCROLL_RIGHT = 1,
    SCROLL_UP = 2,
    SCROLL_DOWN = 3
};

// The three record fonts by the codes the guest uses.
enum HostFontCode : uint16_t { HOST_FONT_8X8 = 1, HOST_FONT_10X11 = 8, HOST_FONT_16X12 = 64 };

struct HostFontMetrics {
    uint16_t Code;
    uint16_t ResourceId;
    uint8_t Width, Height;
};
inline constexpr std::array<HostFontMetrics, 3> HOST_FONTS = {{
    {HOST_FONT_8X8, FONT_RECORD_8X8, 8, 8},
    {HOST_FONT_10X11, FONT_RECORD_10X11, 10, 11},
    {HOST_FONT_16X12, FONT_RECORD_16X12, 16, 12},
}};
// Null for a code that names no font.
const HostFontMetrics* FindHostFont(uint16_t code);

// Inclusive device rectangle; empty while MinX > MaxX.
struct DeviceArea {
    int MinX = 0, MinY = 0, MaxX = -1, MaxY = -1;
    bool Empty() const { return MinX > MaxX || MinY > MaxY; }
};

struct HostGraphicsState {
    uint8_t Mode = 3; // 6 or 20h: the service owns the screen
    uint8_t PreviousMode = 3;
    uint8_t ExtraByte = 3; // kept for get-info, nothing else
    uint16_t ScreenWidth = 640, ScreenHeight = 200;
    int16_t OriginX = 0, OriginY = 0;
    int16_t ClipMinX = 0, ClipMinY = 0, ClipMaxX = 639, ClipMaxY = 199; // device coordinates
    int16_t CurrentX = 0, CurrentY = 0;                                 // user coordinates
    uint16_t Colour = 1;                                                // 0 white, 1 black
    uint16_t LineType = LINE_SOLID;
    uint8_t ReplaceRule = 8;
    std::array<uint8_t, 8> FillPattern = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint16_t FontCode = HOST_FONT_8X8;
    uint16_t FontHeight = 8;
    uint8_t CharacterWidth = 8, Advance = 8;
    DeviceArea Changed; // drawn since the last display tick
};

// The state with what it draws on.
struct HostGraphics {
    HostGraphicsState State;
    DisplaySurface* Surface = nullptr;
    FontSet* Fonts = nullptr;
    uint16_t White = 15, Black = 0; // surface values
};

// Guest bytes of an image by offset from its start.
using ImageBytes = std::function<uint8_t(uint32_t offset)>;
using ImageSink = std::function<void(uint32_t offset, uint8_t value)>;

// Binds the drawing to a surface: white and black become its nearest colours;
// the changed area empties.
void HostGraphicsInit(HostGraphics& g, DisplaySurface& surface, FontSet& fonts);

void ResetHostGraphics(HostGraphicsState& s); // defaults for the mode; the origin stays
void FillScreen(HostGraphics& g, bool black);
void MarkScreenChanged(HostGraphics& g);
// The whole 640 x 200 area the window shows in the host graphics mode white
// and changed, so that nothing of an earlier picture stays beside a smaller
// screen.
void ClearShownArea(HostGraphics& g);

void SetClipRectangle(HostGraphicsState& s, int x0, int y0, int x1, int y1); // user coordinates

// Primitives in user coordinates; "the current position" is State.CurrentX/Y.
void DrawRectangle(HostGraphics& g, int x, int y, uint8_t kind);
void DrawLine(HostGraphics& g, int x, int y);
void DrawPoint(HostGraphics& g, int x, int y);
bool PointIsBlack(const HostGraphics& g, int x, int y);
// Writes the 8-byte header and the rows; returns the bytes written.
uint32_t GetImage(HostGraphics& g, int x0, int y0, int x1, int y1, const ImageSink& out);
// An image of the rows in bytes (without header) with its top-left at (x, y).
void PutImage(HostGraphics& g, int x, int y, uint32_t width, uint32_t height,
              const ImageBytes& rows, uint8_t rule);
// Zero-terminated text already read from the guest (without the zero).
void DrawText(HostGraphics& g, int x, int y, std::string_view text, bool vertical);
void ScrollRectangle(HostGraphics& g, int x, int y, uint8_t direction, uint16_t distance,
                     bool black);

} // namespace vemlo
