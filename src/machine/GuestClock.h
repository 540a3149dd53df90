// Time as the guest sees it. It runs at the host clock's rate, with two
// departures: it stands still while the machine is paused (parked in a
// suspension, or asleep after a resume), so that the timer owes no periods
// for a pause and the guest's time of day lags the host's by its pauses;
// and the guest may set its own date and time, which moves only the guest's
// calendar, never the host's. The offset lasts as long as the machine
// object: a restart keeps it, as a PC keeps its clock across a reset.
//
// The emulation thread reads and pauses it; other threads may read it only
// while no emulation thread runs.
#pragma once

#include "host/Clock.h"

#include <cstdint>

namespace vemlo {

// Everything the clock keeps apart from the host clock, as a plain record
// (for a saved machine state).
struct GuestClockState {
    // The guest's calendar minus the host's, pauses aside.
    int64_t CalendarOffsetMs = 0;
    // Host time spent paused, ended pauses only.
    uint64_t PausedUs = 0;
};

class GuestClock final : public Clock {
  public:
    explicit GuestClock(const Clock& host) : host_(host) {}

    uint32_t NowMs() const override { return uint32_t(NowUs() / 1000); }
    uint64_t NowUs() const override { return host_.NowUs() - HeldUs(); }
    CalendarTime LocalTime() const override;

    // Guest time stands still from Pause to Resume; a second Pause before
    // the Resume changes nothing.
    void Pause();
    void Resume();
    bool IsPaused() const { return paused_; }

    // The guest set its clock: LocalTime reads time from now on.
    void SetLocalTime(const CalendarTime& time);

    GuestClockState State() const { return state_; }
    // A saved machine's calendar offset; its pauses were the host's of then.
    void RestoreCalendarOffset(int64_t offsetMs) { state_.CalendarOffsetMs = offsetMs; }

  private:
    // Host microseconds the guest has not seen, the pause in progress included.
    uint64_t HeldUs() const {
        return state_.PausedUs + (paused_ ? host_.NowUs() - pausedAtUs_ : 0);
    }

    const Clock& host_;
    GuestClockState state_;
    bool paused_ = false;
    uint64_t pausedAtUs_ = 0;
};

// A calendar time as milliseconds since 1 January 1970 and back (the day of
// the week computed), for moving a calendar by a time difference.
int64_t CalendarMs(const CalendarTime& time);
CalendarTime CalendarFromMs(int64_t ms);

} // namespace vemlo
