#include "machine/GuestIdle.h"

#include "machine/Machine.h"

namespace vemlo {

void GuestIdle::IdleCall(uint64_t executed) {
    if (streak_ == 0) streakStart_ = executed;
    if (++streak_ < IDLE_CALL_STREAK) return;
    streak_ = 0;
    if (executed - streakStart_ > IDLE_STREAK_SPAN) return;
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
        if (getenv("IDLEDBG")) fprintf(stderr, "romwait\n");
        return true;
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
    sleepRequested_ = false;
    romWait_ = {};
    Rearm();
}

bool WatchIdleInterrupts(void* context, CpuState& cpu, uint8_t vector) {
    if (vector != DOS_IDLE_VECTOR && vector != MULTIPLEX_VECTOR) return false;
    if (vector == MULTIPLEX_VECTOR && cpu.AX != RELEASE_TIME_SLICE) return false;
    Machine& machine = *static_cast<Machine*>(context);
    machine.Idle.IdleCall(machine.InstructionsExecuted());
    if (vector == DOS_IDLE_VECTOR) return false;
    cpu.AL() = 0;
    return true;
}

} // namespace vemlo
