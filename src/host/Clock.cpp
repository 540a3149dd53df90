/*
 * Reads the host's clocks: intervals come from the steady clock, which a change of the wall time
 * does not disturb, and calendar time from the realtime clock.
 */
#include "host/Clock.h"

#include <chrono>
#include <ctime>

namespace vemlo {

uint32_t SystemClock::NowMs() const {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the count wraps after about 49.7 days.
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

CalendarTime SystemClock::LocalTime() const {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    CalendarTime out;
    out.year = local.tm_year + 1900;
    out.month = local.tm_mon + 1;
    out.day = local.tm_mday;
    out.dayOfWeek = local.tm_wday;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    // A leap second shows as the last second of its minute.
    out.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    out.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return out;
}

} // namespace vemlo
