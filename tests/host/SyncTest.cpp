// Auto-reset event and thread start/join.
#include "host/AutoResetEvent.h"
#include "host/HostThread.h"
#include "host/RecursiveLock.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vemlo::test {
namespace {

using namespace std::chrono_literals;

TEST(AutoResetEvent, SetBeforeWaitIsKeptAndResetsAfterOneWaiter) {
    AutoResetEvent event;
    EXPECT_FALSE(event.WaitFor(0ms));
    event.Set();
    event.Set(); // not counted: one pending signal only
    EXPECT_TRUE(event.WaitFor(0ms));
    EXPECT_FALSE(event.WaitFor(10ms));
}

TEST(AutoResetEvent, ResetDropsAPendingSignal) {
    AutoResetEvent event(true);
    event.Reset();
    EXPECT_FALSE(event.WaitFor(0ms));
}

TEST(AutoResetEvent, ReleasesOneWaiterPerSet) {
    AutoResetEvent event;
    std::atomic<int> woken{0};
    HostThread a, b;
    auto waiter = [&] {
        if (event.WaitFor(5s)) ++woken;
    };
    ASSERT_TRUE(a.Start(waiter));
    ASSERT_TRUE(b.Start(waiter));
    event.Set();
    // Exactly one is released; give the other time to (wrongly) wake too.
    for (int i = 0; i < 500 && woken == 0; ++i)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(woken, 1);
    event.Set();
    a.Join();
    b.Join();
    EXPECT_EQ(woken, 2);
}

TEST(HostThread, RunsBodyAndJoins) {
    HostThread thread;
    EXPECT_FALSE(thread.Joinable());
    thread.Join(); // nothing started: no effect
    std::atomic<bool> ran{false};
    ASSERT_TRUE(thread.Start([&] { ran = true; }));
    EXPECT_FALSE(thread.Start([] {})); // still attached
    thread.Join();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(thread.Joinable());
    EXPECT_TRUE(thread.Start([] {})); // reusable once joined
}

TEST(RecursiveLock, SameThreadMayTakeItAgain) {
    RecursiveLock lock;
    RecursiveLockGuard outer(lock);
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

} // namespace
} // namespace vemlo::test
