// The display of the emulated screen in a window, without the window system:
// the surface, how the emulated screen is fitted into the client area for
// each mode and zoom state, the view that follows the text cursor, and the
// mapping of surface rectangles to window rectangles for updates, painting
// and the cursor. It is the video's output (VideoOutput) once configured.
// The shell binds DisplayWindowOps to its window; the headless runner has
// none.
#pragma once

#include "video/DisplaySurface.h"
#include "video/Rect.h"
#include "video/Video.h"
#include "video/VideoOutput.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

namespace vemlo {

// What the display needs from its window; every call may come from the
// emulation thread.
class DisplayWindowOps {
  public:
    virtual ~DisplayWindowOps() = default;
    virtual void RequestRepaint(const Rect& window) = 0;
    // A plain copy when both have the same size, a scaled one otherwise.
    virtual void CopySurface(const Rect& surface, const Rect& window) = 0;
    virtual void FillWindow(const Rect& window, Rgb colour) = 0;
};

// The window of a headless display: it shows nothing.
DisplayWindowOps& NoDisplayWindow();

enum BorderIndex { BORDER_LEFT, BORDER_RIGHT, BORDER_TOP, BORDER_BOTTOM };

struct DisplayLayout {
    int ClientWidth = 0;
    int ClientHeight = 0;
    Rect DisplayRect;
    std::array<Rect, 4> Borders{};
    int ViewX = 0; // ViewOrigin
    int ViewY = 0;
    int ViewWidth = 0;
    int ViewHeight = 0;
    int ContentWidth = 0;
    int ContentHeight = 0;
};

struct DisplaySettings {
    bool UseDirectUpdate = true;
    bool UseGdiAcceleration = false;
    bool FollowCursor = true;
    std::array<int, 8> Zoom{}; // modes 0-6 and the host graphics mode
};

// The display window's mouse operation: a host pointer message at a guest
// position, with the host's button flags; true when it was handled.
using MouseOperation =
    std::function<bool(uint32_t message, int guestY, int guestX, uint32_t flags)>;

// Which of the two operations the machine offers is installed: none until the
// first mode set, the mouse driver's after every mode set, the click-to-key
// one while the host graphics mode owns the screen. Both are set up before
// the machine starts; the choice changes on the emulation thread and is read
// on the user-interface thread.
struct DisplayMouse {
    enum Kind : uint8_t { NONE, NORMAL, CLICK_TO_KEY };
    MouseOperation Normal;
    MouseOperation ClickToKey;
    std::atomic<Kind> Installed{NONE};
};

struct Display final : VideoOutput {
    // VideoOutput, on the emulation thread. The changes and the cursor go to
    // the window through the view; scrolls and fills are done on the surface
    // when the host accelerates them (UseGdiAcceleration).
    bool ShowsChanges() const override { return true; }
    bool MovesPixels() const override { return Options.UseGdiAcceleration; }
    void InvalidateArea(const Rect& surface) override;
    void ScrollArea(const Rect& surface, int dy) override;
    void FillArea(const Rect& surface, uint16_t value) override;
    // Also scrolls the view to keep the cursor's cell in it.
    void DrawCursor(const Rect& surface) override;
    void OnVideoModeSet() override;
    void OnFullRedraw() override;

    Video* VideoState = nullptr;
    DisplayWindowOps* Window = &NoDisplayWindow();
    int HostDepth = 8; // bits per pixel of the host screen
    DisplaySurface Surface;
    DisplayLayout Layout;
    DisplaySettings Options;
    bool Configured = false;
    bool Ready = false; // after the first mode set
    bool InZoom = false;
    int LastCursorColumn = -1;
    int LastCursorRow = -1;
    DisplayMouse Mouse;
};

inline constexpr std::string_view DISPLAY_CONFIGURATION_ERROR = "Error configuring display!";

// Creates the surface for the client size, sets up the renderers, becomes the
// video's output, shows it in window (none: headless) and reads the display and palette settings
// (from the video's settings store). False when already configured or when the surface cannot be
// attached.
bool ConfigureDisplay(Display& display, Video& video, int clientWidth, int clientHeight,
                      int hostDepth, DisplayWindowOps* window);
// Gives the video back its null output, releases caches and fonts, forgets
// the surface.
void ReleaseDisplay(Display& display);

void LayoutDisplay(Display& display, int width, int height, bool fit, bool integerScaling);
void ApplyZoom(Display& display, bool redraw);
void CycleZoom(Display& display);
void SetViewX(Display& display, int position, bool repaint);
void SetViewY(Display& display, int position, bool repaint);

// The window's paint event for a window rectangle (any thread: it takes the
// machine lock).
void PaintDisplay(Display& display, const Rect& area);

// A window position -> the guest position of the mouse driver: through the
// display rectangle and the view into surface pixels, then scaled from the
// screen's size to 640 x 200 (truncating).
void WindowToGuest(const Display& display, int windowX, int windowY, int& guestX, int& guestY);
// Calls the installed mouse operation; false when none is installed. The
// caller holds the MachineLock.
bool SendMouseMessage(Display& display, uint32_t message, int guestY, int guestX, uint32_t flags);

// Surface rectangle -> window rectangle through the view and display rectangle.
Rect MapToWindow(const Display& display, const Rect& surface);
Rect MapToSurface(const Display& display, const Rect& window);

} // namespace vemlo
