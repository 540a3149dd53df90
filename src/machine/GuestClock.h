// Time as the guest sees it. It runs at the host clock's rate, with two
// departures: it stands still while the machine is paused (parked in a
// suspension, or asleep after a resume), so that the timer owes no periods
// for a pause and the guest's time of day lags the host's by its pauses;
// and the guest may set its own date and time, which moves only the guest's
// calendar, never the host's. The offset lasts as long as the machine
// object: a restart keeps it, as a PC keeps its clock across a reset.
//
// In deterministic mode it follows the guest's instruction count instead of
// the host clock, at INSTRUCTIONS_PER_SECOND: a pause then stops nothing (no
// instruction runs), a wait for an interrupt jumps over the time it waits
// (Skip), and the calendar starts at DETERMINISTIC_START rather than the
// host's date, so that nothing of the host's time reaches the guest.
//
// The emulation thread reads and pauses it; other threads may read it only
// while no emulation thread runs.
#pragma once

#include "host/Clock.h"

#include <cstdint>
#include <functional>

namespace vemlo {

// Everything the clock keeps apart from the host clock, as a plain record
// (for a saved machine state).
struct GuestClockState {
    // The guest's calendar minus the host's, pauses aside.
    int64_t CalendarOffsetMs = 0;
    // Host time spent paused, ended pauses only.
    uint64_t PausedUs = 0;
    // Deterministic mode: guest time jumped over by waits for an interrupt.
    uint64_t SkippedUs = 0;
};

// The rate of guest time in deterministic mode: one guest microsecond per
// instruction, about what a processor of the PC/XT class with a fast
// memory would manage, and a count a person can read as time.
inline constexpr uint64_t INSTRUCTIONS_PER_SECOND = 1000000;
// The guest's calendar as a deterministic run starts: 1 January 2000, 00:00.
inline constexpr CalendarTime DETERMINISTIC_START{2000, 1, 1, 6, 0, 0, 0, 0};

class GuestClock final : public Clock {
  public:
    explicit GuestClock(const Clock& host) : host_(host) {}

    uint32_t NowMs() const override { return uint32_t(NowUs() / 1000); }
    uint64_t NowUs() const override {
        return executed_ ? state_.SkippedUs + executed_() * 1000000 / INSTRUCTIONS_PER_SECOND
                         : host_.NowUs() - HeldUs();
    }
    CalendarTime LocalTime() const override;

    // Deterministic mode from now on, counting the instructions executed
    // reports (a count that never goes back); for good: a machine that
    // reproduces its runs does not return to host time.
    void FollowInstructions(std::function<uint64_t()> executed);
    bool Deterministic() const { return bool(executed_); }
    // Deterministic mode: the guest waits for an interrupt, and its time goes
    // on by us at once.
    void Skip(uint64_t us) { state_.SkippedUs += us; }

    // Guest time stands still from Pause to Resume; a second Pause before
    // the Resume changes nothing.
    void Pause();
    void Resume();
    bool IsPaused() const { return paused_; }

    // The guest set its clock: LocalTime reads time from now on.
    void SetLocalTime(const CalendarTime& time);

    GuestClockState State() const { return state_; }
    // A saved machine's calendar offset and deterministic skips; its pauses
    // were the host's of then.
    void Restore(int64_t calendarOffsetMs, uint64_t skippedUs) {
        state_.CalendarOffsetMs = calendarOffsetMs;
        state_.SkippedUs = skippedUs;
    }

  private:
    // Host microseconds the guest has not seen, the pause in progress included.
    uint64_t HeldUs() const {
        return state_.PausedUs + (paused_ ? host_.NowUs() - pausedAtUs_ : 0);
    }

    const Clock& host_;
    std::function<uint64_t()> executed_;
    GuestClockState state_;
    bool paused_ = false;
    uint64_t pausedAtUs_ = 0;
};

// A calendar time as milliseconds since 1 January 1970 and back (the day of
// the week computed), for moving a calendar by a time difference.
int64_t CalendarMs(const CalendarTime& time);
CalendarTime CalendarFromMs(int64_t ms);

} // namespace vemlo
