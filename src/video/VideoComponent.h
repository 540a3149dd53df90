// Binds the video subsystem into a machine: the hardware-initialisation step,
// the ports 3D4h-3DAh, INT 10h and the palette services F5h/F6h, the host
// graphics service on INT 5Fh, the refresh callback, the video-memory write
// reports and the banner text.
#pragma once

#include "Display.h"
#include "HostGraphicsService.h"
#include "Video.h"
#include "machine/IoPortBus.h"

namespace vemlo {

class Machine;

class VideoComponent {
  public:
    // Installs the component hooks; the object must outlive the machine's use of them.
    explicit VideoComponent(Machine& machine);
    VideoComponent(const VideoComponent&) = delete;
    VideoComponent& operator=(const VideoComponent&) = delete;

    Video State;
    // Its UseGraphicsKeys link is the assembler's to set.
    HostGraphicsService HostGraphics{State};

    // The hardware-initialisation step (InitVideo with the registrations).
    bool Init();

    // Makes the machine's display-configuration step set up this display for
    // a window of the given client size (none for a headless run), and the
    // zoom key cycle its zoom. The display must outlive the machine's use.
    void UseDisplay(Display& display, int clientWidth, int clientHeight, int hostDepth,
                    DisplayWindowOps* window);

  private:
    // The adapter's and the host graphics service's state sections.
    void AddStateSections();

    Machine& machine_;
    IoDevice ports_;
};

} // namespace vemlo
