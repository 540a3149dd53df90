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

#include "machine/BootComponent.h"
#include "machine/DiskComponent.h"
#include "machine/DisplayComponent.h"
#include "machine/MachineDevice.h"
#include "machine/MachineWatcher.h"
#include "machine/RedirectorComponent.h"
#include "machine/RomComponent.h"
#include "machine/SerialComponent.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace vemlo {

class Machine;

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
