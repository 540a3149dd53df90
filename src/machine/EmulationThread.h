// The emulation thread of a running machine and the event that lets it run.
#pragma once

#include "host/AutoResetEvent.h"

#include <atomic>
#include <thread>

namespace vemlo {

struct EmulationThread {
    // Waited for before the thread's first step and at every suspension.
    AutoResetEvent RunEvent;
    std::thread Thread;
    // Set while a thread exists; the thread clears it as its last act.
    std::atomic<bool> Active{false};
    // Set by the thread as it ends, so that a stop need not sleep its waits out.
    AutoResetEvent Ended;
    // The settings lock exists from the first start to teardown.
    bool SettingsLockCreated = false;
};

} // namespace vemlo
