// The body of the emulation thread once the machine is built: guest
// instructions one at a time, with the pending requests, the batch ends (every
// one a hardware tick) and interrupt delivery between them.
#pragma once

#include <cstdint>

namespace vemlo {

class Machine;

// Runs until StopRunLoop (or a restart or shutdown request) clears Running.
void RunLoop(Machine& machine);
// Serves the PendingWork bits in their fixed order.
void ServicePendingWork(Machine& machine);
// The batch-end work: timer, serial ports, screen refresh request.
void HardwareTick(Machine& machine, uint32_t now);

} // namespace vemlo
