// The re-entrant lock that serialises the emulation thread with the other
// threads around device state, interrupt requests and delivery, the hardware
// tick and the pending-work service. Every locked region takes it through the
// one guard below, so no path forgets to release it.
#pragma once

#include "host/RecursiveLock.h"

namespace vemlo {

using MachineLock = RecursiveLock;
using MachineLockGuard = RecursiveLockGuard;

} // namespace vemlo
