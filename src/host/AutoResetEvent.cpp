/*
 * A flag under a mutex: Set raises it and wakes one waiter, and the waiter that sees it lowers it
 * before releasing the lock. Several Sets before a Wait therefore count as one.
 */
#include "host/AutoResetEvent.h"

namespace vemlo {

void AutoResetEvent::Set() {
    {
        std::lock_guard guard(mutex_);
        signalled_ = true;
    }
    changed_.notify_one();
}

void AutoResetEvent::Reset() {
    std::lock_guard guard(mutex_);
    signalled_ = false;
}

void AutoResetEvent::Wait() {
    std::unique_lock guard(mutex_);
    changed_.wait(guard, [this] { return signalled_; });
    signalled_ = false;
}

bool AutoResetEvent::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock guard(mutex_);
    if (!changed_.wait_for(guard, timeout, [this] { return signalled_; })) return false;
    signalled_ = false;
    return true;
}

} // namespace vemlo
