// The 1024 guest I/O ports. A device registers one IoDevice record per port it
// decodes; a port nobody registered reads FFh and ignores writes. Accesses
// run under the MachineLock because device state is shared with host threads.
#pragma once

#include "machine/MachineLock.h"

#include <array>
#include <cstdint>
#include <functional>

namespace vemlo {

inline constexpr uint32_t IO_PORT_COUNT = 0x400;

// One record may serve several ports; the port number tells them apart.
// An empty operation reads FFh or ignores the write.
struct IoDevice {
    std::function<uint8_t(uint16_t port)> Read;
    std::function<void(uint16_t port, uint8_t value)> Write;
};

class IoPortBus {
  public:
    explicit IoPortBus(MachineLock& lock) : lock_(lock) {}

    // Every slot empty again; devices register afresh at hardware initialisation.
    void Clear() { slots_.fill(nullptr); }
    // The bus keeps a reference: the record must outlive the registration.
    // A later registration of the same port replaces the earlier one; ports
    // of 400h and above are refused (returns false).
    bool RegisterPort(const IoDevice& device, uint16_t port);

    uint8_t PortRead(uint16_t port);
    void PortWrite(uint16_t port, uint8_t value);

  private:
    MachineLock& lock_;
    std::array<const IoDevice*, IO_PORT_COUNT> slots_{};
};

} // namespace vemlo
