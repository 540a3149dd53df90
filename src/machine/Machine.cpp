#include "machine/Machine.h"

#include "host/Clock.h"
#include "machine/EmulationThread.h"

#include <chrono>

namespace vemlo {

Machine::Machine(SettingsStore& settings, const Clock& clock, UserInterface& ui)
    : Settings(settings), HostClock(clock), Ui(ui), Timer(Time, Pic),
      Thread(std::make_unique<EmulationThread>()) {
    Pic.OnRaise = [this] { WakeIdleLoop(); };
    AddStateSections();
}

Machine::~Machine() {
    // An owner that did not tear down still gets its thread back before the
    // state it runs on goes away.
    StopRunLoop();
    Thread->RunEvent.Set();
    if (Thread->Thread.joinable()) Thread->Thread.join();
}

uint32_t Machine::NowMs() const {
    return Time.NowMs();
}

uint64_t Machine::NowUs() const {
    return Time.NowUs();
}

void Machine::ScreenChanged() {
    Idle.ScreenChanged();
    if (!Run.EchoWatch || Run.EchoDue) return;
    Run.EchoDue = true;
    Run.EchoDueMs = NowMs() + ECHO_GATHER_MS;
    // The echo check is the loop's from now on; a deterministic run meets it
    // at its next check, wherever the store fell in a translated block.
    if (!Cpu.ExactChecks) EndQuietRun(Cpu);
}

void Machine::WakeIdleLoop() {
    // Pairs with the loop's store of Idling and its re-check of the request
    // under IdleMutex: either the loop sees the request or we see it idling.
    Run.WakeCount.fetch_add(1);
    // After WakeCount, for the run loop's start of a quiet run. A
    // deterministic run looks at requests at its own checks only, which the
    // host's timing must not move.
    if (!Cpu.ExactChecks) Cpu.QuietLimit.store(0);
    if (Run.Idling.load()) {
        std::lock_guard<std::mutex> guard(Run.IdleMutex);
        Run.IdleWake.notify_all();
    }
}

void Machine::CallBetweenInstructions(const std::function<void()>& work) {
    // The emulation thread itself calls only between two instructions.
    if (Thread->Thread.get_id() == std::this_thread::get_id()) {
        MachineLockGuard guard(Lock);
        work();
        return;
    }
    // How often a waiting caller looks whether the loop can still serve it.
    constexpr auto CHECK = std::chrono::milliseconds(10);
    std::unique_lock<std::mutex> calls(Run.CallMutex);
    // One call at a time: a second caller waits for the first.
    Run.CallDone.wait(calls, [this] { return Run.PendingCall == nullptr; });
    Run.PendingCall = &work;
    while (Run.PendingCall == &work) {
        {
            MachineLockGuard guard(Lock);
            if (!Thread->Active.load() || Run.Parked.load()) {
                // Holding the MachineLock keeps a parked loop from going on.
                Run.PendingCall = nullptr;
                work();
                break;
            }
        }
        // Set again each time: a hardware initialisation clears every request.
        SetPendingWork(PENDING_CALL);
        Run.CallDone.wait_for(calls, CHECK);
    }
    Run.CallDone.notify_all();
}

void Machine::ServeCall() {
    ClearPendingWork(PENDING_CALL);
    std::lock_guard<std::mutex> calls(Run.CallMutex);
    if (!Run.PendingCall) return;
    {
        MachineLockGuard guard(Lock);
        (*Run.PendingCall)();
    }
    Run.PendingCall = nullptr;
    Run.CallDone.notify_all();
}

void Machine::SetPendingWork(uint16_t bits) {
    Run.PendingWork.fetch_or(bits);
    WakeIdleLoop();
}

void Machine::ScheduleIrq(int irq, uint32_t delay) {
    MachineLockGuard guard(Lock);
    Run.DeferredIrqs |= uint16_t(1u << (irq & 7));
    uint32_t current = Run.DeferredIrqCountdown;
    Run.DeferredIrqCountdown = current < delay ? delay - current : delay;
    SetPendingWork(PENDING_DEFERRED_IRQ);
}

void Machine::SchedulePoll(uint32_t count) {
    MachineLockGuard guard(Lock);
    if (count != 0) Run.SerialPollCountdown = count;
    SetPendingWork(PENDING_SERIAL_POLL);
}

void Machine::RequestSleep(uint32_t ms) {
    uint32_t none = 0;
    if (Run.SleepRequestMs.compare_exchange_strong(none, ms)) SetPendingWork(PENDING_SLEEP);
}

RefreshCallback Machine::SetRefreshCallback(RefreshCallback callback) {
    MachineLockGuard guard(Lock);
    RefreshCallback previous = Run.Refresh;
    Run.Refresh = callback;
    if (previous && previous != callback) {
        previous.Run(previous.Context, 0);
        if (callback) callback.Run(callback.Context, 1);
    }
    return previous;
}

void Machine::StopRunLoop() {
    Run.StopRequested.store(true);
    Run.Running.store(false);
    WakeIdleLoop();
}

void Machine::RequestRestart() {
    StopRunLoop();
    Ui.PostCommand(COMMAND_RESTART);
}

void Machine::RequestShutdown() {
    StopRunLoop();
    Ui.PostCommand(COMMAND_SHUTDOWN);
}

void Machine::RequestClose() {
    Ui.PostClose();
}

void Machine::RequestSuspend() {
    Ui.PostCommand(COMMAND_SUSPEND);
}

} // namespace vemlo
