// What the video subsystem asks of the machine it runs in. The machine's video
// component implements it; a video outside a machine talks to NoVideoLinks(),
// which beeps at nothing, keeps time 0 and installs nothing.
#pragma once

#include <cstdint>

namespace vemlo {

class VideoLinks {
  public:
    // BEL written through the teletype output.
    virtual void Beep() = 0;
    // Makes DisplayTick the machine's refresh callback (after a mode set).
    virtual void InstallRefreshTick() = 0;
    // Milliseconds of the last run-loop tick: the "now" of the cursor blink.
    virtual uint32_t TickTime() const = 0;
    // Video memory was marked changed.
    virtual void ScreenChanged() = 0;

  protected:
    ~VideoLinks() = default;
};

// The links of a video without a machine; it keeps no state.
VideoLinks& NoVideoLinks();

} // namespace vemlo
