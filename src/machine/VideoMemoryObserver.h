// Who is told of guest stores into the video window B8000h-BFFFFh: the video
// subsystem installs itself, so guest memory reaches it without knowing it.
// Until one is installed the stores are kept and told to nobody.
#pragma once

#include <cstdint>

namespace vemlo {

class VideoMemoryObserver {
  public:
    // A store changed guest bytes [address, address + length) of the window.
    virtual void VideoMemoryChanged(uint32_t address, uint32_t length) = 0;

  protected:
    ~VideoMemoryObserver() = default;
};

} // namespace vemlo
