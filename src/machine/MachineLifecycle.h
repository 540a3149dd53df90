// Building, running, pausing, restarting and tearing down the machine. The
// host-side setup runs on the user-interface thread; the hardware
// initialisation, the boot and the run loop on the emulation thread.
#pragma once

namespace vemlo {

class Machine;

// How the emulation thread shows in the host's process tools (at most 15 characters).
inline constexpr char EMULATION_THREAD_NAME[] = "vemlo-emulation";

// User-interface thread. Each returns success.
bool StartMachine(Machine& machine);
// Deterministic guest time (see GuestClock) from now on. StartMachine calls it
// when the settings ask for it, before the BIOS first reads the calendar; a
// caller that sets the guest's calendar before the start calls it first.
void FollowGuestInstructions(Machine& machine);
bool StartEmulationThread(Machine& machine);
bool ResumeMachine(Machine& machine);
// The loop parks at its next service pass; suspending twice needs one resume.
bool SuspendMachine(Machine& machine);
// Waits at most nine times 250 ms for the thread to end.
bool StopMachine(Machine& machine);
bool RestartMachine(Machine& machine);
// A restart into deterministic mode as from power-on: the instruction count
// and the guest clock begin again at 0, as in a machine started in that mode,
// so that a record of its inputs begun here replays in a fresh run. The
// translation tier starts again with no blocks, as at a start. Held to host
// time (RunState::HoldToHostTime), the loop waits while the guest is ahead.
bool RestartDeterministic(Machine& machine, bool heldToHostTime);
void TeardownMachine(Machine& machine);

// Emulation thread, before the boot.
bool InitHardware(Machine& machine);

// True while an emulation thread exists.
bool MachineThreadActive(const Machine& machine);

} // namespace vemlo
