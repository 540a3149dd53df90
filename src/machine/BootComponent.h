// What the machine starts from once the hardware is initialised: the disk
// drives, or what a runner loads in their place.
#pragma once

#include <cstdint>

namespace vemlo {

class Machine;

class BootComponent {
  public:
    // Loads the boot sector of drive 00h or 80h and points CS:IP at it.
    virtual bool BootFromDrive(Machine&, uint8_t drive) = 0;

  protected:
    ~BootComponent() = default;
};

} // namespace vemlo
