/*
 * Shows the emulated screen in a host window by way of a surface in memory. ConfigureDisplay
 * creates the surface and joins it to the Video, ApplyZoom chooses cell sizes and layout for the
 * current mode, and the Display methods change the surface or pass changes on to the window. They
 * share DisplayLayout: the view is the visible part of the content in surface pixels, DisplayRect
 * is where it lands in window pixels, and the mapping functions convert between the two.
 * ConfigureDisplay has to run first, and the picture appears only once OnVideoModeSet has set
 * Ready.
 */
#include "video/Display.h"

#include "host/SettingsTable.h"
#include "video/PaletteSettings.h"
#include "video/ScreenRenderer.h"

#include <algorithm>
#include <cstring>

namespace vemlo {

namespace {

// Stands in when ConfigureDisplay gets no window, so that drawing code can call d.Window without a
// null test.
class HeadlessWindow final : public DisplayWindowOps {
  public:
    void RequestRepaint(const Rect&) override {}
    void CopySurface(const Rect&, const Rect&) override {}
    void FillWindow(const Rect&, Rgb) override {}
};

Rect ClientRect(const DisplayLayout& l) {
    return {0, 0, l.ClientWidth, l.ClientHeight};
}

Rect ViewRect(const DisplayLayout& l) {
    return {l.ViewX, l.ViewY, l.ViewX + l.ViewWidth, l.ViewY + l.ViewHeight};
}

// True up to 8 pixels apart either way: 632 is near 640, 631 is not.
bool Near(int a, int b) {
    return a - b <= 8 && b - a <= 8;
}

Rgb BorderColour(const Display& d) {
    const Video& v = *d.VideoState;
    // Text modes take the border from the low four bits of ColourSelect; graphics modes use
    // palette entry 0.
    const uint16_t value =
        v.Adapter.TextMode() ? v.Palette.Map[v.Adapter.ColourSelect & 0x0F] : v.Palette.Map[0];
    return HostColour(v.Palette, value);
}

void FillBorders(Display& d, const Rect* within) {
    const Rgb colour = BorderColour(d);
    // A null within fills the borders whole; otherwise only their overlap with that area is
    // painted.
    for (const Rect& border : d.Layout.Borders) {
        const Rect area = within ? Intersect(border, *within) : border;
        if (!area.Empty()) d.Window->FillWindow(area, colour);
    }
}

Rect ClipToSurface(const DisplaySurface& s, Rect r) {
    return Intersect(r, {0, 0, s.Width, s.Height});
}

// The five zoom tables: how many states each mode index has.
int LastZoomState(int index) {
    // The result is the highest state, counted from 0: 3 means the four states 0 to 3.
    switch (index) {
    case 2:
    case 3:
        return 3;
    case 6:
        return 2;
    default:
        return 1;
    }
}

int ZoomIndex(const Video& v) {
    // 7 selects the default branch of ApplyZoom, which uses a fixed 640 x 200 content.
    return v.Adapter.AdapterOwnsScreen ? v.Adapter.Mode : 7;
}

void Stretch(Display& d, int width, int height) {
    // Without fit the view covers the whole client area, so width and height scale independently
    // and no borders remain.
    LayoutDisplay(d, width, height, false, false);
}

void SetContent(Display& d, int width, int height) {
    d.Layout.ContentWidth = width;
    d.Layout.ContentHeight = height;
}

} // namespace

DisplayWindowOps& NoDisplayWindow() {
    static HeadlessWindow none;
    return none;
}

Rect MapToWindow(const Display& d, const Rect& s) {
    const DisplayLayout& l = d.Layout;
    const Rect& w = l.DisplayRect;
    if (l.ViewWidth <= 0 || l.ViewHeight <= 0) return {};
    // Multiplying before dividing keeps the fraction until the end: a 640-wide view in an 800-wide
    // DisplayRect takes x = 8 to 8 * 800 / 640 = 10. Both edges use the same formula, so
    // neighbouring areas still meet after rounding.
    auto mx = [&](int x) { return w.Left + (x - l.ViewX) * w.Width() / l.ViewWidth; };
    auto my = [&](int y) { return w.Top + (y - l.ViewY) * w.Height() / l.ViewHeight; };
    return {mx(s.Left), my(s.Top), mx(s.Right), my(s.Bottom)};
}

Rect MapToSurface(const Display& d, const Rect& r) {
    const DisplayLayout& l = d.Layout;
    const Rect& w = l.DisplayRect;
    if (w.Width() <= 0 || w.Height() <= 0) return {};
    auto mx = [&](int x) { return l.ViewX + (x - w.Left) * l.ViewWidth / w.Width(); };
    auto my = [&](int y) { return l.ViewY + (y - w.Top) * l.ViewHeight / w.Height(); };
    return {mx(r.Left), my(r.Top), mx(r.Right), my(r.Bottom)};
}

void WindowToGuest(const Display& d, int windowX, int windowY, int& guestX, int& guestY) {
    const DisplayLayout& l = d.Layout;
    const Rect& w = l.DisplayRect;
    guestX = guestY = 0;
    if (w.Width() <= 0 || w.Height() <= 0 || l.ContentWidth <= 0 || l.ContentHeight <= 0) return;
    // The content is the screen of the mode in surface pixels (640 x 200 for
    // the host graphics mode, whose screen sits in its top-left corner).
    const int sx = (windowX - w.Left) * l.ViewWidth / w.Width() + l.ViewX;
    const int sy = (windowY - w.Top) * l.ViewHeight / w.Height() + l.ViewY;
    // The result is in 640 x 200 units whatever the mode. With content and view 320 wide in a
    // 1280-wide DisplayRect, window x 644 gives surface x 161 and guest x 322. Points outside
    // DisplayRect are not clamped and can give values outside that range.
    guestX = sx * 640 / l.ContentWidth;
    guestY = sy * 200 / l.ContentHeight;
}

bool SendMouseMessage(Display& d, uint32_t message, int guestY, int guestX, uint32_t flags) {
    // Installed is loaded once, so the choice of handler rests on a single value. False means that
    // no handler is installed or set, or that the handler itself returned false.
    switch (d.Mouse.Installed.load()) {
    case DisplayMouse::NORMAL:
        return d.Mouse.Normal && d.Mouse.Normal(message, guestY, guestX, flags);
    case DisplayMouse::CLICK_TO_KEY:
        return d.Mouse.ClickToKey && d.Mouse.ClickToKey(message, guestY, guestX, flags);
    case DisplayMouse::NONE:
        break;
    }
    return false;
}

bool ConfigureDisplay(Display& d, Video& v, int clientWidth, int clientHeight, int hostDepth,
                      DisplayWindowOps* window) {
    if (d.Configured) return false;
    // Set before anything can fail: ReleaseDisplay tests only this pointer, so it also cleans up
    // after a failed AttachSurface.
    d.VideoState = &v;
    d.Window = window ? window : &NoDisplayWindow();
    d.HostDepth = hostDepth;
    d.Layout.ClientWidth = clientWidth;
    d.Layout.ClientHeight = clientHeight;
    // The surface is asked for at most 8 bits per pixel, even on a deeper host.
    const int depth = std::min(hostDepth, 8);
    d.Surface = CreateDisplaySurface(clientHeight, depth);
    v.Palette.Depth = d.Surface.Depth;
    ConfigureCellGeometry(v, clientWidth, clientHeight);
    // A 1-bit surface gets no renderers: nothing is drawn in it.
    if (d.Surface.Depth > 1 && !AttachSurface(v, d.Surface.Bits.data(), d.Surface.Width,
                                              d.Surface.Height, d.Surface.Depth, d.Surface.Stride))
        return false;
    v.Output = &d;
    SetContent(d, d.Surface.Width, d.Surface.Height);
    // LayoutDisplay paints the borders at once, which needs VideoState, Window and the content
    // size to be set by now.
    LayoutDisplay(d, 640, 225, true, true);

    SettingsStore* store = v.Settings;
    for (size_t m = 0; m < 7; ++m)
        d.Options.Zoom[m] = store ? ReadSetting(*store, settings::ZOOM[m]) : 0;
    // Without a store, direct update and cursor following are on and GDI acceleration is off.
    d.Options.UseDirectUpdate = !store || ReadSetting(*store, settings::USE_DIRECT_UPDATE) != 0;
    d.Options.UseGdiAcceleration =
        store && ReadSetting(*store, settings::USE_GDI_ACCELERATION) != 0;
    v.Render.CursorBlinkTicks =
        store ? uint32_t(ReadSetting(*store, settings::CURSOR_BLINK_TICKS)) : 250;

    v.Render.StretchLores = clientWidth >= 640;
    v.Render.UseDirectLores = false;
    v.Palette.CorrectPalletteBug = false;
    if (d.Surface.Depth == 2 && store) {
        // Direct drawing of the low-resolution modes replaces stretching, so the two flags do not
        // end up set together.
        if (ReadSetting(*store, settings::USE_DIRECT_LORES) != 0) {
            v.Render.UseDirectLores = true;
            v.Render.StretchLores = false;
        }
        // This host's "major version" is never below 2, so the stored value decides.
        v.Palette.CorrectPalletteBug =
            ReadSetting(*store, settings::CorrectPalletteBugSetting(2)) != 0;
    }
    d.Options.FollowCursor = !store || ReadSetting(*store, settings::ZOOM_FOLLOW_CURSOR) != 0;
    // The adapter is not initialised yet: the text-mode defaults apply.
    v.Adapter.AdapterOwnsScreen = true;
    LoadPalette(v);
    SelectRenderers(v);
    // Set last, so that PaintDisplay blanks its area until the set-up has succeeded.
    d.Configured = true;
    return true;
}

void ReleaseDisplay(Display& d) {
    if (!d.VideoState) return;
    Video& v = *d.VideoState;
    // The Video gets the empty output first, so the release steps below no longer report to this
    // display. VideoState itself is kept, which lets a late PaintDisplay still take the lock and
    // then find Configured false.
    v.Output = &NoVideoOutput();
    ReleaseGlyphCaches(v);
    ReleaseFonts(v.Fonts);
    DetachSurface(v);
    d.Configured = false;
    d.Ready = false;
    d.Mouse.Installed = DisplayMouse::NONE;
}

// The width and height ask for a view in surface pixels and are cut to the content. With fit, an
// axis larger than the view gets borders; otherwise the view is scaled to the full client length
// on that axis.
void LayoutDisplay(Display& d, int width, int height, bool fit, bool integerScaling) {
    DisplayLayout& l = d.Layout;
    l.ViewWidth = std::min(width, l.ContentWidth);
    l.ViewHeight = std::min(height, l.ContentHeight);
    l.ViewX = l.ViewY = 0;
    l.DisplayRect = ClientRect(l);
    l.Borders = {};
    if (fit) {
        auto axis = [&](int client, int view, int& start, int& end) {
            if (view <= 0 || view >= client) return;
            // For a client of 1367 and a view of 640, integer scaling leaves 1367 % 640 = 87
            // spare, so the picture runs from 43 to 1323, exactly twice the view. Without it the
            // spare is 727 and the view stays 640 wide. An odd pixel goes to the right or bottom
            // border.
            const int spare = integerScaling ? client % view : client - view;
            start = spare / 2;
            end = client - (spare - spare / 2);
        };
        axis(l.ClientWidth, l.ViewWidth, l.DisplayRect.Left, l.DisplayRect.Right);
        axis(l.ClientHeight, l.ViewHeight, l.DisplayRect.Top, l.DisplayRect.Bottom);
        const Rect& r = l.DisplayRect;
        // The left and right borders take the corners; top and bottom span only the picture's
        // width, so the four do not overlap.
        l.Borders[BORDER_LEFT] = {0, 0, r.Left, l.ClientHeight};
        l.Borders[BORDER_RIGHT] = {r.Right, 0, l.ClientWidth, l.ClientHeight};
        l.Borders[BORDER_TOP] = {r.Left, 0, r.Right, r.Top};
        l.Borders[BORDER_BOTTOM] = {r.Left, r.Bottom, r.Right, l.ClientHeight};
        for (Rect& b : l.Borders)
            if (b.Empty()) b = {};
    }
    d.OnFullRedraw();
}

// Turns the zoom state of the current mode into cell sizes, view and borders. A state that does
// not suit the window is replaced by another, and because state is a reference the replacement
// stays in Options.Zoom.
void ApplyZoom(Display& d, bool redraw) {
    Video& v = *d.VideoState;
    RendererState& r = v.Render;
    DisplayLayout& l = d.Layout;
    const int index = ZoomIndex(v);
    const bool wasInZoom = d.InZoom;
    d.InZoom = true;
    l.DisplayRect = ClientRect(l);
    l.Borders = {};
    // Chooses 9 or 8 lines per text row by what fits at the whole-number scale k; 25 rows of 9
    // need 225. A client height of 480 gives k = 2 and 240 lines, so 9; a height of 400 gives 200
    // lines, so 8.
    const int k = std::max(l.ClientHeight / 200, 1);
    const int lines = (l.ClientHeight / k) >= 225 ? 9 : 8;
    int& state = d.Options.Zoom[index];
    // Also the wrap-around for CycleZoom, which increments without looking at the limit.
    if (state < 0 || state > LastZoomState(index)) state = 0;
    auto textLayout = [&] {
        // Reads the screen size when called, so it has to run after the cell width and height are
        // set.
        SetContent(d, r.ScreenWidth, r.ScreenHeight);
        LayoutDisplay(d, l.ClientWidth, r.ScreenHeight, true, true);
    };

    switch (index) {
    case 2:
    case 3: {
        // The tests run in this order because one state can fall through to the next in a single
        // pass. In an 800-pixel-wide window with CellWidth80 at 8, state 1 finds no narrower cell
        // to use and becomes 2, which becomes 3 because 800 is not below 640.
        if (state == 1) {
            if (r.CellWidth80 == 4 && l.ClientWidth <= 480)
                SetCellWidth(v, 6);
            else if ((r.CellWidth80 == 6 || r.CellWidth80 == 8) && l.ClientWidth <= 320)
                SetCellWidth(v, 4);
            else
                state = 2;
        }
        if (state == 2) {
            if (l.ClientWidth < 640)
                SetCellWidth(v, 8);
            else
                state = 3;
        }
        if (state == 3) {
            SetCellWidth(v, 8);
            SetCellHeight(v, 8);
            // Stretching a screen that already nearly fills the window would hardly differ from
            // state 0, so state 0 is used and the key press is not wasted on it.
            if (Near(r.CellWidth80 * 80, l.ClientWidth) && Near(r.ScreenHeight, l.ClientHeight))
                state = 0;
            else {
                SetContent(d, r.ScreenWidth, r.ScreenHeight);
                Stretch(d, r.ScreenWidth, r.ScreenHeight);
            }
        }
        // Tested after state 3, which may just have changed to 0. The block below then replaces
        // the cell height of 8 that state 3 had set.
        if (state == 0) SetCellWidth(v, 0);
        if (state != 3) {
            SetCellHeight(v, lines);
            textLayout();
        }
        break;
    }
    case 0:
    case 1:
        SetCellHeight(v, lines);
        if (state == 1 && Near(r.ScreenWidth, l.ClientWidth) &&
            Near(r.ScreenHeight, l.ClientHeight))
            state = 0;
        if (state == 0) {
            textLayout();
        } else {
            SetContent(d, r.ScreenWidth, r.ScreenHeight);
            Stretch(d, r.ScreenWidth, r.ScreenHeight);
        }
        break;
    case 4:
    case 5:
        SetContent(d, r.ScreenWidth, r.ScreenHeight);
        if (state == 1)
            Stretch(d, r.ScreenWidth, r.ScreenHeight);
        else if (r.StretchLores)
            LayoutDisplay(d, r.ScreenWidth, r.ScreenHeight, true, true);
        else
            LayoutDisplay(d, std::min(r.ScreenWidth, l.ClientWidth), r.ScreenHeight, true, false);
        break;
    case 6:
        // From 640 pixels on, state 0 is skipped, so cycling alternates between 1 and 2: 2 goes to
        // 3, wraps to 0 and becomes 1 here.
        if (state == 0 && l.ClientWidth >= 640) state = 1;
        // Comes before the screen size is read for the layout. The mode set it reports finds
        // InZoom true and does not start a second zoom.
        ApplyVideoMode(v, state == 0);
        SetContent(d, r.ScreenWidth, r.ScreenHeight);
        if (state == 0)
            LayoutDisplay(d, std::min(r.ScreenWidth, l.ClientWidth), r.ScreenHeight, true, false);
        else if (state == 1)
            LayoutDisplay(d, std::min(l.ClientWidth, r.ScreenWidth), r.ScreenHeight, true, true);
        else
            Stretch(d, r.ScreenWidth, r.ScreenHeight);
        break;
    default:
        SetContent(d, 640, 200);
        if (state == 0)
            LayoutDisplay(d, std::min(l.ClientWidth, 640), 200, true, true);
        else
            Stretch(d, 640, 200);
        break;
    }
    l.ViewX = l.ViewY = 0;
    // Forgets the last cursor cell, so the next DrawCursor checks the new view even if the cursor
    // has not moved.
    d.LastCursorColumn = d.LastCursorRow = -1;
    if (redraw) {
        d.OnFullRedraw();
        // The host graphics screen is repainted from its surface; for adapter modes a full redraw
        // is left pending instead.
        if (index == 7) {
            d.Window->RequestRepaint(ClientRect(l));
        } else {
            v.Adapter.FullRedrawPending = true;
        }
    }
    d.InZoom = wasInZoom;
}

void CycleZoom(Display& d) {
    Video& v = *d.VideoState;
    const int index = ZoomIndex(v);
    ++d.Options.Zoom[index];
    ApplyZoom(d, true);
    // Saved after ApplyZoom, so that the state in effect is stored: in mode 0, state 1 becomes 2,
    // which is out of range and is stored as 0.
    if (v.Settings) WriteSetting(*v.Settings, settings::ZOOM[index], d.Options.Zoom[index]);
}

void SetViewX(Display& d, int position, bool repaint) {
    DisplayLayout& l = d.Layout;
    // With 640 pixels of content and a view of 480 the position stays within 0 to 160. The inner
    // max keeps the upper bound from dropping below 0, which std::clamp requires.
    l.ViewX = std::clamp(position, 0, std::max(l.ContentWidth - l.ViewWidth, 0));
    if (repaint) d.Window->RequestRepaint(ClientRect(l));
}

void SetViewY(Display& d, int position, bool repaint) {
    DisplayLayout& l = d.Layout;
    l.ViewY = std::clamp(position, 0, std::max(l.ContentHeight - l.ViewHeight, 0));
    if (repaint) d.Window->RequestRepaint(ClientRect(l));
}

void Display::InvalidateArea(const Rect& area) {
    if (!Ready) return;
    // The area is in surface pixels; what lies outside the view has no place in the window and is
    // dropped.
    const Rect surface = Intersect(area, ViewRect(Layout));
    if (surface.Empty()) return;
    const Rect window = MapToWindow(*this, surface);
    if (Options.UseDirectUpdate)
        Window->CopySurface(surface, window);
    else
        Window->RequestRepaint(window);
}

void Display::ScrollArea(const Rect& area, int dy) {
    DisplaySurface& s = Surface;
    const Rect r = ClipToSurface(s, area);
    if (r.Empty() || dy == 0) return;
    // Only rows whose source lies inside the area are copied. With a height of 200 and dy = -8,
    // 192 rows move up and the last 8 keep their old pixels; a distance of the full height or more
    // copies nothing.
    const int rows = r.Height() - std::abs(dy);
    // Whole bytes can be moved only if both edges fall on byte boundaries. At depth 2, a left edge
    // of 3 is bit 6, inside a byte shared with pixels outside the area, so that case goes pixel by
    // pixel.
    const bool aligned = (r.Left * s.Depth) % 8 == 0 && (r.Right * s.Depth) % 8 == 0;
    for (int i = 0; i < rows; ++i) {
        // Moving up copies from the top down, moving down from the bottom up.
        const int y = dy < 0 ? r.Top + i : r.Bottom - 1 - i;
        const int from = y - dy;
        if (aligned) {
            const size_t x0 = size_t(r.Left) * s.Depth / 8, n = size_t(r.Width()) * s.Depth / 8;
            std::memmove(&s.Bits[size_t(y) * s.Stride + x0], &s.Bits[size_t(from) * s.Stride + x0],
                         n);
        } else {
            for (int x = r.Left; x < r.Right; ++x)
                s.SetPixel(x, y, s.Pixel(x, from));
        }
    }
}

void Display::FillArea(const Rect& area, uint16_t value) {
    DisplaySurface& s = Surface;
    const Rect r = ClipToSurface(s, area);
    if (r.Empty()) return;
    const bool aligned = (r.Left * s.Depth) % 8 == 0 && (r.Right * s.Depth) % 8 == 0;
    // One byte filled with the repeated pixel, as memset needs: value 2 at depth 2 gives 0xAA.
    const uint8_t fill = ReplicatePixel(value, s.Depth);
    for (int y = r.Top; y < r.Bottom; ++y) {
        if (aligned) {
            std::memset(&s.Bits[size_t(y) * s.Stride + size_t(r.Left) * s.Depth / 8], fill,
                        size_t(r.Width()) * s.Depth / 8);
        } else {
            for (int x = r.Left; x < r.Right; ++x)
                s.SetPixel(x, y, value);
        }
    }
}

void Display::DrawCursor(const Rect& area) {
    Display& d = *this;
    Video& v = *d.VideoState;
    const RendererState& r = v.Render;
    DisplayLayout& l = d.Layout;
    const int column = area.Left / std::max(r.CellWidth, 1);
    const int row = area.Top / std::max(r.CellHeight, 1);
    if (d.Ready) {
        const Rect surface = Intersect(area, ViewRect(l));
        if (!surface.Empty()) {
            // A cell takes two bytes, the attribute being the second. With DisplayStart 0 and 80
            // columns, row 1 column 5 begins at (80 + 5) * 2 = 170 and its attribute is at 171; a
            // cell beyond the video window uses attribute 7.
            const uint32_t cell = uint32_t(v.Adapter.DisplayStart) * 2 +
                                  (uint32_t(row) * v.Adapter.Columns + column) * 2;
            const uint8_t attribute =
                cell + 1 < VIDEO_WINDOW_SIZE && v.Window ? v.Window[cell + 1] : 7;
            // The cursor is painted in the window only, so copying the surface over that place
            // removes it.
            d.Window->FillWindow(MapToWindow(d, surface),
                                 HostColour(v.Palette, v.Palette.Map[attribute & 0x0F]));
        }
    }
    // The view follows only when the cursor changes cell, so redrawing it in place does not undo a
    // scroll made through SetViewX or SetViewY.
    if (!d.Options.FollowCursor || (column == d.LastCursorColumn && row == d.LastCursorRow)) return;
    d.LastCursorColumn = column;
    d.LastCursorRow = row;
    // Keep a margin of cells between the cursor and the edge of the view.
    auto follow = [](int position, int step, int view, int content, int margin, int origin) {
        if (view >= content || step <= 0) return origin;
        const int last = content - view;
        int c = position - origin;
        // Scrolling starts when the cursor passes the edge and then goes on until the margin is
        // restored, so it does not happen at every cell. With a step of 8, a view of 320, a
        // content of 640 and a margin of 64, position 304 leaves origin 0 alone, while 312 moves
        // it to 56, putting the cursor at 256 in the view.
        if (c < 0) {
            while (c < margin && origin > 0) {
                origin = std::max(origin - step, 0);
                c = position - origin;
            }
        } else if (c >= view - step && c > view - margin) {
            while (c > view - margin && origin < last) {
                origin = std::min(origin + step, last);
                c = position - origin;
            }
        }
        return origin;
    };
    const int vx = follow(column * r.CellWidth, r.CellWidth, l.ViewWidth, l.ContentWidth,
                          8 * r.CellWidth, l.ViewX);
    const int vy = follow(row * r.CellHeight, r.CellHeight, l.ViewHeight, l.ContentHeight,
                          2 * r.CellHeight, l.ViewY);
    if (vx != l.ViewX) SetViewX(d, vx, true);
    if (vy != l.ViewY) SetViewY(d, vy, true);
}

void Display::OnVideoModeSet() {
    // The first mode set lets InvalidateArea, DrawCursor and PaintDisplay reach the window.
    Ready = true;
    Mouse.Installed = DisplayMouse::NORMAL;
    // The zoom of mode 6 applies the mode again, which reports it again.
    if (!InZoom) ApplyZoom(*this, false);
}

void Display::OnFullRedraw() {
    // Only the borders are painted here; the picture inside them is redrawn by other means.
    FillBorders(*this, nullptr);
}

void PaintDisplay(Display& d, const Rect& area) {
    auto blank = [&] { d.Window->FillWindow(area, d.HostDepth < 8 ? 0xFFFFFF : 0x000000); };
    // Tested before locking, because the lock is reached through VideoState.
    if (!d.VideoState) return blank();
    // The paint event's thread reads what the emulation thread draws.
    MachineLockGuard guard(*d.VideoState->Lock);
    // Read under the lock, so the flags and the layout used below belong to the same moment for
    // threads that hold it.
    if (!d.Configured || !d.Ready) return blank();
    const Rect shown = Intersect(area, d.Layout.DisplayRect);
    if (!shown.Empty()) d.Window->CopySurface(MapToSurface(d, shown), shown);
    // The borders are clipped to the painted area, which together with the copy above covers the
    // picture and its surroundings.
    FillBorders(d, &area);
}

} // namespace vemlo
