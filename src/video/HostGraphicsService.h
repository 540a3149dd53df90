// INT 5Fh: the host graphics service. Entering one of its modes takes the
// screen from the adapter (its renderers stop, this service's display tick
// publishes what was drawn, the zoom of index 7 applies, clicks become keys
// and INT 16h answers top clicks); leaving it, or an INT 10h mode set, gives
// the screen back.
#pragma once

#include "machine/RunState.h"
#include "video/Display.h"
#include "video/HostGraphics.h"
#include "video/Video.h"

#include <functional>

namespace vemlo {

struct CpuState;

inline constexpr uint32_t HOST_GRAPHICS_INFO_SIZE = 44;

// What the service changes outside the video subsystem, kept apart so that
// the way the screen is handed over can move without touching the service.
struct HostGraphicsLinks {
    // Installs a refresh callback and returns the one it replaced.
    std::function<RefreshCallback(RefreshCallback)> SetRefreshCallback;
    // INT 16h for the graphics mode (true) or the normal one (false).
    std::function<void(bool graphicsMode)> UseGraphicsKeys;
};

class HostGraphicsService;

// The video's output while a graphics mode is active: the display in every
// respect but the mode-set notification, which gives the screen back to the
// adapter when the adapter itself set a mode.
class ReturningOutput final : public VideoOutput {
  public:
    explicit ReturningOutput(HostGraphicsService& service) : service_(service) {}
    Display* Shown = nullptr;

    bool ShowsChanges() const override { return Shown->ShowsChanges(); }
    bool MovesPixels() const override { return Shown->MovesPixels(); }
    void InvalidateArea(const Rect& surface) override { Shown->InvalidateArea(surface); }
    void ScrollArea(const Rect& surface, int dy) override { Shown->ScrollArea(surface, dy); }
    void FillArea(const Rect& surface, uint16_t value) override { Shown->FillArea(surface, value); }
    void DrawCursor(const Rect& surface) override { Shown->DrawCursor(surface); }
    void OnVideoModeSet() override;
    void OnFullRedraw() override { Shown->OnFullRedraw(); }

  private:
    HostGraphicsService& service_;
};

class HostGraphicsService {
  public:
    explicit HostGraphicsService(Video& video) : video_(video) {}
    HostGraphicsService(const HostGraphicsService&) = delete;
    HostGraphicsService& operator=(const HostGraphicsService&) = delete;

    HostGraphics Graphics;
    HostGraphicsLinks Links;

    // From the display configuration, once the surface exists: binds the
    // drawing to it.
    void Init(Display& display);
    bool Configured() const { return display_ != nullptr; }

    void Service(CpuState& cpu); // INT 5Fh
    // Function 00h: 6 or 20h enter that mode, FFh the previous one, anything
    // else gives the screen back to the adapter.
    void SetMode(uint8_t mode);
    bool GraphicsModeActive() const;
    // The run loop's refresh callback while a graphics mode is active.
    void DisplayTick(bool force);

  private:
    friend class ReturningOutput;
    void Enter(uint8_t mode);
    void Leave(uint8_t mode);
    // The video's OnVideoModeSet while a graphics mode is active.
    void ReturnToAdapter();

    Video& video_;
    Display* display_ = nullptr;
    ReturningOutput returning_{*this};
    RefreshCallback remembered_;
};

} // namespace vemlo
