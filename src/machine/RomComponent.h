// A part of the ROM build, after the CPU reset and before the serial ports;
// the parts run in the order they were added, the first writing the image.
#pragma once

namespace vemlo {

class Machine;

class RomComponent {
  public:
    virtual bool BuildBiosRom(Machine&) = 0;
    // ResumeMachine, under the MachineLock: the clock catches up at the next tick.
    virtual void RequestClockResync(Machine&) {}

  protected:
    ~RomComponent() = default;
};

} // namespace vemlo
