/*
 * Turns the per-port device settings into the list of host serial ports, checking each configured
 * path anew on each call and keeping no state in between.
 */
#include "bios/HostPortList.h"

#include "host/FileKind.h"
#include "host/SettingsTable.h"

#include <cstdio>

namespace vemlo {

namespace {

std::string Description(int number) {
    char text[48];
    std::snprintf(text, sizeof text, "COM%d: Serial device on COM%d:", number, number);
    return text;
}

} // namespace

std::string HostPortDevice(const SettingsStore& settings, int number) {
    if (number < 1 || number > MAX_HOST_PORTS) return {};
    // COM numbers start at 1 and the settings array at 0, so COM1 reads entry 0 and COM10 entry 9.
    return ReadSetting(settings, settings::HOST_COM_DEVICE[size_t(number - 1)]);
}

std::vector<HostPortInfo> ListHostPorts(const SettingsStore& settings) {
    std::vector<HostPortInfo> ports;
    for (int number = 1; number <= MAX_HOST_PORTS; ++number) {
        std::string device = HostPortDevice(settings, number);
        if (device.empty() || KindOf(device) != FileKind::CHARACTER_DEVICE) continue;
        ports.push_back({number, std::move(device), Description(number)});
    }
    return ports;
}

} // namespace vemlo
