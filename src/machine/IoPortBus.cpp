/*
 * Routes guest port accesses to devices through a table indexed by port number. Clear points the
 * whole table at one shared filler device and Register overwrites entries, so an access needs a
 * range check but no null check. PortMap recognises free ports by that same filler.
 */
#include "machine/IoPortBus.h"

#include <cstdio>

namespace vemlo {

namespace {

class NoPortDevice final : public PortDevice {
  public:
    uint8_t PortRead(uint16_t) override { return 0xFF; }
    void PortWrite(uint16_t, uint8_t) override {}
};

NoPortDevice noPortDevice;

} // namespace

IoPortBus::IoPortBus(MachineLock& lock) : lock_(lock) {
    Clear();
}

void IoPortBus::Clear() {
    devices_.fill(&noPortDevice);
    names_.fill({});
}

bool IoPortBus::Register(PortDevice& device, std::string_view name, uint16_t first, uint16_t last) {
    // Checked before the loop, so a refused range leaves both tables as they were.
    if (last >= IO_PORT_COUNT || first > last) return false;
    for (uint32_t port = first; port <= last; ++port) {
        devices_[port] = &device;
        names_[port] = name;
    }
    return true;
}

uint8_t IoPortBus::PortRead(uint16_t port) {
    MachineLockGuard guard(lock_);
    return port < IO_PORT_COUNT ? devices_[port]->PortRead(port) : 0xFF;
}

void IoPortBus::PortWrite(uint16_t port, uint8_t value) {
    MachineLockGuard guard(lock_);
    if (port < IO_PORT_COUNT) devices_[port]->PortWrite(port, value);
}

std::string_view IoPortBus::DeviceName(uint16_t port) const {
    return port < IO_PORT_COUNT ? std::string_view(names_[port]) : std::string_view();
}

std::vector<PortRange> IoPortBus::PortMap() const {
    std::vector<PortRange> map;
    for (uint32_t port = 0; port < IO_PORT_COUNT; ++port) {
        if (devices_[port] == &noPortDevice) continue;
        // Neighbours are joined by name, not by device: 40h to 43h under one name give one run,
        // while a gap or another name starts a new one.
        const bool continues =
            !map.empty() && map.back().Last + 1u == port && map.back().Device == names_[port];
        if (continues)
            map.back().Last = uint16_t(port);
        else
            map.push_back({uint16_t(port), uint16_t(port), names_[port]});
    }
    return map;
}

std::string PortMapText(const std::vector<PortRange>& map) {
    std::string text;
    for (const PortRange& range : map) {
        // Both forms are 11 characters wide (4 + 7 and 4 + 1 + 4 + 2), so the names line up.
        char ports[16];
        if (range.First == range.Last)
            std::snprintf(ports, sizeof ports, "%04X       ", range.First);
        else
            std::snprintf(ports, sizeof ports, "%04X-%04X  ", range.First, range.Last);
        text += ports + range.Device + "\n";
    }
    return text;
}

} // namespace vemlo
