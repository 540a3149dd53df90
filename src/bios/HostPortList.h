// The host serial ports a guest port can be connected to, as the Ports
// settings page lists them and the guest's configuration utility reads them
// (trap 80h).
//
// Host COM port n (1..10) is the device that the setting "Communications" /
// "Device<n>" names (by default /dev/ttyS<n-1>). A port is listed when its
// device exists as a character device; whether it can be opened shows only
// when a guest port is connected to it (SerialPorts::ConnectHostPort).
//
//     for (const HostPortInfo& port : ListHostPorts(settings))
//         list->addItem(port.description, port.number);
#pragma once

#include <string>
#include <vector>

namespace vemlo {

class SettingsStore;

inline constexpr int MAX_HOST_PORTS = 10;

struct HostPortInfo {
    int number = 0;          // host COM number, 1..10
    std::string device;      // host path, e.g. /dev/ttyS0
    std::string description; // "COM1: Serial device on COM1:"
};

// The host ports that exist, in number order (at most MAX_HOST_PORTS).
std::vector<HostPortInfo> ListHostPorts(const SettingsStore& settings);

// The host device of host COM number n; empty for a number outside 1..10.
std::string HostPortDevice(const SettingsStore& settings, int number);

} // namespace vemlo
