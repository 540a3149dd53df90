// The re-entrant lock of the machine and of the settings: the thread that
// holds it may take it again, as nested service calls do.
#pragma once

#include <mutex>

namespace vemlo {

using RecursiveLock = std::recursive_mutex;
using RecursiveLockGuard = std::lock_guard<RecursiveLock>;

} // namespace vemlo
