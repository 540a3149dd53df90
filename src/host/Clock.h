// Time as the machine sees it: a millisecond counter for intervals and the
// local calendar time for the guest clock. Code that needs time takes a Clock
// so tests can drive time by hand (tests/host/ManualClock.h).
#pragma once

#include <cstdint>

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
    virtual CalendarTime LocalTime() const = 0;
};

// The host's monotonic clock and its local time zone.
class SystemClock final : public Clock {
  public:
    uint32_t NowMs() const override;
    CalendarTime LocalTime() const override;
};

} // namespace vemlo
