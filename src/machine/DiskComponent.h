// Opens the drives at the start and restart, in the order added.
#pragma once

namespace vemlo {

class Machine;

class DiskComponent {
  public:
    virtual bool ConfigureDisks(Machine&) = 0;

  protected:
    ~DiskComponent() = default;
};

} // namespace vemlo
