#include "machine/RunLoop.h"

#include "cpu/CycleCount.h"
#include "host/Clock.h"
#include "machine/EmulationThread.h"
#include "machine/HostTimeHold.h"
#include "machine/Machine.h"
#include "machine/SpeedLimit.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vemlo {

namespace {

// Instructions between two checks while nothing is pending.
constexpr uint32_t CHECK_INTERVAL = 16;
constexpr uint32_t MIN_IDLE_BATCH_MS = 1;
constexpr uint32_t MAX_IDLE_BATCH_MS = 1000;
// What the loop does between translated blocks may store into guest memory
// (an interrupt's pushes, the services, the timer's BIOS data).
void NoteOutsideWork(Machine& machine) {
    if (machine.Run.Translator) machine.Run.Translator->NoteOutsideWork();
}

// While a display tick is brought forward, the clock is read every this many
// instructions rather than at every check.
constexpr uint32_t ECHO_CHECK_SPACING = 4096;

// While the speaker sounds, the loop renders it about every
// RENDER_INTERVAL_US of guest time. It looks at the clock only every so many
// instructions, a spacing it adapts to how fast the guest runs: doubled while
// the renders come too close together, halved when they fall far behind.
struct SoundPace {
    static constexpr uint64_t MIN_SPACING = 256;
    static constexpr uint64_t MAX_SPACING = uint64_t(1) << 22;
    uint64_t spacing = 4096;
    uint64_t nextAt = 0;
    uint64_t lastUs = 0;
};

void RenderSound(Machine& machine, SoundPace& pace) {
    // Host time measures how fast the guest runs, except where the host's
    // speed must not shape the guest's run.
    const uint64_t now =
        machine.Time.Deterministic() ? machine.Time.NowUs() : machine.HostClock.NowUs();
    const uint64_t since = now - pace.lastUs;
    if (since < RENDER_INTERVAL_US / 2)
        pace.spacing = std::min(pace.spacing * 2, SoundPace::MAX_SPACING);
    else if (since > RENDER_INTERVAL_US * 2)
        pace.spacing = std::max(pace.spacing / 2, SoundPace::MIN_SPACING);
    pace.lastUs = now;
    pace.nextAt = machine.InstructionsExecuted() + pace.spacing;
    machine.Speaker.Render();
}

// A batch's instructions go to the retired total and the count starts again.
void RetireBatch(Machine& machine) {
    if (machine.Run.Translator) machine.Run.Translator->CountRestarts(machine.Cpu);
    machine.Run.InstructionsRetired += machine.Cpu.InstructionCount;
    machine.Cpu.InstructionCount = 0;
}

void DeliverInterrupt(Machine& machine) {
    NoteOutsideWork(machine);
    int vector = machine.Pic.Choose();
    if (vector < 0) return;
    EnterInterrupt(machine.Cpu, uint8_t(vector));
    if (machine.Run.ActiveTiming) machine.Run.Cycles += machine.Run.ActiveTiming->InterruptClocks;
}

// Requests that one more service pass cannot settle: a refresh with no
// callback to take it stays pending without needing the loop.
uint16_t WorkNeedingPasses(Machine& machine) {
    uint16_t work = machine.PendingWork();
    if (!machine.Run.Refresh) work &= uint16_t(~PENDING_REFRESH);
    return work;
}

// The batch time of an idle stretch: the batch time target, kept within
// limits so that a target of 0 does not spin and a huge one does not starve
// the timer.
uint32_t IdleBatchTime(const RunState& run) {
    return std::clamp(run.BatchTimeTarget.load(std::memory_order_relaxed), MIN_IDLE_BATCH_MS,
                      MAX_IDLE_BATCH_MS);
}

// An unmasked request that the guest will take as soon as its IF allows.
bool RequestWaiting(Machine& machine) {
    return (machine.Pic.Irr() & ~machine.Pic.Imr()) != 0;
}

// Requests that count service passes down: a guest held back by the speed
// limit still waits with them pending, and takes its passes afterwards.
constexpr uint16_t PASS_COUNTDOWNS = PENDING_DEFERRED_IRQ | PENDING_SERIAL_POLL;

// Waits up to `wait` for a request from another thread or a raised interrupt,
// adding the time waited to total; work pending that `unheeded` does not name
// ends it at once. A guest that is only waiting (rather than halted) also
// does not wait while a request it will take is already there.
void WaitForWake(Machine& machine, std::chrono::microseconds wait, bool requestEnds,
                 uint64_t& total, uint16_t unheeded = 0) {
    RunState& run = machine.Run;
    uint32_t generation = run.WakeCount.load();
    run.Idling.store(true);
    if (wait.count() > 0 && (WorkNeedingPasses(machine) & ~unheeded) == 0 &&
        !(requestEnds && RequestWaiting(machine))) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(run.IdleMutex);
        run.IdleWake.wait_for(
            lock, wait, [&] { return run.WakeCount.load() != generation || !run.Running.load(); });
        total += uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count());
    }
    run.Idling.store(false);
}

// A deterministic guest ahead of host time waits while the hold asks it to.
// Calls from other threads are served meanwhile (they read the machine at
// this point as well as at any other), so that a caller neither waits out the
// lead nor cuts the wait short; other work ends the wait, for its check.
void HoldGuestTime(Machine& machine, HostTimeHold& hold) {
    RunState& run = machine.Run;
    if (!run.HoldToHostTime.load(std::memory_order_relaxed) || !machine.Time.Deterministic()) {
        hold.Reset();
        return;
    }
    for (;;) {
        const uint64_t wait = hold.WaitUs(machine.Time.NowUs(), machine.HostClock.NowUs());
        if (wait == 0 || !run.Running.load(std::memory_order_relaxed)) return;
        if (machine.PendingWork() & PENDING_CALL) machine.ServeCall();
        if ((WorkNeedingPasses(machine) & ~PASS_COUNTDOWNS) != 0) return;
        WaitForWake(machine, std::chrono::microseconds(wait), false, run.PacedMicroseconds,
                    PASS_COUNTDOWNS);
    }
}

// The time left until the next batch end of an idle stretch, or until a
// display tick brought forward, whichever comes first.
uint32_t IdleWaitMs(const RunState& run, uint32_t now, uint32_t previousBatchEnd) {
    const uint32_t elapsed = now - previousBatchEnd;
    const uint32_t target = IdleBatchTime(run);
    uint32_t wait = elapsed < target ? target - elapsed : 0;
    if (run.EchoDue) {
        const int32_t echo = int32_t(run.EchoDueMs - now);
        wait = std::min(wait, echo > 0 ? uint32_t(echo) : 0u);
    }
    return wait;
}

// The echo of input is on screen: the display tick comes now, and the normal
// interval counts from it.
void BringRefreshForward(Machine& machine, uint32_t now) {
    RunState& run = machine.Run;
    if (!run.EchoDue || int32_t(now - run.EchoDueMs) < 0) return;
    run.EchoDue = false;
    run.EchoWatch = false;
    run.LastRefreshTime = now;
    machine.SetPendingWork(PENDING_REFRESH);
}

// What the speed limit counts beyond the instructions: each repetition of a
// repeated string instruction as one more, or under a preset's processor its
// clocks in place of the instructions. Only differences are used, so the
// modular subtraction is sound.
uint64_t ExtraWork(const Machine& machine) {
    return machine.Run.ActiveTiming ? machine.Run.Cycles - machine.InstructionsExecuted()
                                    : machine.Cpu.Repetitions;
}
uint64_t PacedWork(const Machine& machine) {
    return machine.InstructionsExecuted() + ExtraWork(machine);
}
uint64_t BatchWork(const Machine& machine) {
    return machine.Cpu.InstructionCount + (ExtraWork(machine) - machine.Run.BatchExtraWork);
}

// At a batch end: a changed limit takes effect, and a paced guest still ends
// its batches at about the batch time target, so the timer stays smooth.
void FollowSpeedLimit(Machine& machine, SpeedPacer& pacer, uint32_t now) {
    RunState& run = machine.Run;
    // Guest time that follows the instructions has no host time to pace against.
    const bool hostPaced = !machine.Time.Deterministic();
    const CpuTiming* timing = hostPaced ? run.SpeedTiming.load(std::memory_order_relaxed) : nullptr;
    const uint32_t kips = timing      ? timing->ClockKhz
                          : hostPaced ? run.SpeedLimitKips.load(std::memory_order_relaxed)
                                      : 0;
    if (timing != run.ActiveTiming) {
        run.ActiveTiming = timing;
        run.BatchExtraWork = ExtraWork(machine);
        pacer.Start(kips, now, PacedWork(machine));
    }
    if (kips != pacer.Kips()) pacer.Start(kips, now, PacedWork(machine));
    if (!pacer.Active()) return;
    const uint64_t paced = uint64_t(kips) * run.BatchTimeTarget.load(std::memory_order_relaxed);
    if (paced < run.BatchSize) run.BatchSize = std::max(BATCH_SIZE_STEP, uint32_t(paced));
}

// The InstructionCount up to which none of the loop's count-driven checks
// falls due: the batch end, the instruction limit, the pacer's next point,
// the echo check and, while the speaker sounds, its next render. While the idle record is armed
// every block end is a check, since its probe looks at where the guest is.
uint32_t QuietLimit(const Machine& machine, const SpeedPacer& pacer, uint64_t nextEchoCheck,
                    const SoundPace& sound) {
    const RunState& run = machine.Run;
    if (machine.Idle.Armed()) return machine.Cpu.InstructionCount;
    const uint64_t extra = ExtraWork(machine) - run.BatchExtraWork;
    uint64_t limit = run.BatchSize > extra ? run.BatchSize - extra : 0;
    const auto until = [&](uint64_t executed) {
        const uint64_t retired = run.InstructionsRetired;
        limit = std::min(limit, executed > retired ? executed - retired : 0);
    };
    if (run.InstructionLimit != 0) until(run.InstructionLimit);
    if (pacer.Active()) {
        const uint64_t all = ExtraWork(machine);
        until(pacer.NextAt() > all ? pacer.NextAt() - all : 0);
    }
    if (run.EchoDue) until(nextEchoCheck);
    if (machine.Speaker.Sounding()) until(sound.nextAt);
    return uint32_t(limit);
}

// Translated blocks until the loop has something to do. Every request from
// another thread advances WakeCount and then ends a quiet run; one that came
// after wakeBefore (read before the checks that ran last) may have done so
// before this run's limit was set, so the run then ends after one block.
// Under a preset's processor the blocks are counted in its clocks, and the
// work left before the next check is clocks.
void RunQuietly(Machine& machine, const SpeedPacer& pacer, uint64_t nextEchoCheck,
                const SoundPace& sound, uint32_t wakeBefore) {
    CpuState& cpu = machine.Cpu;
    RunState& run = machine.Run;
    const uint32_t limit = QuietLimit(machine, pacer, nextEchoCheck, sound);
    cpu.QuietLimit.store(limit);
    if (run.WakeCount.load() != wakeBefore) EndQuietRun(cpu);
    // Here, so that a translator made anew (a state loaded) counts at once.
    CodeTranslator& translator = *run.Translator;
    translator.SetTiming(run.ActiveTiming);
    if (run.ActiveTiming)
        run.Cycles += translator.RunTimed(
            cpu, limit > cpu.InstructionCount ? limit - cpu.InstructionCount : 0);
    else
        translator.Run(cpu);
}

// A deterministic run: the instructions up to the loop's next check, which
// falls where only the guest decides: at the first instruction boundary at or
// past the count-driven checks' limit, or right after an instruction that
// ended the quiet run (a call out of the core, a HLT, interrupts enabled),
// whichever comes first. Translated blocks end at such instructions too
// (CpuState::ExactChecks), so the tier runs whole blocks to within one block
// of the limit and the interpreter the rest, and the check falls on the same
// instruction as under the interpreter alone. Work pending is looked at after
// each instruction, as when stepping.
void RunToCheck(Machine& machine, const SpeedPacer& pacer, uint64_t nextEchoCheck,
                const SoundPace& sound) {
    CpuState& cpu = machine.Cpu;
    if (machine.PendingWork() != 0 || machine.Idle.Armed()) {
        Step(cpu);
        ++cpu.InstructionCount;
        return;
    }
    const uint32_t limit =
        std::max(QuietLimit(machine, pacer, nextEchoCheck, sound), cpu.InstructionCount + 1);
    if (machine.Run.Translator && limit - cpu.InstructionCount >= 2 * MAX_BLOCK_INSTRUCTIONS) {
        cpu.QuietLimit.store(limit - MAX_BLOCK_INSTRUCTIONS, std::memory_order_relaxed);
        machine.Run.Translator->Run(cpu);
        if (cpu.QuietLimit.load(std::memory_order_relaxed) == 0) return;
    }
    cpu.QuietLimit.store(limit, std::memory_order_relaxed);
    RunUntil(cpu, limit);
}

} // namespace

// Nothing here stores into guest memory: the timer and the serial lines
// only raise requests, which the loop delivers (and reports) itself.
void HardwareTick(Machine& machine, uint32_t now) {
    RunState& run = machine.Run;
    run.InstructionsAtBatchEnd.store(run.InstructionsRetired, std::memory_order_relaxed);
    if (!run.RefreshTimeSet) {
        run.LastRefreshTime = now;
        run.RefreshTimeSet = true;
    }
    MachineLockGuard guard(machine.Lock);
    run.LastTickTime.store(now, std::memory_order_relaxed);
    machine.Timer.UpdateTimer();
    machine.Components.UpdateSerialPorts(machine, now);
    if (now - run.LastRefreshTime >= run.RefreshInterval.load(std::memory_order_relaxed)) {
        machine.SetPendingWork(PENDING_REFRESH);
        run.LastRefreshTime = now;
    }
}

void ServicePendingWork(Machine& machine) {
    NoteOutsideWork(machine);
    RunState& run = machine.Run;
    if (machine.PendingWork() & PENDING_SUSPEND_WAIT) {
        machine.ClearPendingWork(PENDING_SUSPEND_WAIT);
        run.Parked.store(true);
        machine.Time.Pause();
        machine.Thread->RunEvent.Wait();
        machine.Time.Resume();
        run.Parked.store(false);
    }
    {
        MachineLockGuard guard(machine.Lock);
        uint16_t work = machine.PendingWork();
        if ((work & PENDING_REFRESH) && run.Refresh) {
            run.Refresh.Run(run.Refresh.Context, 0);
            machine.ClearPendingWork(PENDING_REFRESH);
            machine.Components.DisplayRefreshed(machine);
        }
        if (work & PENDING_REPROTECT_WRAP) {
            machine.ClearPendingWork(PENDING_REPROTECT_WRAP);
            machine.Memory.RefreshWrapMirror();
        }
        if (work & PENDING_DEFERRED_IRQ) {
            if (run.DeferredIrqCountdown > 0) {
                --run.DeferredIrqCountdown;
            } else {
                for (int irq = 0; irq < 8; ++irq) {
                    if (run.DeferredIrqs & (1u << irq)) machine.Pic.RaiseIrq(irq);
                }
                run.DeferredIrqs = 0;
                machine.ClearPendingWork(PENDING_DEFERRED_IRQ);
                run.DeferredIrqCountdown = 0;
            }
        }
        if (work & PENDING_SERIAL_POLL) {
            if (run.SerialPollCountdown != 0) {
                --run.SerialPollCountdown;
            } else {
                // Cleared first: the update may ask for the next one.
                machine.ClearPendingWork(PENDING_SERIAL_POLL);
                machine.Components.UpdateSerialPorts(machine, machine.NowMs());
            }
        }
    }
    uint16_t work = machine.PendingWork();
    if (work & PENDING_CALL) machine.ServeCall();
    if (work & PENDING_SLEEP) {
        machine.ClearPendingWork(PENDING_SLEEP);
        machine.Time.Pause();
        std::this_thread::sleep_for(std::chrono::milliseconds(run.SleepRequestMs.load()));
        machine.Time.Resume();
        run.SleepRequestMs.store(0);
    }
    if (work & PENDING_CLOSE) {
        machine.ClearPendingWork(PENDING_CLOSE);
        machine.RequestClose();
    }
    if (work & PENDING_RESTART) {
        machine.ClearPendingWork(PENDING_RESTART);
        machine.RequestRestart();
    }
    if (work & PENDING_ZOOM) {
        machine.ClearPendingWork(PENDING_ZOOM);
        machine.Components.CycleZoom(machine);
    }
}

void RunLoop(Machine& machine) {
    RunState& run = machine.Run;
    CpuState& cpu = machine.Cpu;
    run.BatchSize = INITIAL_BATCH_SIZE;
    run.Running.store(true);
    if (run.StopRequested.load()) run.Running.store(false);
    cpu.InstructionCount = 0;
    run.ExecutedAtCheck = run.InstructionsRetired;
    uint32_t lastCheck = 0;
    uint32_t previousBatchEnd = 0;
    SpeedPacer pacer;
    HostTimeHold hold;
    run.ActiveTiming = nullptr;
    FollowSpeedLimit(machine, pacer, machine.NowMs());
    run.BatchExtraWork = ExtraWork(machine);
    uint64_t nextEchoCheck = 0;
    SoundPace sound;
    uint32_t wakeBefore = run.WakeCount.load();

    while (run.Running.load(std::memory_order_relaxed)) {
        bool blockEnd = false;
        if (run.ActiveTiming) {
            // Paced by a processor's clocks: translated blocks counted in
            // them while nothing is pending (see below), else one instruction
            // at a time, each counted by its timing table.
            if (run.Translator && run.PendingWork.load(std::memory_order_relaxed) == 0) {
                RunQuietly(machine, pacer, nextEchoCheck, sound, wakeBefore);
                blockEnd = true;
            } else {
                run.Cycles += TimedStep(cpu, *run.ActiveTiming);
                ++cpu.InstructionCount;
            }
        } else if (cpu.ExactChecks) {
            RunToCheck(machine, pacer, nextEchoCheck, sound);
            blockEnd = true;
        } else if (run.PendingWork.load(std::memory_order_relaxed) == 0) {
            // Nothing pending: the instructions up to the next check run as one
            // chain, each handler dispatching the next, after which the check
            // follows at once; work that arises on the way waits for that
            // check, as work from other threads always does. Or translated
            // blocks run until a block end at which a check has something to
            // do (a quiet run, see CodeTranslator::Run).
            if (run.Translator) {
                RunQuietly(machine, pacer, nextEchoCheck, sound, wakeBefore);
                blockEnd = true;
            } else {
                Run(cpu, CHECK_INTERVAL);
            }
        } else {
            Step(cpu);
            ++cpu.InstructionCount;
        }
        if (!blockEnd && cpu.InstructionCount - lastCheck < CHECK_INTERVAL &&
            run.PendingWork.load(std::memory_order_relaxed) == 0)
            continue;

        // Older is safe too: after stepping, the quiet run may end sooner.
        if (blockEnd) wakeBefore = run.WakeCount.load();
        run.ExecutedAtCheck = machine.InstructionsExecuted();
        if (run.PendingWork.load(std::memory_order_relaxed) != 0) ServicePendingWork(machine);
        if (BatchWork(machine) >= run.BatchSize) {
            RetireBatch(machine);
            run.BatchExtraWork = ExtraWork(machine);
            uint32_t now = machine.NowMs();
            if (now - previousBatchEnd <= run.BatchTimeTarget.load(std::memory_order_relaxed))
                run.BatchSize += BATCH_SIZE_STEP;
            else if (run.BatchSize > BATCH_SIZE_STEP)
                run.BatchSize -= BATCH_SIZE_STEP;
            previousBatchEnd = now;
            HardwareTick(machine, now);
            FollowSpeedLimit(machine, pacer, now);
            HoldGuestTime(machine, hold);
        }
        if (cpu.IF && machine.Pic.HasRequest()) DeliverInterrupt(machine);
        lastCheck = cpu.InstructionCount;
        if (run.InstructionLimit != 0 &&
            run.InstructionsRetired + cpu.InstructionCount >= run.InstructionLimit) {
            run.LimitReached.store(true);
            run.Running.store(false);
        }
        if (pacer.Active() && PacedWork(machine) >= pacer.NextAt()) {
            const uint32_t wait = pacer.Pace(machine.NowMs(), PacedWork(machine));
            // Work that came up since the service above (the batch end's
            // refresh) is served first, so that it does not cut the wait short.
            if (wait != 0 && machine.PendingWork() != 0) ServicePendingWork(machine);
            WaitForWake(machine, std::chrono::milliseconds(wait), false, run.PacedMicroseconds,
                        PASS_COUNTDOWNS);
        }
        if (run.EchoDue && machine.InstructionsExecuted() >= nextEchoCheck) {
            nextEchoCheck = machine.InstructionsExecuted() + ECHO_CHECK_SPACING;
            BringRefreshForward(machine, machine.NowMs());
        }
        if (machine.Speaker.Sounding() && machine.InstructionsExecuted() >= sound.nextAt)
            RenderSound(machine, sound);

        const bool halted = cpu.Halted != 0;
        if ((halted || (machine.Idle.Armed() && machine.Idle.GuestWaiting(cpu))) &&
            run.Running.load(std::memory_order_relaxed)) {
            NoteOutsideWork(machine);
            // The guest only waits for an interrupt: instead of executing its
            // HLT or wait loop over and over, wait for the next batch end, the
            // timer's next IRQ 0, a request from another thread, or a raised
            // interrupt, or the speaker's next render while it sounds. Guest
            // time is host time, so nothing is lost.
            const uint64_t untilBatchEnd =
                uint64_t(IdleWaitMs(run, machine.NowMs(), previousBatchEnd)) * 1000;
            const uint64_t untilLine = machine.Components.UsUntilSerialLineFree(machine);
            uint64_t wait = std::min(
                {untilBatchEnd, machine.Timer.UsUntilNextIrq0(), machine.Speaker.UsUntilRender()});
            if (untilLine > 0) wait = std::min(wait, untilLine);
            // The serial poll is no reason not to wait for the line: its
            // update has nothing to do before the wait ends. Guest time that
            // follows the instructions jumps to the wait's end instead (at
            // least a step, so that a halted guest gets on).
            if (machine.Time.Deterministic()) {
                machine.Time.Skip(std::max<uint64_t>(wait, 1));
                HoldGuestTime(machine, hold);
            } else {
                WaitForWake(machine, std::chrono::microseconds(wait), !halted, run.IdleMicroseconds,
                            untilLine > 0 ? PENDING_SERIAL_POLL : 0);
            }
            if (machine.Speaker.Sounding()) RenderSound(machine, sound);
            uint32_t now = machine.NowMs();
            if (now - previousBatchEnd >= IdleBatchTime(run)) {
                // The idle stretch ends a batch of its own; it says nothing
                // about instruction speed, so BatchSize stays as it is.
                RetireBatch(machine);
                run.BatchExtraWork = ExtraWork(machine);
                lastCheck = 0;
                previousBatchEnd = now;
                HardwareTick(machine, now);
            } else {
                machine.Timer.UpdateTimer(); // woken for the timer's period end
            }
            BringRefreshForward(machine, now);
            if (cpu.IF && machine.Pic.HasRequest()) DeliverInterrupt(machine);
        }
    }
    run.InstructionsRetired += cpu.InstructionCount;
}

} // namespace vemlo
