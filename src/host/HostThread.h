// A thread that is started once and joined by its owner; destroying a running
// HostThread joins it rather than leaving it to run on unowned.
#pragma once

#include <functional>
#include <thread>

namespace vemlo {

class HostThread {
  public:
    HostThread() = default;
    ~HostThread();
    HostThread(const HostThread&) = delete;
    HostThread& operator=(const HostThread&) = delete;

    // False when a thread is still attached (started and not yet joined) or
    // the host refused to create one.
    bool Start(std::function<void()> body);
    // Waits for the thread to end; does nothing when none was started, and
    // refuses to wait for itself.
    void Join();
    bool Joinable() const { return thread_.joinable(); }

  private:
    std::thread thread_;
};

// Lowers the calling thread's scheduling priority by nice steps, so that a
// busy thread leaves the host's interactive threads their share.
void LowerCurrentThreadPriority(int nice);

// The name the host's process tools show for the thread (at most 15 characters).
void NameThread(std::thread& thread, const char* name);

} // namespace vemlo
