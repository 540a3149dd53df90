// An event that releases exactly one waiter per Set and then resets itself;
// a Set with nobody waiting is kept for the next Wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vemlo {

class AutoResetEvent {
  public:
    explicit AutoResetEvent(bool initiallySet = false) : signalled_(initiallySet) {}

    void Set();
    void Reset();
    void Wait();
    // True when the event was set within the timeout (and is now reset again).
    bool WaitFor(std::chrono::milliseconds timeout);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_;
};

} // namespace vemlo
