/*
 * Compares how far guest and host time have moved since a common start and returns the guest's
 * lead, capped, as the wait.
 */
#include "machine/HostTimeHold.h"

#include <algorithm>

namespace vemlo {

uint64_t HostTimeHold::WaitUs(uint64_t guestUs, uint64_t hostUs) {
    if (started_ && guestUs >= guestStartUs_ && hostUs >= hostStartUs_) {
        const uint64_t guest = guestUs - guestStartUs_;
        const uint64_t host = hostUs - hostStartUs_;
        if (guest >= host) return std::min(guest - host, MAX_WAIT_US);
        if (host - guest <= MAX_BEHIND_US) return 0;
    }
    // A clock that went back before its start also lands here.
    started_ = true;
    guestStartUs_ = guestUs;
    hostStartUs_ = hostUs;
    return 0;
}

} // namespace vemlo
