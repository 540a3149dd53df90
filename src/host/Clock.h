// Time as the machine sees it: a millisecond counter for intervals and the
// local calendar time for the guest clock. Code that needs time takes a Clock
// so tests can drive time by hand.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vemlo {

struct CalendarTime {
    int year = 1980;   // four digits
    int month = 1;     // 1..12
    int day = 1;       // 1..31
    int dayOfWeek = 2; // 0 = Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    friend bool operator==(const CalendarTime&, const CalendarTime&) = default;
};

class Clock {
  public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start, never going back, wrapping at 2^32.
    virtual uint32_t NowMs() const = 0;
    // Microseconds on the same time line as NowMs, never wrapping: for
    // counting that must not lose the part of a millisecond.
    virtual uint64_t NowUs() const = 0;
    virtual CalendarTime LocalTime() const = 0;
};

// The host's monotonic clock and its local time zone.
class SystemClock final : public Clock {
  public:
    uint32_t NowMs() const override;
    uint64_t NowUs() const override;
    CalendarTime LocalTime() const override;
};

// Time that moves only when told to. Safe to read from one thread while
// another sets it.
class ManualClock final : public Clock {
  public:
    uint32_t NowMs() const override { return uint32_t(nowUs_.load() / 1000); }
    uint64_t NowUs() const override { return nowUs_.load(); }
    CalendarTime LocalTime() const override;

    void SetNowMs(uint32_t ms) { nowUs_.store(uint64_t(ms) * 1000); }
    void SetNowUs(uint64_t us) { nowUs_.store(us); }
    // NowMs wraps like the real counter. The calendar time is set on its own.
    void AdvanceMs(uint32_t ms) { nowUs_.fetch_add(uint64_t(ms) * 1000); }
    void SetLocalTime(const CalendarTime& time);

  private:
    std::atomic<uint64_t> nowUs_{0};
    mutable std::mutex calendarLock_;
    CalendarTime calendar_;
};

} // namespace vemlo
