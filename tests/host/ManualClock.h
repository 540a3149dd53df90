// Time that moves only when a test says so. Safe to read from one thread
// while another sets it.
#pragma once

#include "host/Clock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace vemlo::test {

// A calendar time to the second, with its real day of the week.
inline CalendarTime CalendarAt(int year, int month, int day, int hour, int minute, int second) {
    using namespace std::chrono;
    CalendarTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.dayOfWeek = int(weekday{sys_days{std::chrono::year{year} / month / day}}.c_encoding());
    return t;
}

class ManualClock final : public Clock {
  public:
    uint32_t NowMs() const override { return uint32_t(nowUs_.load() / 1000); }
    uint64_t NowUs() const override { return nowUs_.load(); }
    CalendarTime LocalTime() const override {
        std::lock_guard guard(calendarLock_);
        return calendar_;
    }

    void SetNowMs(uint32_t ms) { nowUs_.store(uint64_t(ms) * 1000); }
    void SetNowUs(uint64_t us) { nowUs_.store(us); }
    // NowMs wraps like the real counter. The calendar time is set on its own.
    void AdvanceMs(uint32_t ms) { nowUs_.fetch_add(uint64_t(ms) * 1000); }
    void SetLocalTime(const CalendarTime& time) {
        std::lock_guard guard(calendarLock_);
        calendar_ = time;
    }

  private:
    std::atomic<uint64_t> nowUs_{0};
    mutable std::mutex calendarLock_;
    CalendarTime calendar_;
};

} // namespace vemlo::test
