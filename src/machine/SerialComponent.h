// The serial ports and what shares their steps (the printer, the start's
// settings report, a runner's host devices). Init and open run in the order
// the components were added, close in the opposite order.
#pragma once

#include <cstdint>

namespace vemlo {

class Machine;

class SerialComponent {
  public:
    virtual bool InitSerialPorts(Machine&) { return true; }
    virtual bool OpenHostPorts(Machine&) { return true; }
    virtual bool CloseHostPorts(Machine&) { return true; }
    // Each service pass of the run loop.
    virtual void UpdateSerialPorts(Machine&, uint32_t /*now*/) {}
    // Microseconds until a serial line is free for a byte that waits for it;
    // 0 when none waits.
    virtual uint64_t UsUntilSerialLineFree(Machine&) { return 0; }

  protected:
    ~SerialComponent() = default;
};

} // namespace vemlo
