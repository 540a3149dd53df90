// The guest clock: host time less the pauses, and a calendar the guest may
// set without touching the host's; calendar arithmetic across months, leap
// years and the century.
#include "machine/GuestClock.h"
#include "host/ManualClock.h"

#include <gtest/gtest.h>

namespace vemlo::test {
namespace {

constexpr auto At = CalendarAt;

TEST(GuestClockTest, CalendarArithmetic) {
    struct Case {
        CalendarTime from;
        int64_t plusMs;
        CalendarTime to;
        int dayOfWeek;
    };
    // The table crosses a century, a leap day, the missing leap day of 2100, and goes backwards
    // past 1980. Days of the week count from Sunday as 0, so 1 January 2000, a Saturday, is 6.
    const Case cases[] = {
        {At(1999, 12, 31, 23, 59, 59), 1000, At(2000, 1, 1, 0, 0, 0), 6},
        {At(2000, 2, 28, 12, 0, 0), 86400000, At(2000, 2, 29, 12, 0, 0), 2},
        {At(2100, 2, 28, 12, 0, 0), 86400000, At(2100, 3, 1, 12, 0, 0), 1},
        {At(1980, 1, 1, 0, 0, 0), -1000, At(1979, 12, 31, 23, 59, 59), 1},
        {At(2026, 12, 18, 12, 0, 0), 0, At(2026, 12, 18, 12, 0, 0), 5},
    };
    for (const Case& c : cases) {
        const CalendarTime moved = CalendarFromMs(CalendarMs(c.from) + c.plusMs);
        EXPECT_EQ(moved, c.to) << c.to.year << "-" << c.to.month << "-" << c.to.day;
        EXPECT_EQ(moved.dayOfWeek, c.dayOfWeek);
    }
}

TEST(GuestClockTest, PausesStopItAndSettingItMovesOnlyTheGuest) {
    ManualClock host;
    host.SetNowMs(5000);
    host.SetLocalTime(At(2026, 12, 18, 12, 0, 0));
    GuestClock guest(host);
    EXPECT_EQ(guest.NowMs(), 5000u);
    EXPECT_EQ(guest.LocalTime(), host.LocalTime()) << "no pause, no offset: the host's time";

    guest.Pause();
    // The host's running time and its calendar are moved in pairs: 7000 ms goes with 12:00:07.
    host.AdvanceMs(7000);
    host.SetLocalTime(At(2026, 12, 18, 12, 0, 7));
    guest.Pause(); // a second pause changes nothing
    EXPECT_EQ(guest.NowMs(), 5000u) << "stands still while paused";
    guest.Resume();
    // The host stands at 12000 ms; less the 7000 ms pause, the guest continues from 5000.
    EXPECT_EQ(guest.NowMs(), 5000u);
    EXPECT_EQ(guest.LocalTime(), At(2026, 12, 18, 12, 0, 0)) << "the calendar lags by the pause";
    host.AdvanceMs(1000);
    host.SetLocalTime(At(2026, 12, 18, 12, 0, 8));
    EXPECT_EQ(guest.NowMs(), 6000u);

    guest.SetLocalTime(At(1999, 12, 31, 23, 59, 59));
    EXPECT_EQ(host.LocalTime(), At(2026, 12, 18, 12, 0, 8));
    // Only the host's calendar moves by a second here, and the guest's follows it from 23:59:59
    // into the new year.
    host.SetLocalTime(At(2026, 12, 18, 12, 0, 9));
    EXPECT_EQ(guest.LocalTime(), At(2000, 1, 1, 0, 0, 0)) << "and runs on from what was set";
    EXPECT_EQ(guest.State().PausedUs, 7000000u);
}

TEST(GuestClockTest, DeterministicTimeFollowsTheInstructionsAlone) {
    ManualClock host;
    host.SetNowMs(5000);
    host.SetLocalTime(At(2026, 12, 18, 12, 0, 0));
    GuestClock guest(host);
    guest.SetLocalTime(At(1990, 6, 1, 8, 0, 0)); // host-time mode's offset is dropped
    uint64_t executed = 0;
    // The counter is captured by reference, so changing executed is what moves guest time from
    // here on.
    guest.FollowInstructions([&] { return executed; });
    EXPECT_EQ(guest.NowUs(), 0u);
    EXPECT_EQ(guest.LocalTime(), DETERMINISTIC_START);
    executed = 2 * INSTRUCTIONS_PER_SECOND;
    // Skipped time adds to the executed time: two seconds of instructions and 500000 us make
    // 2500000 us.
    guest.Skip(500000);
    host.SetNowMs(999999); // host time and pauses change nothing
    guest.Pause();
    EXPECT_EQ(guest.NowUs(), 2500000u);
    CalendarTime later = At(2000, 1, 1, 0, 0, 2);
    later.millisecond = 500;
    EXPECT_EQ(guest.LocalTime(), later);
    guest.Resume();
    // Set at 2.5 s on the time line; one more second of instructions brings the calendar to
    // 10:30:01 and the time line to 3.5 s.
    guest.SetLocalTime(At(2001, 3, 4, 10, 30, 0));
    executed += INSTRUCTIONS_PER_SECOND;
    EXPECT_EQ(guest.LocalTime(), At(2001, 3, 4, 10, 30, 1));
    EXPECT_EQ(guest.NowUs(), 3500000u); // setting the calendar leaves the time line alone
}

} // namespace
} // namespace vemlo::test
