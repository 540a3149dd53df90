// Whoever follows the display and the boot without owning them.
#pragma once

namespace vemlo {

class Machine;

class MachineWatcher {
  public:
    // The display was configured at the start (after the display component).
    virtual void DisplayConfigured(Machine&) {}
    // After each display tick (under the MachineLock): the screen may be looked at now.
    virtual void DisplayRefreshed(Machine&) {}
    // Both boot drives failed and the message is on the screen.
    virtual void BootFailed(Machine&) {}

  protected:
    ~MachineWatcher() = default;
};

} // namespace vemlo
