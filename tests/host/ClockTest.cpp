// The system clock moves forward and agrees with the C library's local time;
// the manual clock moves only when told and wraps at 2^32.
#include "host/ManualClock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

namespace vemlo::test {
namespace {

TEST(SystemClock, MillisecondsAdvance) {
    SystemClock clock;
    uint32_t before = clock.NowMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    uint32_t elapsed = clock.NowMs() - before; // modular: correct across a wrap
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 5000u);
}

TEST(SystemClock, LocalTimeMatchesTheHostZone) {
    SystemClock clock;
    std::time_t now = std::time(nullptr);
    std::tm expected{};
    localtime_r(&now, &expected);
    CalendarTime t = clock.LocalTime();
    // The minute may have ticked over between the two reads; retry once.
    if (t.minute != expected.tm_min) {
        now = std::time(nullptr);
        localtime_r(&now, &expected);
        t = clock.LocalTime();
    }
    EXPECT_EQ(t.year, expected.tm_year + 1900);
    EXPECT_EQ(t.month, expected.tm_mon + 1);
    EXPECT_EQ(t.day, expected.tm_mday);
    EXPECT_EQ(t.dayOfWeek, expected.tm_wday);
    EXPECT_EQ(t.hour, expected.tm_hour);
    EXPECT_EQ(t.minute, expected.tm_min);
    EXPECT_GE(t.millisecond, 0);
    EXPECT_LT(t.millisecond, 1000);
}

TEST(ManualClock, MovesOnlyWhenToldAndWraps) {
    ManualClock clock;
    const Clock& asClock = clock;
    EXPECT_EQ(asClock.NowMs(), 0u);
    clock.SetNowMs(0xFFFFFFF0u);
    clock.AdvanceMs(0x20);
    EXPECT_EQ(asClock.NowMs(), 0x10u);

    CalendarTime t{1999, 12, 31, 5, 23, 59, 59, 999};
    clock.SetLocalTime(t);
    EXPECT_EQ(asClock.LocalTime(), t);
}

} // namespace
} // namespace vemlo::test
