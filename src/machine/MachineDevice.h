// A device of the machine beyond the interrupt controller, the timer and the
// speaker (the keyboard, the serial ports, a test's exit port). Added once, to
// ComponentHooks::Devices, it is initialised at every hardware
// initialisation, on the emulation thread, after those three and in the order
// the devices were added.
#pragma once

namespace vemlo {

class Machine;

class MachineDevice {
  public:
    // Resets the device and registers its ports and IRQ end handlers afresh
    // (the bus and the controller forgot the earlier ones). False stops the start.
    virtual bool InitDevice(Machine& machine) = 0;

  protected:
    ~MachineDevice() = default;
};

} // namespace vemlo
