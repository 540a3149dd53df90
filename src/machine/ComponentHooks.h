// The lifecycle and run-loop steps that belong to the subsystems built on top
// of the machine (BIOS, video, disks, keyboard, serial ports, redirector).
// The machine calls them in its fixed order; whoever assembles the machine
// installs the ones that exist. An empty slot does nothing and, where a result
// is expected, succeeds (BootFromDrive: an empty slot boots nothing).
//
// How a subsystem plugs in, for instance in its Init step:
//   devices    m.Components.Devices.push_back(&device) once, for a MachineDevice
//              whose InitDevice registers its ports (machine/MachineDevice.h)
//   services   RegisterBiosService(m.Services, VIDEO_TRAP, ServiceOf<VideoService>(video))
//              (machine/NativeServices.h; BuildBiosRom empties the table first,
//              so register after it)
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
#include <functional>
#include <string_view>
#include <vector>

namespace vemlo {

class Machine;

struct ComponentHooks {
    using SetupStep = std::function<bool(Machine&)>;
    using Action = std::function<void(Machine&)>;

    // On the user-interface thread, in StartMachine and RestartMachine.
    SetupStep ConfigureDisplay; // start only; the display is not configured again on restart
    SetupStep BuildBiosRom;     // after the CPU reset, before any device registers a service
    SetupStep InitSerialPorts;
    SetupStep OpenHostPorts;
    SetupStep CloseHostPorts; // restart and teardown
    SetupStep ConfigureDisks;
    Action ResetRedirector;   // at every ROM build
    Action ReleaseRedirector; // restart and teardown
    Action ResyncClock;       // ResumeMachine, under the MachineLock: at the next tick

    // On the emulation thread, hardware initialisation in this order.
    SetupStep InitVideo;
    SetupStep InitHostGraphics;
    // Then the interrupt controller, the timer and the speaker, then these,
    // in the order they were added.
    std::vector<MachineDevice*> Devices;
    // Text through the video BIOS's teletype output (banner, boot failure).
    std::function<void(Machine&, std::string_view text, uint8_t attribute)> WriteText;
    Action RedrawScreen;
    // Loads the boot sector of drive 00h or 80h and points CS:IP at it.
    std::function<bool(Machine&, uint8_t drive)> BootFromDrive;
    // Both boot drives failed and the message is on the screen.
    Action BootFailed;

    // Run loop.
    std::function<void(Machine&, uint32_t now)> UpdateSerialPorts;
    // Microseconds until a serial line is free for a byte that waits for it;
    // 0 when none waits. A halted guest sleeps that long rather than serve
    // the serial poll pass by pass.
    std::function<uint64_t(Machine&)> UsUntilSerialLineFree;
    Action CycleZoom;
    // After each display tick (under the MachineLock): whoever watches the
    // screen may look now.
    Action DisplayRefreshed;
};

} // namespace vemlo
