// Binds the video subsystem into a machine: the hardware-initialisation step,
// the ports 3D4h-3DAh, INT 10h and the palette services F5h/F6h, the host
// graphics service on INT 5Fh, the refresh callback, the observer of guest
// stores into video memory, the video's links to the machine and the banner
// text.
#pragma once

#include "machine/DisplayComponent.h"
#include "machine/IoPortBus.h"
#include "machine/VideoMemoryObserver.h"
#include "video/Display.h"
#include "video/HostGraphicsService.h"
#include "video/Video.h"

namespace vemlo {

class Machine;

class VideoComponent final : public PortDevice,
                             public DisplayComponent,
                             VideoMemoryObserver,
                             VideoLinks {
  public:
    // Becomes the machine's display component and observes guest memory; the
    // object must outlive the machine's use of them.
    explicit VideoComponent(Machine& machine);
    VideoComponent(const VideoComponent&) = delete;
    VideoComponent& operator=(const VideoComponent&) = delete;

    Video State;
    // Its UseGraphicsKeys link is the assembler's to set.
    HostGraphicsService HostGraphics{State};

    // The hardware initialisation: the adapter's ports and services.
    bool InitVideo(Machine&) override;
    bool InitHostGraphics(Machine& m) override;
    void WriteText(Machine&, std::string_view text, uint8_t attribute) override;
    void RedrawScreen(Machine&) override;

    // Makes the machine's display-configuration step set up this display for
    // a window of the given client size (none for a headless run), and the
    // zoom key cycle its zoom. The display must outlive the machine's use.
    void UseDisplay(Display& display, int clientWidth, int clientHeight, int hostDepth,
                    DisplayWindowOps* window);
    // Without UseDisplay there is nothing to configure or zoom.
    bool ConfigureDisplay(Machine&) override;
    void CycleZoom(Machine&) override;

    // The adapter's ports.
    uint8_t PortRead(uint16_t port) override;
    void PortWrite(uint16_t port, uint8_t value) override;

  private:
    // The adapter's and the host graphics service's state sections.
    void AddStateSections();

    void VideoMemoryChanged(uint32_t address, uint32_t length) override;

    void Beep() override;
    void InstallRefreshTick() override;
    uint32_t TickTime() const override;
    void ScreenChanged() override;

    Machine& machine_;
    // What UseDisplay was given.
    Display* display_ = nullptr;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    int hostDepth_ = 0;
    DisplayWindowOps* window_ = nullptr;
};

} // namespace vemlo
