/*
 * Draws in two colours, black and white, on a display surface for the host graphics mode. Callers
 * pass user coordinates; the drawing functions subtract the origin, hold the result to the clip
 * rectangle, the screen and the surface, and set pixels directly. What was drawn is then added to
 * State.Changed, from which a later display tick learns what to publish. HostGraphicsInit must run
 * first, because it binds the surface and picks the two colour indices, and ResetHostGraphics
 * needs State.Mode to be set already.
 */
#include "video/HostGraphics.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace vemlo {
namespace {

// The clip rectangle as far as it lies on the screen and the surface.
struct Bounds {
    int MinX, MinY, MaxX, MaxY; // inclusive
};

// The result is empty, with a minimum above its maximum, when the clip rectangle lies wholly off
// the screen. Callers need no test of their own for this: Inside then fails for any point, and
// HoldSpan refuses the span.
Bounds DrawingBounds(const HostGraphics& g) {
    const HostGraphicsState& s = g.State;
    const int width = std::min<int>(s.ScreenWidth, g.Surface->Width);
    const int height = std::min<int>(s.ScreenHeight, g.Surface->Height);
    return {std::max<int>(s.ClipMinX, 0), std::max<int>(s.ClipMinY, 0),
            std::min<int>(s.ClipMaxX, width - 1), std::min<int>(s.ClipMaxY, height - 1)};
}

bool Inside(const Bounds& b, int x, int y) {
    return x >= b.MinX && x <= b.MaxX && y >= b.MinY && y <= b.MaxY;
}

// Both ends beyond the same edge drop the primitive; otherwise each end is
// held to the bounds, and the primitive runs between the held ends.
bool HoldSpan(int& a, int& b, int low, int high) {
    // The low > high test has to come before the clamps, since std::clamp is undefined for
    // reversed limits. With limits 0 to 9, the span -5 to 20 becomes 0 to 9, while 12 to 20 is
    // dropped.
    if (low > high || (a < low && b < low) || (a > high && b > high)) return false;
    a = std::clamp(a, low, high);
    b = std::clamp(b, low, high);
    return true;
}

// Clip limits and the current position are 16-bit, but their sums and differences with the origin
// can be larger. Clamping avoids a wrap to the other sign: 32767 less an origin of -32768 is
// 65535, stored as 32767.
int16_t Saturate(int value) {
    return int16_t(std::clamp(value, int(INT16_MIN), int(INT16_MAX)));
}

int DeviceX(const HostGraphicsState& s, int x) {
    return x - s.OriginX;
}

int DeviceY(const HostGraphicsState& s, int y) {
    return y - s.OriginY;
}

// Grows the changed area to take in both points, given in either order, in device coordinates with
// inclusive limits. An empty area is replaced instead of merged, so that its old limits do not
// leak into the new one.
void Widen(HostGraphicsState& s, int x0, int y0, int x1, int y1) {
    DeviceArea& a = s.Changed;
    if (a.Empty()) {
        a = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
        return;
    }
    a.MinX = std::min({a.MinX, x0, x1});
    a.MinY = std::min({a.MinY, y0, y1});
    a.MaxX = std::max({a.MaxX, x0, x1});
    a.MaxY = std::max({a.MaxY, y0, y1});
}

// Any index other than Black counts as white, so inverting a pixel of some third colour makes it
// black.
bool IsBlack(const HostGraphics& g, int x, int y) {
    return g.Surface->Pixel(x, y) == g.Black;
}

// There is no bounds check here; callers must have held x and y to the surface first.
void Set(HostGraphics& g, int x, int y, bool black) {
    g.Surface->SetPixel(x, y, black ? g.Black : g.White);
}

void Invert(HostGraphics& g, int x, int y) {
    Set(g, x, y, !IsBlack(g, x, y));
}

// The rectangle between (x, y) and the current position in device
// coordinates, held to the bounds; false when it is dropped.
bool HeldRectangle(const HostGraphics& g, int x, int y, int& x0, int& y0, int& x1, int& y1) {
    // The corners come back sorted, x0 <= x1 and y0 <= y1, which the callers' loops and Outline
    // depend on. HoldSpan accepts either order, so sorting can wait until both spans are held.
    const HostGraphicsState& s = g.State;
    const Bounds b = DrawingBounds(g);
    x0 = DeviceX(s, x);
    y0 = DeviceY(s, y);
    x1 = DeviceX(s, s.CurrentX);
    y1 = DeviceY(s, s.CurrentY);
    if (!HoldSpan(x0, x1, b.MinX, b.MaxX) || !HoldSpan(y0, y1, b.MinY, b.MaxY)) return false;
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    return true;
}

// The pen: line type, colour and replace rule. A dashed line takes its
// pattern from the line type's bits, the highest first, and draws its gaps
// in the other colour.
class Pen {
  public:
    // The pattern position starts at zero in a new pen, so each primitive begins with the highest
    // pattern bit. One pen must serve a whole outline for the dashes to run round its corners.
    explicit Pen(HostGraphics& g) : g_(g), black_(g.State.Colour != 0) {}

    bool Draws() const { return g_.State.LineType != LINE_NONE; }

    void Plot(int x, int y) {
        const uint16_t type = g_.State.LineType;
        // Step 0 tests bit 15, step 15 tests bit 0, and step 16 starts over. The pattern FF00h
        // thus gives eight dash pixels followed by eight gap pixels.
        const bool dash = type == LINE_SOLID || ((type >> (15 - step_ % 16)) & 1);
        ++step_;
        const bool black = dash ? black_ : !black_;
        // The rule is compared whole, without masking, so the value 8 left by a reset takes the
        // default branch and replaces. AND lets only black pixels through, OR only white ones, and
        // XOR inverts where the pen is white and leaves the screen alone where it is black.
        switch (g_.State.ReplaceRule) {
        case RULE_AND:
            if (black) Set(g_, x, y, true);
            break;
        case RULE_OR:
            if (!black) Set(g_, x, y, false);
            break;
        case RULE_XOR:
            if (!black) Invert(g_, x, y);
            break;
        default:
            Set(g_, x, y, black);
            break;
        }
    }

    // Bresenham's line, both ends included.
    void Line(int x0, int y0, int x1, int y1) {
        // dy is kept negative so that one error term serves both axes. From (0,0) to (2,1), dx is
        // 2, dy is -1 and error starts at 1; the pixels are (0,0), (1,1) and (2,1).
        const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
        const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
        int error = dx + dy;
        for (;;) {
            Plot(x0, y0);
            if (x0 == x1 && y0 == y1) return;
            // Taken once, before either step, so that the change made for x does not influence the
            // decision for y. Both steps may happen in one round, which gives a diagonal move.
            const int twice = 2 * error;
            if (twice >= dy) {
                error += dy;
                x0 += sx;
            }
            if (twice <= dx) {
                error += dx;
                y0 += sy;
            }
        }
    }

  private:
    HostGraphics& g_;
    bool black_;
    uint32_t step_ = 0;
};

// Each pixel of the outline once, clockwise from the top-left corner, so
// that an exclusive-or outline keeps its corners and the dashes run on.
void Outline(Pen& pen, int x0, int y0, int x1, int y1) {
    // Each edge leaves out the corner already plotted by the one before. A 3 x 3 outline takes 3 +
    // 2 + 2 + 1 = 8 pixels.
    for (int x = x0; x <= x1; ++x)
        pen.Plot(x, y0);
    for (int y = y0 + 1; y <= y1; ++y)
        pen.Plot(x1, y);
    // In a rectangle one row high the bottom edge is the top edge; plotting it again would undo an
    // exclusive-or.
    if (y1 > y0) {
        for (int x = x1 - 1; x >= x0; --x)
            pen.Plot(x, y1);
    }
    // Likewise, with a single column the left edge is the right one, already drawn.
    if (x1 > x0) {
        for (int y = y1 - 1; y > y0; --y)
            pen.Plot(x0, y);
    }
}

// What the window shows of the surface in the host graphics mode.
constexpr int SHOWN_WIDTH = 640, SHOWN_HEIGHT = 200;

// The top-left width x height area of the surface, as far as it has one.
void FillArea(HostGraphics& g, int width, int height, bool black) {
    // Works in device coordinates and ignores origin and clip rectangle. It does not touch
    // State.Changed; callers mark the area through WidenToArea.
    width = std::min(width, g.Surface->Width);
    height = std::min(height, g.Surface->Height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            Set(g, x, y, black);
}

void WidenToArea(HostGraphics& g, int width, int height) {
    width = std::min(width, g.Surface->Width);
    height = std::min(height, g.Surface->Height);
    // A zero size would give Widen a corner at -1, outside the surface.
    if (width > 0 && height > 0) Widen(g.State, 0, 0, width - 1, height - 1);
}

} // namespace

// Returns a pointer into the HOST_FONTS table, or null for an unknown code, which callers must
// test.
const HostFontMetrics* FindHostFont(uint16_t code) {
    for (const HostFontMetrics& font : HOST_FONTS)
        if (font.Code == code) return &font;
    return nullptr;
}

// Keeps the addresses of the surface and the fonts, so both must outlive g.
void HostGraphicsInit(HostGraphics& g, DisplaySurface& surface, FontSet& fonts) {
    g.Surface = &surface;
    g.Fonts = &fonts;
    // The table entries nearest to white and to black.
    auto nearest = [&surface](Rgb target) {
        // Compares the sum of squared differences over the three 8-bit channels, at most 3 x 255 x
        // 255 = 195075. The strict comparison below lets the lowest index win a tie, and an empty
        // table yields index 0.
        uint16_t best = 0;
        int bestDistance = INT_MAX;
        for (size_t i = 0; i < surface.ColourTable.size(); ++i) {
            const Rgb c = surface.ColourTable[i];
            int distance = 0;
            for (int shift : {0, 8, 16}) {
                const int d = int((c >> shift) & 0xFF) - int((target >> shift) & 0xFF);
                distance += d * d;
            }
            if (distance < bestDistance) {
                bestDistance = distance;
                best = uint16_t(i);
            }
        }
        return best;
    };
    g.White = nearest(0xFFFFFF);
    g.Black = nearest(0x000000);
    g.State.Changed = {};
}

// Restores the drawing defaults for the current mode. The mode itself, the origin, the current
// position and the changed area keep their values, and no pixel is touched.
void ResetHostGraphics(HostGraphicsState& s) {
    const bool small = s.Mode == HOST_GRAPHICS_MODE_240;
    s.ScreenWidth = small ? 240 : 640;
    s.ScreenHeight = small ? 128 : 200;
    SetClipRectangle(s, 0, 0, s.ScreenWidth - 1, s.ScreenHeight - 1);
    s.FillPattern.fill(0xFF);
    s.LineType = LINE_SOLID;
    s.ReplaceRule = 8;
    s.Colour = 1;
    s.FontCode = HOST_FONT_8X8;
    s.FontHeight = 8;
    s.CharacterWidth = s.Advance = 8;
}

// Fills the whole screen regardless of the clip rectangle, without marking it changed; Enter
// follows it with MarkScreenChanged.
void FillScreen(HostGraphics& g, bool black) {
    FillArea(g, g.State.ScreenWidth, g.State.ScreenHeight, black);
}

void MarkScreenChanged(HostGraphics& g) {
    WidenToArea(g, g.State.ScreenWidth, g.State.ScreenHeight);
}

void ClearShownArea(HostGraphics& g) {
    FillArea(g, SHOWN_WIDTH, SHOWN_HEIGHT, false);
    WidenToArea(g, SHOWN_WIDTH, SHOWN_HEIGHT);
}

// Takes two opposite user corners in any order and stores device coordinates. The limits may lie
// off the screen, because DrawingBounds cuts them down at each use.
void SetClipRectangle(HostGraphicsState& s, int x0, int y0, int x1, int y1) {
    s.ClipMinX = Saturate(DeviceX(s, std::min(x0, x1)));
    s.ClipMinY = Saturate(DeviceY(s, std::min(y0, y1)));
    s.ClipMaxX = Saturate(DeviceX(s, std::max(x0, x1)));
    s.ClipMaxY = Saturate(DeviceY(s, std::max(y0, y1)));
}

void DrawRectangle(HostGraphics& g, int x, int y, uint8_t kind) {
    HostGraphicsState& s = g.State;
    int x0, y0, x1, y1;
    if (!HeldRectangle(g, x, y, x0, y0, x1, y1)) return;
    // The outline follows the held corners, so a side beyond the clip rectangle is drawn along its
    // border.
    if (kind == RECTANGLE_OUTLINE) {
        Pen pen(g);
        if (!pen.Draws()) return;
        Outline(pen, x0, y0, x1, y1);
    } else if (kind == RECTANGLE_SOLID) {
        // Any rule with one of its low two bits set inverts the area, whatever the colour;
        // otherwise the colour fills it.
        const bool invert = (s.ReplaceRule & 3) != 0;
        for (int py = y0; py <= y1; ++py)
            for (int px = x0; px <= x1; ++px) {
                if (invert)
                    Invert(g, px, py);
                else
                    Set(g, px, py, s.Colour != 0);
            }
    } else if (kind == RECTANGLE_PATTERN) {
        // The pattern is tied to device coordinates, not to the rectangle's corner, so
        // neighbouring fills join without a seam. At px = 10 the column is 2 and bit 5 is tested;
        // a set bit is black. Colour and replace rule play no part.
        for (int py = y0; py <= y1; ++py)
            for (int px = x0; px <= x1; ++px)
                Set(g, px, py, (s.FillPattern[py % 8] >> (7 - px % 8)) & 1);
    } else {
        // An unknown kind draws nothing, so nothing is marked as changed.
        return;
    }
    Widen(s, x0, y0, x1, y1);
}

void DrawLine(HostGraphics& g, int x, int y) {
    HostGraphicsState& s = g.State;
    const Bounds b = DrawingBounds(g);
    int x0 = DeviceX(s, s.CurrentX), y0 = DeviceY(s, s.CurrentY);
    int x1 = DeviceX(s, x), y1 = DeviceY(s, y);
    // Each axis is held on its own, so a slanting line that crosses the border may change its
    // slope.
    const bool drawn = HoldSpan(x0, x1, b.MinX, b.MaxX) && HoldSpan(y0, y1, b.MinY, b.MaxY);
    if (!drawn) {
        // A dropped line still moves the position to its held end.
        x1 = std::clamp(x1, b.MinX, std::max(b.MinX, b.MaxX));
        y1 = std::clamp(y1, b.MinY, std::max(b.MinY, b.MaxY));
    }
    // The position moves even when the line type draws nothing, and it moves to the held end: with
    // origin 0 and a right limit of 639, a line from 10 to 700 leaves CurrentX at 639. The origin
    // is added back because the position is kept in user coordinates.
    s.CurrentX = Saturate(x1 + s.OriginX);
    s.CurrentY = Saturate(y1 + s.OriginY);
    Pen pen(g);
    if (!drawn || !pen.Draws()) return;
    pen.Line(x0, y0, x1, y1);
    Widen(s, x0, y0, x1, y1);
}

void DrawPoint(HostGraphics& g, int x, int y) {
    HostGraphicsState& s = g.State;
    const int dx = DeviceX(s, x), dy = DeviceY(s, y);
    // A point outside is dropped, not moved to the border as the end of a line is. The replace
    // rule is not applied.
    if (!Inside(DrawingBounds(g), dx, dy)) return;
    Set(g, dx, dy, s.Colour != 0);
    Widen(s, dx, dy, dx, dy);
}

// A point outside the bounds reads as not black.
bool PointIsBlack(const HostGraphics& g, int x, int y) {
    const int dx = DeviceX(g.State, x), dy = DeviceY(g.State, y);
    return Inside(DrawingBounds(g), dx, dy) && IsBlack(g, dx, dy);
}

// Writes an 8-byte header and then the rows from the top, each padded to whole bytes, with the
// leftmost pixel in the highest bit and set bits for black. The return value is the number of
// bytes written: a 10 x 3 image needs 2 bytes a row, so 8 + 6 = 14.
uint32_t GetImage(HostGraphics& g, int x0, int y0, int x1, int y1, const ImageSink& out) {
    const HostGraphicsState& s = g.State;
    const Bounds b = DrawingBounds(g);
    x0 = DeviceX(s, x0);
    x1 = DeviceX(s, x1);
    y0 = DeviceY(s, y0);
    y1 = DeviceY(s, y1);
    // These stay zero when the area is dropped, so the caller still gets a valid header, followed
    // by no rows.
    uint16_t width = 0, height = 0;
    if (HoldSpan(x0, x1, b.MinX, b.MaxX) && HoldSpan(y0, y1, b.MinY, b.MaxY)) {
        if (x0 > x1) std::swap(x0, x1);
        if (y0 > y1) std::swap(y0, y1);
        width = uint16_t(x1 - x0 + 1);
        height = uint16_t(y1 - y0 + 1);
    }
    const uint8_t header[8] = {
        1, 0, 1, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8)};
    uint32_t offset = 0;
    for (uint8_t byte : header)
        out(offset++, byte);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; column += 8) {
            uint8_t byte = 0;
            for (int bit = 0; bit < 8 && column + bit < width; ++bit)
                if (IsBlack(g, x0 + column + bit, y0 + row)) byte |= uint8_t(0x80 >> bit);
            out(offset++, byte);
        }
    }
    return offset;
}

void PutImage(HostGraphics& g, int x, int y, uint32_t width, uint32_t height,
              const ImageBytes& rows, uint8_t rule) {
    HostGraphicsState& s = g.State;
    if (width == 0 || height == 0) return;
    const Bounds b = DrawingBounds(g);
    const int left = DeviceX(s, x), top = DeviceY(s, y);
    // Only the part of the image on the clip rectangle is read and drawn.
    const int64_t x0 = std::max<int64_t>(left, b.MinX);
    const int64_t y0 = std::max<int64_t>(top, b.MinY);
    const int64_t x1 = std::min<int64_t>(int64_t(left) + width - 1, b.MaxX);
    const int64_t y1 = std::min<int64_t>(int64_t(top) + height - 1, b.MaxY);
    if (x0 > x1 || y0 > y1) return;
    // When this is set, a 1 bit means black, as GetImage writes it; otherwise it means white.
    // Rules below 4 select it directly, while bit 3 selects it only when the colour is not 0.
    const bool invert = rule < 4 || ((rule & 8) && s.Colour != 0);
    const uint32_t stride = (width + 7) / 8;
    for (int64_t py = y0; py <= y1; ++py) {
        const uint32_t row = uint32_t(py - top) * stride;
        for (int64_t px = x0; px <= x1; ++px) {
            // Counted from the image's own left edge, even where that is clipped: with left = -3,
            // pixel 0 is column 3, bit 4 of the row's first byte.
            const uint32_t column = uint32_t(px - left);
            const bool white = (((rows(row + column / 8) >> (7 - column % 8)) & 1) != 0) != invert;
            const int dx = int(px), dy = int(py);
            switch (rule & 3) {
            case RULE_REPLACE:
                Set(g, dx, dy, !white);
                break;
            case RULE_AND:
                if (!white) Set(g, dx, dy, true);
                break;
            case RULE_OR:
                if (white) Set(g, dx, dy, false);
                break;
            case RULE_XOR:
                if (white) Invert(g, dx, dy);
                break;
            }
        }
    }
    Widen(s, int(x0), int(y0), int(x1), int(y1));
}

void DrawText(HostGraphics& g, int x, int y, std::string_view text, bool vertical) {
    const HostGraphicsState& s = g.State;
    const HostFontMetrics* font = FindHostFont(s.FontCode);
    if (!font || !g.Fonts) return;
    // Text always draws its glyphs in the colour over the other one; the
    // replace rule chooses how that combines with the screen.
    const uint8_t rule =
        (s.ReplaceRule == 0 || s.ReplaceRule == 4) ? 8 : uint8_t(s.ReplaceRule | 4);
    // Unsigned, so that codes from 80h up do not turn negative. The step to the next character is
    // State.Advance and not the glyph's width, and the current position is left alone.
    for (unsigned char c : text) {
        const FontRecordView glyph = FontRecord(*g.Fonts, font->ResourceId, c);
        if (glyph.Rows.empty()) return; // the font is missing
        PutImage(
            g, x, y, glyph.Width, glyph.Height,
            [&glyph](uint32_t offset) {
                // A glyph with fewer row bytes than its size calls for is filled up with zero
                // bits.
                return offset < glyph.Rows.size() ? glyph.Rows[offset] : uint8_t(0);
            },
            rule);
        (vertical ? y : x) += s.Advance;
    }
}

void ScrollRectangle(HostGraphics& g, int x, int y, uint8_t direction, uint16_t distance,
                     bool black) {
    int x0, y0, x1, y1;
    // Directions above SCROLL_DOWN are refused here, which leaves just that one for the default
    // case below.
    if (direction > SCROLL_DOWN || !HeldRectangle(g, x, y, x0, y0, x1, y1)) return;
    const int width = x1 - x0 + 1, height = y1 - y0 + 1;
    // The old pixels are copied first because source and target overlap, and writing in place
    // would read pixels already moved.
    std::vector<bool> before(size_t(width) * height);
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
            before[size_t(py) * width + px] = IsBlack(g, x0 + px, y0 + py);
    int fromX = 0, fromY = 0; // where each pixel's new value comes from
    switch (direction) {
    case SCROLL_LEFT:
        fromX = distance;
        break;
    case SCROLL_RIGHT:
        fromX = -int(distance);
        break;
    case SCROLL_UP:
        fromY = distance;
        break;
    default:
        fromY = -int(distance);
        break;
    }
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            const int sx = px + fromX, sy = py + fromY;
            const bool covered = sx >= 0 && sx < width && sy >= 0 && sy < height;
            // Pixels whose source lies outside the rectangle take the fill colour. Scrolling a
            // width of 5 left by 2 fills columns 3 and 4; a distance of 5 or more fills
            // everything.
            Set(g, x0 + px, y0 + py, covered ? bool(before[size_t(sy) * width + sx]) : black);
        }
    Widen(g.State, x0, y0, x1, y1);
}

} // namespace vemlo
