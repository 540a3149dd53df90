/*
 * Converts calendar times to milliseconds and back, and uses that to shift the guest's calendar.
 * In deterministic mode LocalTime counts from a fixed date and leaves the host's calendar unread;
 * otherwise it takes the host's time, adds the guest's offset and subtracts paused time. Resume
 * adds the span since Pause to the paused total.
 */
#include "machine/GuestClock.h"

#include <chrono>

namespace vemlo {

namespace {

constexpr int64_t MS_PER_DAY = 86400000;

} // namespace

int64_t CalendarMs(const CalendarTime& time) {
    using namespace std::chrono;
    const sys_days date = year{time.year} / month{unsigned(time.month)} / day{unsigned(time.day)};
    const int64_t ms = ((int64_t(time.hour) * 60 + time.minute) * 60 + time.second) * 1000;
    return int64_t(date.time_since_epoch().count()) * MS_PER_DAY + ms + time.millisecond;
}

CalendarTime CalendarFromMs(int64_t ms) {
    using namespace std::chrono;
    int64_t days = ms / MS_PER_DAY;
    int64_t within = ms % MS_PER_DAY;
    // Division rounds towards zero, so times before 1970 need a day borrowed: -1 ms becomes day -1
    // at 23:59:59.999.
    if (within < 0) {
        within += MS_PER_DAY;
        --days;
    }
    const sys_days date{std::chrono::days{days}};
    const year_month_day ymd{date};
    CalendarTime out;
    out.year = int(ymd.year());
    out.month = int(unsigned(ymd.month()));
    out.day = int(unsigned(ymd.day()));
    out.dayOfWeek = int(weekday{date}.c_encoding());
    out.hour = int(within / 3600000);
    out.minute = int(within / 60000 % 60);
    out.second = int(within / 1000 % 60);
    out.millisecond = int(within % 1000);
    return out;
}

CalendarTime GuestClock::LocalTime() const {
    if (executed_)
        return CalendarFromMs(CalendarMs(DETERMINISTIC_START) + state_.CalendarOffsetMs +
                              int64_t(NowUs() / 1000));
    const int64_t shift = state_.CalendarOffsetMs - int64_t(HeldUs() / 1000);
    const CalendarTime host = host_.LocalTime();
    return shift == 0 ? host : CalendarFromMs(CalendarMs(host) + shift);
}

void GuestClock::FollowInstructions(std::function<uint64_t()> executed) {
    if (executed_) return;
    executed_ = std::move(executed);
    state_ = GuestClockState{};
}

void GuestClock::Pause() {
    if (paused_) return;
    pausedAtUs_ = host_.NowUs();
    paused_ = true;
}

void GuestClock::Resume() {
    if (!paused_) return;
    // The finished pause moves into the total, so HeldUs carries on from the same value and guest
    // time does not jump.
    state_.PausedUs += host_.NowUs() - pausedAtUs_;
    paused_ = false;
}

void GuestClock::SetLocalTime(const CalendarTime& time) {
    // The present reading already includes pauses and earlier settings, so only the difference is
    // added: reading 10:00 and setting 12:30 adds 9000000 ms.
    state_.CalendarOffsetMs += CalendarMs(time) - CalendarMs(LocalTime());
}

} // namespace vemlo
