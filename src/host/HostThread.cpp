#include "host/HostThread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace vemlo {

HostThread::~HostThread() {
    // A thread that ends by destroying its own handle cannot join itself.
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
        return;
    }
    Join();
}

bool HostThread::Start(std::function<void()> body) {
    if (thread_.joinable() || !body) return false;
    // std::thread reports a refused creation by throwing; the core takes it as a value.
    try {
        thread_ = std::thread(std::move(body));
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void LowerCurrentThreadPriority(int nice) {
    setpriority(PRIO_PROCESS, id_t(gettid()), nice);
}

void NameThread(std::thread& thread, const char* name) {
    pthread_setname_np(thread.native_handle(), name);
}

void HostThread::Join() {
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
    thread_.join();
}

} // namespace vemlo
