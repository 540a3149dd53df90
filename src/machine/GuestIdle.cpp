/*
 * Counts idle calls in two separate streaks and turns one that completes quickly enough into a
 * single sleep request, which GuestWaiting reports once and clears. WatchInterrupt feeds both
 * streaks from the guest's software interrupts, and EmptyKeyPoll links them: it is an idle call
 * itself and marks the open DOS poll as having found nothing. A ROM probe is the other source of
 * waiting. armed_ caches whether either source is set, so code that changes one must end in Rearm.
 */
#include "machine/GuestIdle.h"

namespace vemlo {

void GuestIdle::IdleCall(uint64_t executed) {
    if (streak_ == 0) streakStart_ = executed;
    if (++streak_ < IDLE_CALL_STREAK) return;
    // Cleared before the span test, so a streak that took too long starts over as well. 64 calls
    // 110 instructions apart span 63 * 110 = 6930 and pass; 300 apart they span 18900 and do not.
    streak_ = 0;
    if (executed - streakStart_ > IDLE_STREAK_SPAN) return;
    RequestSleep();
}

void GuestIdle::EmptyKeyPoll(uint64_t executed) {
    IdleCall(executed);
    if (!dosPollOpen_) return;
    dosPollFoundNothing_ = true;
    lastKeyPoll_ = executed;
}

void GuestIdle::DosKeyPoll(uint64_t executed) {
    // The previous call is over: it counts if a key poll inside found nothing.
    if (dosPollOpen_ && dosPollFoundNothing_) {
        // ScreenChanged clears only the streak, so the old sum is dropped here, when a new streak
        // begins.
        if (dosStreak_ == 0) dosCounted_ = 0;
        dosCounted_ += executed - lastKeyPoll_;
        if (++dosStreak_ == IDLE_CALL_STREAK) {
            dosStreak_ = 0;
            if (dosCounted_ <= IDLE_DOS_POLL_SPAN) RequestSleep();
        }
    } else {
        dosStreak_ = 0;
    }
    dosPollOpen_ = true;
    dosPollFoundNothing_ = false;
}

void GuestIdle::RequestSleep() {
    sleepRequested_ = true;
    Rearm();
}

void GuestIdle::ArmRomWait(RomWaitProbe probe) {
    romWait_ = probe;
    Rearm();
}

bool GuestIdle::GuestWaiting(const CpuState& cpu) {
    if (sleepRequested_) {
        sleepRequested_ = false;
        Rearm();
        return true;
    }
    if (!romWait_.Look) return false;
    switch (romWait_.Look(romWait_.Context, cpu)) {
    case RomWait::Waiting:
        return true;
    // The probe stays set, so later checks ask it again.
    case RomWait::Away:
        return false;
    case RomWait::Over:
        break;
    }
    romWait_ = {};
    Rearm();
    return false;
}

void GuestIdle::Reset() {
    streakStart_ = 0;
    streak_ = 0;
    dosStreak_ = 0;
    dosCounted_ = 0;
    dosPollOpen_ = dosPollFoundNothing_ = false;
    lastKeyPoll_ = 0;
    sleepRequested_ = false;
    romWait_ = {};
    Rearm();
}

namespace {

// The INT 21h calls that ask DOS for a key without waiting for one.
bool IsDosKeyPoll(CpuState& cpu) {
    constexpr uint8_t INPUT_STATUS = 0x0B;
    constexpr uint8_t DIRECT_CONSOLE = 0x06; // with DL = FFh: input, not output
    constexpr uint16_t HANDLE_INPUT_STATUS = 0x4406;
    return cpu.AH() == INPUT_STATUS || (cpu.AH() == DIRECT_CONSOLE && cpu.DL() == 0xFF) ||
           cpu.AX == HANDLE_INPUT_STATUS;
}

} // namespace

bool GuestIdle::WatchInterrupt(CpuState& cpu, uint8_t vector, uint64_t executed) {
    if (vector == DOS_VECTOR) {
        if (IsDosKeyPoll(cpu)) DosKeyPoll(executed);
        return false;
    }
    if (vector != DOS_IDLE_VECTOR && vector != MULTIPLEX_VECTOR) return false;
    if (vector == MULTIPLEX_VECTOR && cpu.AX != RELEASE_TIME_SLICE) return false;
    IdleCall(executed);
    if (vector == DOS_IDLE_VECTOR) return false;
    cpu.AL() = 0;
    return true;
}

} // namespace vemlo
