// The emulated machine as one record: the CPU, guest memory, the port bus,
// interrupt controller, timer, speaker, expanded memory, the native service table, the
// run-control state and the hooks of the subsystems built on top of it.
//
// Threads: the emulation thread owns the CPU, guest memory and device state;
// other threads change the machine only under the MachineLock (take it with a
// MachineLockGuard) or through the lock-free request calls below
// (SetPendingWork, StopRunLoop, RaiseIrq).
#pragma once

#include "cpu/CpuState.h"
#include "machine/ComponentHooks.h"
#include "machine/ExpandedMemory.h"
#include "machine/GuestClock.h"
#include "machine/GuestIdle.h"
#include "machine/GuestMemory.h"
#include "machine/InterruptController.h"
#include "machine/IntervalTimer.h"
#include "machine/IoPortBus.h"
#include "machine/MachineLock.h"
#include "machine/NativeServices.h"
#include "machine/PendingWork.h"
#include "machine/RunState.h"
#include "machine/Speaker.h"
#include "machine/StateSections.h"
#include "machine/UserInterface.h"

#include <cstdint>
#include <memory>

namespace vemlo {

class Clock;
class SettingsStore;
struct EmulationThread;

class Machine {
  public:
    Machine(SettingsStore& settings, const Clock& clock, UserInterface& ui);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    SettingsStore& Settings;
    const Clock& HostClock;
    UserInterface& Ui;

    // What every device and service of the machine reads as time.
    GuestClock Time{HostClock};
    MachineLock Lock;
    CpuState Cpu;
    GuestMemory Memory;
    IoPortBus Ports{Lock};
    InterruptController Pic{Lock};
    IntervalTimer Timer;
    vemlo::Speaker Speaker{Timer};
    ExpandedMemory Ems;
    BiosServiceTable Services{};
    ComponentHooks Components;
    RunState Run;
    GuestIdle Idle;
    // What a state file holds, one section per component (machine/MachineState.h).
    StateSections States;

    // --- Requests to the run loop, from any thread (the Pending calls and
    // StopRunLoop take no lock; the others take the MachineLock) ---
    void SetPendingWork(uint16_t bits);
    void ClearPendingWork(uint16_t bits) { Run.PendingWork.fetch_and(uint16_t(~bits)); }
    uint16_t PendingWork() const { return Run.PendingWork.load(std::memory_order_relaxed); }
    void RaiseIrq(int irq) { Pic.RaiseIrq(irq); } // takes the MachineLock
    // Raises irq after delay service passes of the run loop (the keyboard
    // uses IRQ 1 with 256); the lines of several calls share one countdown.
    void ScheduleIrq(int irq, uint32_t delay);
    // The serial ports' update after count service passes (0: keep the count).
    void SchedulePoll(uint32_t count);
    // Ignored while another sleep is pending.
    void RequestSleep(uint32_t ms);
    // Returns the callback that was installed (see RunState::Refresh).
    RefreshCallback SetRefreshCallback(RefreshCallback callback);
    void StopRunLoop();
    // Runs work between two guest instructions and returns when it has run:
    // on the emulation thread at its next service pass, or on this thread
    // under the MachineLock when no guest instruction can run (no emulation
    // thread, or one parked in a suspension). For reading guest memory while
    // the guest runs. Never call it holding the MachineLock from another
    // thread. On the emulation thread itself (a hook of the run loop) it runs
    // work at once.
    void CallBetweenInstructions(const std::function<void()>& work);
    // The run loop's side: runs the waiting call, if any.
    void ServeCall();

    // --- Through the user interface ---
    void RequestRestart();  // stops the loop, posts COMMAND_RESTART
    void RequestShutdown(); // stops the loop, posts COMMAND_SHUTDOWN
    void RequestClose();    // posts the close request
    void RequestSuspend();  // posts COMMAND_SUSPEND

    // Guest milliseconds (see GuestClock), and the time of the last batch end (the "now" of
    // services that work in batch steps, such as the video refresh).
    uint32_t NowMs() const;
    // Microseconds on the same time line, never wrapping: for device timing
    // finer than a millisecond (a serial line's characters).
    uint64_t NowUs() const;
    uint32_t LastTickTime() const { return Run.LastTickTime.load(std::memory_order_relaxed); }
    // Instructions run since the machine was built (emulation thread).
    uint64_t InstructionsExecuted() const { return Run.InstructionsRetired + Cpu.InstructionCount; }
    // The same as the devices and services see it between two checks of the
    // run loop. Inside a translated block or a chain of the interpreter the
    // count is that of the block's or chain's start, which differ, so a
    // deterministic run shows them the count of the last check instead: the
    // loop checks at the same instruction under either (CpuState::ExactChecks).
    uint64_t InstructionsSeen() const {
        return Cpu.ExactChecks ? Run.ExecutedAtCheck : InstructionsExecuted();
    }

    // --- What the guest is doing, for idle detection and the echo refresh
    // (emulation thread) ---
    // A key or pointer event has reached the guest.
    void InputDelivered() { Run.EchoWatch = true; }
    // The guest changed video memory.
    void ScreenChanged();

    // The emulation thread and its run event (lifecycle internals).
    std::unique_ptr<EmulationThread> Thread;

  private:
    // The core's state sections (MachineSections.cpp), added once when the
    // machine is built; they refer to it.
    void AddStateSections();
    // Ends an idle wait of the run loop so that it looks at a new request.
    void WakeIdleLoop();
};

} // namespace vemlo
