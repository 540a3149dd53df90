// The lifecycle and run-loop steps that belong to the subsystems built on top
// of the machine (BIOS, video, disks, keyboard, serial ports, redirector).
// A subsystem implements the small interfaces of the steps it takes part in
// and adds itself where the machine finds it; the machine runs the steps in
// its fixed order through the functions of ComponentHooks. A step nobody
// takes part in does nothing and, where a result is expected, succeeds
// (BootFromDrive: with no boot component nothing boots).
//
// How a subsystem plugs in, for instance in its Init step:
//   devices    m.Components.Devices.push_back(&device) once, for a MachineDevice
//              whose InitDevice registers its ports (machine/MachineDevice.h)
//   services   RegisterBiosService(m.Services, VIDEO_TRAP, ServiceOf<VideoService>(video))
//              (machine/NativeServices.h; the first ROM component empties the
//              table, so register from a later one)
//   ports      m.Ports.Register(device, "name", 0x3D4, 0x3DA)  (a PortDevice that
//              outlives the run; machine/IoPortBus.h)
//   interrupts m.RaiseIrq(1), m.ScheduleIrq(1, 256),
//              m.Pic.RegisterIrqEnd([](int irq) { ... }, 1)
//   display    m.SetRefreshCallback({DisplayTick, &video}) and m.Run.RefreshInterval,
//              m.Memory.ObserveVideoMemory(observer) for stores into B8000h-BFFFFh
//   requests   m.SetPendingWork(PENDING_RESTART), m.RequestRestart(), m.RequestShutdown()
//   time       m.LastTickTime() as "now" inside services, m.HostClock.LocalTime()
//   memory     PeekByte/PokeWord(m.Memory.Base(), linear) (cpu/GuestBytes.h) keep
//              the wrap mirror; BIOS data area fields through machine/BiosDataArea.h
#pragma once

#include "machine/MachineDevice.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace vemlo {

class Machine;

// The one video subsystem. ConfigureDisplay runs on the user-interface thread
// at the start only (not on restart); the rest at every hardware
// initialisation, on the emulation thread.
class DisplayComponent {
  public:
    virtual bool ConfigureDisplay(Machine&) { return true; }
    virtual bool InitVideo(Machine&) { return true; }
    virtual bool InitHostGraphics(Machine&) { return true; }
    // Text through the video BIOS's teletype output (banner, boot failure).
    virtual void WriteText(Machine&, std::string_view /*text*/, uint8_t /*attribute*/) {}
    virtual void RedrawScreen(Machine&) {}
    virtual void CycleZoom(Machine&) {}

  protected:
    ~DisplayComponent() = default;
};

// Whoever follows the display and the boot without owning them.
class MachineWatcher {
  public:
    // The display was configured at the start (after the display component).
    virtual void DisplayConfigured(Machine&) {}
    // After each display tick (under the MachineLock): the screen may be looked at now.
    virtual void DisplayRefreshed(Machine&) {}
    // Both boot drives failed and the message is on the screen.
    virtual void BootFailed(Machine&) {}

  protected:
    ~MachineWatcher() = default;
};

// A part of the ROM build, after the CPU reset and before the serial ports;
// the parts run in the order they were added, the first writing the image.
class RomComponent {
  public:
    virtual bool BuildBiosRom(Machine&) = 0;
    // ResumeMachine, under the MachineLock: the clock catches up at the next tick.
    virtual void RequestClockResync(Machine&) {}

  protected:
    ~RomComponent() = default;
};

// The shared-folder redirector: reset at every ROM build, released at restart
// and teardown.
class RedirectorComponent {
  public:
    virtual void ResetRedirector(Machine&) = 0;
    virtual void ReleaseRedirector(Machine&) = 0;

  protected:
    ~RedirectorComponent() = default;
};

// The serial ports and what shares their steps (the printer, the start's
// settings report, a runner's host devices). Init and open run in the order
// the components were added, close in the opposite order.
class SerialComponent {
  public:
    virtual bool InitSerialPorts(Machine&) { return true; }
    virtual bool OpenHostPorts(Machine&) { return true; }
    virtual bool CloseHostPorts(Machine&) { return true; }
    // Each service pass of the run loop.
    virtual void UpdateSerialPorts(Machine&, uint32_t /*now*/) {}
    // Microseconds until a serial line is free for a byte that waits for it;
    // 0 when none waits.
    virtual uint64_t UsUntilSerialLineFree(Machine&) { return 0; }

  protected:
    ~SerialComponent() = default;
};

// Opens the drives at the start and restart, in the order added.
class DiskComponent {
  public:
    virtual bool ConfigureDisks(Machine&) = 0;

  protected:
    ~DiskComponent() = default;
};

// What the machine starts from once the hardware is initialised: the disk
// drives, or what a runner loads in their place.
class BootComponent {
  public:
    // Loads the boot sector of drive 00h or 80h and points CS:IP at it.
    virtual bool BootFromDrive(Machine&, uint8_t drive) = 0;

  protected:
    ~BootComponent() = default;
};

struct ComponentHooks {
    DisplayComponent* Display = nullptr;
    std::vector<MachineWatcher*> Watchers;
    std::vector<RomComponent*> Rom;
    RedirectorComponent* Redirector = nullptr;
    std::vector<SerialComponent*> Serial;
    std::vector<DiskComponent*> Disks;
    BootComponent* Boot = nullptr;
    // Initialised after the interrupt controller, the timer and the speaker,
    // in the order they were added.
    std::vector<MachineDevice*> Devices;

    // The steps as the machine takes them. On the user-interface thread, in
    // StartMachine and RestartMachine:
    bool ConfigureDisplay(Machine& machine) const;
    bool BuildBiosRom(Machine& machine) const;
    bool InitSerialPorts(Machine& machine) const;
    bool OpenHostPorts(Machine& machine) const;
    bool CloseHostPorts(Machine& machine) const; // restart and teardown
    bool ConfigureDisks(Machine& machine) const;
    void ResetRedirector(Machine& machine) const;   // at every ROM build
    void ReleaseRedirector(Machine& machine) const; // restart and teardown
    void ResyncClock(Machine& machine) const;

    // On the emulation thread, hardware initialisation in this order, the
    // devices between the host graphics and the text.
    bool InitVideo(Machine& machine) const;
    bool InitHostGraphics(Machine& machine) const;
    void WriteText(Machine& machine, std::string_view text, uint8_t attribute) const;
    void RedrawScreen(Machine& machine) const;
    bool BootFromDrive(Machine& machine, uint8_t drive) const;
    void BootFailed(Machine& machine) const;

    // Run loop.
    void UpdateSerialPorts(Machine& machine, uint32_t now) const;
    // The soonest a waiting byte's line is free, 0 when none waits. A halted
    // guest sleeps that long rather than serve the serial poll pass by pass.
    uint64_t UsUntilSerialLineFree(Machine& machine) const;
    void CycleZoom(Machine& machine) const;
    void DisplayRefreshed(Machine& machine) const;
};

} // namespace vemlo
