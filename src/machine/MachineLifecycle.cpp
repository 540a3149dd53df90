/*
 * Takes the machine from its settings to a running guest and back. StartMachine prepares memory,
 * ROM, serial ports and disks on the caller's thread; StartEmulationThread then creates a thread
 * that waits at RunEvent until ResumeMachine sets it, initialises the devices, boots and enters
 * the run loop. The thread's Active flag and Ended event tell the other side when it has finished.
 * A restart stops that thread, repeats part of the preparation and starts a new one, while
 * TeardownMachine releases what the start acquired.
 */
#include "machine/MachineLifecycle.h"

#include "host/HostThread.h"
#include "host/SettingsTable.h"
#include "machine/DriveNumbers.h"
#include "machine/EmulationThread.h"
#include "machine/Machine.h"
#include "machine/RunLoop.h"
#include "machine/SpeedLimit.h"

#include <chrono>
#include <exception>
#include <string_view>
#include <thread>

namespace vemlo {

namespace {

constexpr std::string_view PROGRESS_TITLE = "Starting Vemlo-PC...";
constexpr std::string_view PROGRESS_DONE = "Initialisation Complete";
constexpr std::string_view STEP_MEMORY = "Configuring Memory";
constexpr std::string_view STEP_DISPLAY = "Configuring Display";
constexpr std::string_view STEP_HARDWARE = "Configuring Hardware";
constexpr std::string_view STEP_PORTS = "Configuring Communication Ports";
constexpr std::string_view STEP_DISKS = "Opening Disk Files";
constexpr std::string_view FATAL_TEXT = "Memory Exception Filter Failed!!!";
constexpr std::string_view FATAL_CAPTION = "Vemlo-PC Fatal Error";
constexpr std::string_view BANNER = "Starting Vemlo-PC v2.50 for Linux Machines...\n\r\n";
constexpr std::string_view NO_SYSTEM_TEXT =
    "No Operating System Present!\r\n\r\n"
    "Vemlo-PC requires an operating system in order to function.\r\n\r\n"
    "[Press any key to restart]\r\n";
constexpr uint8_t TEXT_ATTRIBUTE = 0x07;
// With STOP_WAIT this gives the thread up to 9 x 250 ms = 2.25 seconds to end before StopMachine
// gives up.
constexpr int STOP_WAITS = 9;
constexpr auto STOP_WAIT = std::chrono::milliseconds(250);
// Below the user interface, so that a busy guest never makes it sluggish.
constexpr int EMULATION_NICE = 1;

// The text is fixed, whatever the exception said; both the starting thread and the emulation
// thread come here.
void ShowFatal(Machine& machine) {
    machine.Ui.ShowMessageBox(FATAL_TEXT, FATAL_CAPTION, MessageIcon::Warning, MessageButtons::Ok);
}

// The sizes are read afresh at a restart too, so a changed setting is picked up without a new
// StartMachine.
bool ReserveGuestMemory(Machine& machine) {
    auto baseKb = uint32_t(ReadSetting(machine.Settings, settings::BASE_MEMORY_SIZE));
    auto umbKb = uint32_t(ReadSetting(machine.Settings, settings::UMB_MEMORY_SIZE));
    return machine.Memory.Reserve(baseKb, umbKb);
}

// The CPU reset with its bindings to this machine, then the ROM.
bool ResetCpuAndRom(Machine& machine) {
    CpuState& cpu = machine.Cpu;
    InitCpu(cpu, machine.Memory.Base(), machine.Memory.BaseMemoryKb());
    cpu.Services = &machine.Services;
    // These functions capture nothing and find their object through the context pointer, so the
    // machine must stay at its address as long as the CPU can run.
    cpu.Ports.Read = [](void* context, uint16_t port) {
        return static_cast<IoPortBus*>(context)->PortRead(port);
    };
    cpu.Ports.Write = [](void* context, uint16_t port, uint8_t value) {
        static_cast<IoPortBus*>(context)->PortWrite(port, value);
    };
    cpu.Ports.Context = &machine.Ports;
    // The idle watch gets InstructionsSeen, not the exact count, so that a deterministic run shows
    // it the same number whether the guest is interpreted or translated.
    cpu.SoftwareInterrupts = {[](void* context, CpuState& state, uint8_t vector) {
                                  Machine& m = *static_cast<Machine*>(context);
                                  return m.Idle.WatchInterrupt(state, vector, m.InstructionsSeen());
                              },
                              &machine};
    return machine.Components.BuildBiosRom(machine);
}

bool OpenSerialPorts(Machine& machine) {
    // The host ports are opened only if the serial ports were initialised.
    return machine.Components.InitSerialPorts(machine) && machine.Components.OpenHostPorts(machine);
}

void WriteScreenText(Machine& machine, std::string_view text) {
    machine.Components.WriteText(machine, text, TEXT_ATTRIBUTE);
}

void Boot(Machine& machine) {
    // BootOrder 0 tries the first floppy, anything else the first hard disk first.
    bool floppyFirst = ReadSetting(machine.Settings, settings::BOOT_ORDER) == 0;
    const uint8_t order[2] = {floppyFirst ? FIRST_FLOPPY : FIRST_HARD_DISK,
                              floppyFirst ? FIRST_HARD_DISK : FIRST_FLOPPY};
    // The second drive is tried only when the first does not boot. With neither, the message is
    // shown and the caller still enters the run loop.
    for (uint8_t drive : order) {
        if (machine.Components.BootFromDrive(machine, drive)) return;
    }
    WriteScreenText(machine, NO_SYSTEM_TEXT);
    machine.Components.BootFailed(machine);
}

void EmulationThreadBody(Machine& machine) {
    EmulationThread& thread = *machine.Thread;
    LowerCurrentThreadPriority(EMULATION_NICE);
    // An exception that left the thread function would end the whole process.
    try {
        thread.RunEvent.Wait();
        if (InitHardware(machine)) {
            Boot(machine);
            RunLoop(machine);
        }
    } catch (const std::exception&) {
        ShowFatal(machine);
    }
    // Active goes first: StopMachine, woken by Ended, looks at Active to decide whether the thread
    // is gone.
    thread.Active.store(false);
    thread.Ended.Set();
}

} // namespace

bool MachineThreadActive(const Machine& machine) {
    return machine.Thread->Active.load();
}

// Runs on the emulation thread at every start and restart. False makes that thread end without
// booting; by then StartEmulationThread may already have returned true.
bool InitHardware(Machine& machine) {
    RunState& run = machine.Run;
    ComponentHooks& components = machine.Components;
    if (!machine.Memory.Base()) return false; // no StartMachine before
    // Must come before the Init calls below, which would otherwise lose the registrations they
    // have just made.
    machine.Ports.Clear();
    machine.Pic.ClearIrqEndHandlers();
    {
        MachineLockGuard guard(machine.Lock);
        // Other threads can install a callback under this lock. The old one is dropped without the
        // closing call that SetRefreshCallback gives a replaced callback.
        run.Refresh = RefreshCallback{};
    }
    run.LastTickTime.store(machine.NowMs());
    run.PendingWork.store(0);
    // A sleep asked for before the start went with its pending bit; left
    // standing it would make every later request look pending.
    run.SleepRequestMs.store(0);
    machine.Idle.Reset();
    run.EchoWatch = run.EchoDue = false;
    run.RefreshInterval.store(
        uint32_t(ReadSetting(machine.Settings, settings::DISPLAY_REFRESH_TICKS)));

    if (!components.InitVideo(machine) || !components.InitHostGraphics(machine)) return false;
    machine.Pic.Init(machine.Ports);
    machine.Timer.Init(machine.Ports);
    machine.Speaker.Init();
    for (MachineDevice* device : components.Devices) {
        if (!device->InitDevice(machine)) return false;
    }
    if (!machine.Ems.Init(machine.Memory.Base())) return false;

    machine.Memory.InstallWriteHooks(machine.Cpu);
    machine.Memory.RefreshWrapMirror();
    WriteScreenText(machine, BANNER);
    components.RedrawScreen(machine);
    return true;
}

namespace {

// A translator with no blocks yet: blocks decoded for a run that did not
// follow the guest's instructions lack the ends a deterministic run checks at
// (CpuState::ExactChecks), so none is kept into one.
void MakeTranslator(Machine& machine) {
    HostCodeOptions hostCode;
    hostCode.AfterRuns = uint32_t(ReadSetting(machine.Settings, settings::HOST_CODE_AFTER_RUNS));
    // Assigning destroys the previous translator with its blocks, so this may run only while no
    // emulation thread does. With translation switched off the pointer is null.
    machine.Run.Translator =
        ReadSetting(machine.Settings, settings::TRANSLATE_CODE) != 0
            ? std::make_unique<CodeTranslator>(MAX_BLOCK_INSTRUCTIONS, hostCode)
            : nullptr;
}

} // namespace

void FollowGuestInstructions(Machine& machine) {
    // Set first, because InstructionsSeen chooses its count by this flag: the clock must get the
    // count of the run loop's last check from its first reading on.
    machine.Cpu.ExactChecks = true;
    machine.Time.FollowInstructions([&machine] { return machine.InstructionsSeen(); });
}

// No guest instruction runs yet. On success the progress display stays open, and
// StartEmulationThread closes it.
bool StartMachine(Machine& machine) {
    // The lock is created once and lasts until TeardownMachine deletes it, so the flag guards
    // against a second creation.
    if (!machine.Thread->SettingsLockCreated) {
        machine.Settings.CreateLock();
        machine.Thread->SettingsLockCreated = true;
    }
    UserInterface& ui = machine.Ui;
    ui.OpenProgress(PROGRESS_TITLE);
    // Closes the progress display only; whatever earlier steps reserved is TeardownMachine's to
    // release.
    auto fail = [&] {
        ui.CloseProgress(PROGRESS_DONE);
        return false;
    };
    try {
        if (ReadSetting(machine.Settings, settings::DETERMINISTIC) != 0)
            FollowGuestInstructions(machine);
        ui.ShowProgressStep(STEP_MEMORY);
        if (!ReserveGuestMemory(machine)) return fail();
        ui.ShowProgressStep(STEP_DISPLAY);
        if (!machine.Components.ConfigureDisplay(machine)) return fail();
        ui.ShowProgressStep(STEP_HARDWARE);
        if (!ResetCpuAndRom(machine)) return fail();
        machine.Run.BatchTimeTarget.store(
            uint32_t(ReadSetting(machine.Settings, settings::HARDWARE_REFRESH_TICKS)));
        MakeTranslator(machine);
        machine.Run.SpeedLimitKips.store(
            uint32_t(ReadSetting(machine.Settings, settings::SPEED_LIMIT)));
        const SpeedPreset* preset =
            FindSpeedPreset(ReadSetting(machine.Settings, settings::SPEED_PRESET));
        machine.Run.SpeedTiming.store(preset ? preset->Timing : nullptr);
        ui.ShowProgressStep(STEP_PORTS);
        if (!OpenSerialPorts(machine)) return fail();
        ui.ShowProgressStep(STEP_DISKS);
        // This step can refuse the start only by throwing; a missing system is noticed later, in
        // Boot.
        machine.Components.ConfigureDisks(machine);
    } catch (const std::exception&) {
        ShowFatal(machine);
        return fail();
    }
    return true;
}

bool StartEmulationThread(Machine& machine) {
    EmulationThread& thread = *machine.Thread;
    // Assigning to a std::thread that is still joinable would terminate the process.
    if (thread.Thread.joinable()) thread.Thread.join(); // the previous run has ended
    // The new thread must wait for ResumeMachine, and a stop must not take the previous run's end
    // for this one's.
    thread.RunEvent.Reset();
    thread.Ended.Reset();
    // Cleared before the thread exists, so that a stop requested from here on is not lost.
    machine.Run.StopRequested.store(false);
    try {
        // Set here and not by the new thread, which may not have run yet when ResumeMachine below
        // checks the flag.
        thread.Active.store(true);
        thread.Thread = std::thread(EmulationThreadBody, std::ref(machine));
        NameThread(thread.Thread, EMULATION_THREAD_NAME);
    } catch (const std::system_error&) {
        thread.Active.store(false);
    }
    machine.Ui.CloseProgress(PROGRESS_DONE);
    // If the thread could not be created, Active is false again, ResumeMachine refuses and the
    // whole start is undone.
    if (!ResumeMachine(machine)) {
        TeardownMachine(machine);
        return false;
    }
    return true;
}

// Serves both the first release of a new thread and the end of a suspension.
bool ResumeMachine(Machine& machine) {
    if (!MachineThreadActive(machine)) return false;
    MachineLockGuard guard(machine.Lock);
    machine.Thread->RunEvent.Set();
    machine.ClearPendingWork(PENDING_SUSPEND_WAIT);
    machine.Components.ResyncClock(machine);
    return true;
}

// Returns once the suspension is requested, without waiting for the guest to pause. The event is
// reset before the request is posted, so a loop that answers at once already finds it closed.
bool SuspendMachine(Machine& machine) {
    if (!MachineThreadActive(machine)) return false;
    MachineLockGuard guard(machine.Lock);
    machine.Thread->RunEvent.Reset();
    machine.SetPendingWork(PENDING_SUSPEND_WAIT);
    return true;
}

// Not for the emulation thread itself: its wait for its own end would run out and return false.
// False leaves the thread running and unjoined.
bool StopMachine(Machine& machine) {
    EmulationThread& thread = *machine.Thread;
    if (MachineThreadActive(machine)) {
        // A suspended thread has to be let go first, or it could not act on the stop request.
        ResumeMachine(machine);
        machine.StopRunLoop();
        for (int wait = 0; wait < STOP_WAITS && MachineThreadActive(machine); ++wait)
            thread.Ended.WaitFor(STOP_WAIT);
        if (MachineThreadActive(machine)) return false;
    }
    if (thread.Thread.joinable()) thread.Thread.join();
    return true;
}

bool RestartMachine(Machine& machine) {
    bool stopped = StopMachine(machine);
    // The host ports are closed even when the thread did not stop, but guest memory is then left
    // alone because the thread may still use it.
    if (!machine.Components.CloseHostPorts(machine) || !stopped) return false;
    machine.Components.ReleaseRedirector(machine);
    machine.Ems.Release();

    UserInterface& ui = machine.Ui;
    ui.OpenProgress(PROGRESS_TITLE);
    bool result = false;
    try {
        ui.ShowProgressStep(STEP_MEMORY);
        // Display, translator, speed and batch settings are not read again on this path.
        machine.Memory.Zero();
        ui.ShowProgressStep(STEP_MEMORY);
        if (ReserveGuestMemory(machine)) {
            ui.ShowProgressStep(STEP_PORTS);
            ui.ShowProgressStep(STEP_HARDWARE);
            if (ResetCpuAndRom(machine) && OpenSerialPorts(machine)) {
                ui.ShowProgressStep(STEP_DISKS);
                machine.Components.ConfigureDisks(machine);
                result = StartEmulationThread(machine);
            }
        }
    } catch (const std::exception&) {
        ShowFatal(machine);
    }
    // For the paths that end before StartEmulationThread, which closes the progress itself.
    ui.CloseProgress(PROGRESS_DONE);
    return result;
}

bool RestartDeterministic(Machine& machine, bool heldToHostTime) {
    // The translator and counters replaced below belong to the running thread, so it has to be
    // gone first. RestartMachine's own stop then finds nothing left to do.
    if (!StopMachine(machine)) return false;
    FollowGuestInstructions(machine);
    machine.Run.HoldToHostTime.store(heldToHostTime);
    MakeTranslator(machine);
    // InstructionsExecuted is the sum of this and InstructionsRetired, so both go to 0;
    // ExecutedAtCheck is what the clock reads. A remainder in any of them would make two runs
    // begin at different counts.
    machine.Cpu.InstructionCount = 0;
    machine.Run.InstructionsRetired = 0;
    machine.Run.InstructionsAtBatchEnd.store(0);
    machine.Run.ExecutedAtCheck = 0;
    // The display ticks count from the first batch end, as at a start.
    machine.Run.RefreshTimeSet = false;
    // Follows the counters, so that the clock starts again against a count of 0.
    machine.Time.Restore(0, 0);
    return RestartMachine(machine);
}

// Also works after a failed start: with no thread to stop, StopMachine returns true at once.
void TeardownMachine(Machine& machine) {
    bool stopped = StopMachine(machine);
    machine.Components.CloseHostPorts(machine);
    if (!stopped) {
        // A thread that would not stop may still touch guest memory and the
        // expanded-memory stores: they stay until the machine itself goes,
        // which waits for the thread.
        return;
    }
    if (machine.Thread->SettingsLockCreated) {
        machine.Settings.DeleteLock();
        // Lets a later StartMachine create the lock again.
        machine.Thread->SettingsLockCreated = false;
    }
    machine.Memory.Release();
    machine.Components.ReleaseRedirector(machine);
    machine.Ems.Release();
}

} // namespace vemlo
