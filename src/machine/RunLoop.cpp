#include "machine/RunLoop.h"

#include "machine/EmulationThread.h"
#include "machine/Machine.h"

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

void DeliverInterrupt(Machine& machine) {
    NoteOutsideWork(machine);
    int vector = machine.Pic.Choose();
    if (vector >= 0) EnterInterrupt(machine.Cpu, uint8_t(vector));
}

// Requests that one more service pass cannot settle: a refresh with no
// callback to take it stays pending without needing the loop.
uint16_t WorkNeedingPasses(Machine& machine) {
    uint16_t work = machine.PendingWork();
    if (!machine.Run.Refresh) work &= uint16_t(~PENDING_REFRESH);
    return work;
}

// The batch time of a halted stretch: the batch time target, kept within
// limits so that a target of 0 does not spin and a huge one does not starve
// the timer.
uint32_t IdleBatchTime(const RunState& run) {
    return std::clamp(run.BatchTimeTarget.load(std::memory_order_relaxed), MIN_IDLE_BATCH_MS,
                      MAX_IDLE_BATCH_MS);
}

// A halted guest does nothing until an interrupt: instead of executing the
// HLT over and over, wait for the next batch end, a request from another
// thread, or a raised interrupt. Guest time is host time, so nothing is lost.
void WaitWhileHalted(Machine& machine, uint32_t previousBatchEnd) {
    RunState& run = machine.Run;
    uint32_t generation = run.WakeCount.load();
    run.Idling.store(true);
    uint32_t elapsed = machine.NowMs() - previousBatchEnd;
    uint32_t target = IdleBatchTime(run);
    if (elapsed < target && WorkNeedingPasses(machine) == 0) {
        std::unique_lock<std::mutex> lock(run.IdleMutex);
        run.IdleWake.wait_for(lock, std::chrono::milliseconds(target - elapsed), [&] {
            return run.WakeCount.load() != generation || !run.Running.load();
        });
    }
    run.Idling.store(false);
}

} // namespace

void HardwareTick(Machine& machine, uint32_t now) {
    NoteOutsideWork(machine);
    RunState& run = machine.Run;
    if (!run.RefreshTimeSet) {
        run.LastRefreshTime = now;
        run.RefreshTimeSet = true;
    }
    MachineLockGuard guard(machine.Lock);
    run.LastTickTime.store(now, std::memory_order_relaxed);
    machine.Timer.UpdateTimer(now);
    if (machine.Components.UpdateSerialPorts) machine.Components.UpdateSerialPorts(machine, now);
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
        machine.Thread->RunEvent.Wait();
    }
    {
        MachineLockGuard guard(machine.Lock);
        uint16_t work = machine.PendingWork();
        if ((work & PENDING_REFRESH) && run.Refresh) {
            run.Refresh.Run(run.Refresh.Context, 0);
            machine.ClearPendingWork(PENDING_REFRESH);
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
                if (machine.Components.UpdateSerialPorts)
                    machine.Components.UpdateSerialPorts(machine, machine.NowMs());
                machine.ClearPendingWork(PENDING_SERIAL_POLL);
            }
        }
    }
    uint16_t work = machine.PendingWork();
    if (work & PENDING_SLEEP) {
        machine.ClearPendingWork(PENDING_SLEEP);
        std::this_thread::sleep_for(std::chrono::milliseconds(run.SleepRequestMs.load()));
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
        if (machine.Components.CycleZoom) machine.Components.CycleZoom(machine);
    }
}

void RunLoop(Machine& machine) {
    RunState& run = machine.Run;
    CpuState& cpu = machine.Cpu;
    run.BatchSize = INITIAL_BATCH_SIZE;
    run.Running.store(true);
    if (run.StopRequested.load()) run.Running.store(false);
    cpu.InstructionCount = 0;
    uint32_t lastCheck = 0;
    uint32_t previousBatchEnd = 0;

    while (run.Running.load(std::memory_order_relaxed)) {
        bool blockEnd = false;
        if (run.PendingWork.load(std::memory_order_relaxed) == 0) {
            // Nothing pending: the instructions up to the next check run as one
            // chain, each handler dispatching the next, or as translated
            // blocks, after which the check follows at once. Work that arises
            // on the way waits for that check, as work from other threads
            // always does.
            if (run.Translator) {
                run.Translator->Run(cpu, CHECK_INTERVAL);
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

        if (run.PendingWork.load(std::memory_order_relaxed) != 0) ServicePendingWork(machine);
        if (cpu.InstructionCount >= run.BatchSize) {
            run.InstructionsRetired += cpu.InstructionCount;
            cpu.InstructionCount = 0;
            uint32_t now = machine.NowMs();
            if (now - previousBatchEnd <= run.BatchTimeTarget.load(std::memory_order_relaxed))
                run.BatchSize += BATCH_SIZE_STEP;
            else if (run.BatchSize > BATCH_SIZE_STEP)
                run.BatchSize -= BATCH_SIZE_STEP;
            previousBatchEnd = now;
            HardwareTick(machine, now);
        }
        if (cpu.IF && machine.Pic.HasRequest()) DeliverInterrupt(machine);
        lastCheck = cpu.InstructionCount;
        if (run.InstructionLimit != 0 &&
            run.InstructionsRetired + cpu.InstructionCount >= run.InstructionLimit) {
            run.LimitReached.store(true);
            run.Running.store(false);
        }

        if (cpu.Halted && run.Running.load(std::memory_order_relaxed)) {
            NoteOutsideWork(machine);
            WaitWhileHalted(machine, previousBatchEnd);
            uint32_t now = machine.NowMs();
            if (now - previousBatchEnd >= IdleBatchTime(run)) {
                // The halted stretch ends a batch of its own; it says nothing
                // about instruction speed, so BatchSize stays as it is.
                run.InstructionsRetired += cpu.InstructionCount;
                cpu.InstructionCount = 0;
                lastCheck = 0;
                previousBatchEnd = now;
                HardwareTick(machine, now);
            }
            if (cpu.IF && machine.Pic.HasRequest()) DeliverInterrupt(machine);
        }
    }
    run.InstructionsRetired += cpu.InstructionCount;
}

} // namespace vemlo
