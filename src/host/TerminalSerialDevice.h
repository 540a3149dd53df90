// Host serial devices that are POSIX terminals: serial ports, USB adapters,
// pseudo-terminals.
#pragma once

#include "host/HostSerialDevice.h"

#include <memory>
#include <string>

namespace vemlo {

// Opens the terminal at path for this process alone, raw, with every kind of
// flow control off and reads that return at once. nullptr when the device is
// missing, busy (opened by another user of this call or set exclusive), or
// not a terminal; why, when given, then says which, in the host's words.
std::unique_ptr<HostSerialDevice> OpenTerminalDevice(const std::string& path,
                                                     std::string* why = nullptr);

} // namespace vemlo
