// Deterministic guest time held to the host's, for a machine a person uses
// while its inputs are recorded: guest time follows the instruction count and
// jumps over idle waits, so left alone it runs ahead of the clock on the wall.
// The run loop waits, at its checks, while the guest is ahead; a wait is
// nothing the guest can see, so the run stays the one a replay repeats. A
// guest that fell behind (paused, or a host too slow) is not raced forward to
// catch up: the hold starts again from where both clocks are.
#pragma once

#include <cstdint>

namespace vemlo {

class HostTimeHold {
  public:
    // The guest may fall this far behind before the hold starts again.
    static constexpr uint64_t MAX_BEHIND_US = 100000;
    // No single wait is longer (a request from another thread ends it sooner).
    static constexpr uint64_t MAX_WAIT_US = 100000;

    // How long to wait now, in host microseconds, with guest time guestUs and
    // host time hostUs; the first call starts the hold.
    uint64_t WaitUs(uint64_t guestUs, uint64_t hostUs);
    // Starts again at the next call (the hold was off meanwhile).
    void Reset() { started_ = false; }

  private:
    bool started_ = false;
    uint64_t guestStartUs_ = 0;
    uint64_t hostStartUs_ = 0;
};

} // namespace vemlo
