/*
 * Routes guest port accesses to device records: registration stores a record's address in a slot
 * without locking, while accesses hold the MachineLock through the device's own operation, so
 * device code may take that lock again.
 */
#include "machine/IoPortBus.h"

namespace vemlo {

bool IoPortBus::RegisterPort(const IoDevice& device, uint16_t port) {
    if (port >= IO_PORT_COUNT) return false;
    slots_[port] = &device;
    return true;
}

uint8_t IoPortBus::PortRead(uint16_t port) {
    MachineLockGuard guard(lock_);
    if (port >= IO_PORT_COUNT) return 0xFF;
    const IoDevice* device = slots_[port];
    return device && device->Read ? device->Read(port) : 0xFF;
}

void IoPortBus::PortWrite(uint16_t port, uint8_t value) {
    MachineLockGuard guard(lock_);
    if (port >= IO_PORT_COUNT) return;
    const IoDevice* device = slots_[port];
    if (device && device->Write) device->Write(port, value);
}

} // namespace vemlo
