// The 1024 guest I/O ports. A device registers the ports it decodes under its
// name; a port nobody registered reads FFh and ignores writes. Accesses run
// under the MachineLock because device state is shared with host threads.
#pragma once

#include "machine/MachineLock.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vemlo {

inline constexpr uint32_t IO_PORT_COUNT = 0x400;

// What the bus calls for the ports a device registered; the port number tells
// several ports of one device apart.
class PortDevice {
  public:
    virtual uint8_t PortRead(uint16_t port) = 0;
    virtual void PortWrite(uint16_t port, uint8_t value) = 0;

  protected:
    ~PortDevice() = default;
};

// A run of neighbouring ports that one device registered under one name.
struct PortRange {
    uint16_t First = 0;
    uint16_t Last = 0;
    std::string Device;

    bool operator==(const PortRange&) const = default;
};

class IoPortBus {
  public:
    explicit IoPortBus(MachineLock& lock);

    // Every port unregistered again; devices register afresh at hardware initialisation.
    void Clear();
    // Ports first..last go to device, under its name. The bus keeps a
    // reference: the device must outlive the registration. A later
    // registration of a port replaces the earlier one. A range reaching 400h
    // or above, or running backwards, is refused whole (returns false).
    bool Register(PortDevice& device, std::string_view name, uint16_t first, uint16_t last);
    bool Register(PortDevice& device, std::string_view name, uint16_t port) {
        return Register(device, name, port, port);
    }

    // The name the port's device registered it under; empty for none.
    std::string_view DeviceName(uint16_t port) const;
    // Every registered port, in runs of one device name, lowest port first.
    std::vector<PortRange> PortMap() const;

    uint8_t PortRead(uint16_t port);
    void PortWrite(uint16_t port, uint8_t value);

  private:
    MachineLock& lock_;
    // Unregistered ports point at a device that reads FFh and ignores writes.
    std::array<PortDevice*, IO_PORT_COUNT> devices_;
    std::array<std::string, IO_PORT_COUNT> names_;
};

// The port map as text, one run a line: "03F8-03FF  COM1", "00F4       exit port".
std::string PortMapText(const std::vector<PortRange>& map);

} // namespace vemlo
