// Time that moves only when a test says so. Safe to read from one thread
// while another sets it.
#pragma once

#include "host/Clock.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vemlo {

class ManualClock final : public Clock {
  public:
    uint32_t NowMs() const override { return nowMs_.load(); }
    CalendarTime LocalTime() const override {
        std::lock_guard guard(calendarLock_);
        return calendar_;
    }

    void SetNowMs(uint32_t ms) { nowMs_.store(ms); }
    // Wraps like the real counter. The calendar time is set on its own.
    void AdvanceMs(uint32_t ms) { nowMs_.fetch_add(ms); }
    void SetLocalTime(const CalendarTime& time) {
        std::lock_guard guard(calendarLock_);
        calendar_ = time;
    }

  private:
    std::atomic<uint32_t> nowMs_{0};
    mutable std::mutex calendarLock_;
    CalendarTime calendar_;
};

} // namespace vemlo
