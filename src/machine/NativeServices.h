// Who serves which trap: the number of every native service the ROM and the
// devices use, and the one way to put a service into the machine's table.
//
// A native service runs on the emulation thread inside the instruction that
// calls it: the guest executes F1 91 14 nn and the CPU calls entry nn of the
// BiosServiceTable (cpu/CpuState.h). BuildBiosRom empties the whole table, so
// every subsystem registers its services after it.
#pragma once

#include "cpu/CpuState.h"

#include <cstdint>
#include <functional>

namespace vemlo {

// clang-format off
//                                                   reached through      served by
inline constexpr uint8_t TIMER_TICK_TRAP           = 0x08; // vector 08h, IRQ 0   Bios::TimerTickService
inline constexpr uint8_t KEYBOARD_INTERRUPT_TRAP   = 0x09; // vector 09h, IRQ 1   KeyboardInterruptService;
                                                           //                     BootstrapService once the boot failed
inline constexpr uint8_t MOUSE_EVENT_TRAP          = 0x0D; // vector 0Dh, IRQ 5   mouse event
inline constexpr uint8_t VIDEO_TRAP                = 0x10; // vector 10h          VideoService
inline constexpr uint8_t DISK_TRAP                 = 0x13; // vector 13h          DiskBiosService
inline constexpr uint8_t SERIAL_BIOS_TRAP          = 0x14; // vector 14h          serial BIOS
inline constexpr uint8_t SYSTEM_TRAP               = 0x15; // vector 15h          Bios::SystemService
inline constexpr uint8_t KEYBOARD_BIOS_TRAP        = 0x16; // vector 16h          KeyboardBiosService, or
                                                           //                     HostGraphicsKeyboardService
inline constexpr uint8_t PRINTER_TRAP              = 0x17; // vector 17h          Bios::PrinterService
inline constexpr uint8_t BOOTSTRAP_TRAP            = 0x19; // vector 19h          BootstrapService
inline constexpr uint8_t TIME_OF_DAY_TRAP          = 0x1A; // vector 1Ah          Bios::TimeOfDayService
inline constexpr uint8_t MOUSE_DRIVER_TRAP         = 0x33; // vector 33h          mouse driver
inline constexpr uint8_t DISKETTE_TRAP             = 0x40; // vector 40h          DiskBiosService
inline constexpr uint8_t HOST_GRAPHICS_TRAP        = 0x5F; // vector 5Fh          host graphics
inline constexpr uint8_t EXPANDED_MEMORY_TRAP      = 0x67; // vector 67h          ExpandedMemory::Service
inline constexpr uint8_t SERIAL_DESCRIPTION_TRAP   = 0x80; // guest code          serial port description
inline constexpr uint8_t HOST_PORT_QUERY_TRAP      = 0x81; // guest code          host port query
inline constexpr uint8_t HOST_PORT_CONNECT_TRAP    = 0x82; // guest code          host port connection
inline constexpr uint8_t DRIVER_SERVICE_TRAP       = 0xE6; // vector E6h          redirector driver
inline constexpr uint8_t REDIRECTOR_ENTRY_TRAP     = 0xE8; // vector E8h          redirector entry
inline constexpr uint8_t MOUSE_SAVE_TRAP           = 0xF0; // vector 0Dh stub     save registers around the mouse handler
inline constexpr uint8_t MOUSE_RESTORE_TRAP        = 0xF1; // vector 0Dh stub     and restore them
inline constexpr uint8_t MOUSE_ENABLE_TRAP         = 0xF2; // guest code          enable mouse events
inline constexpr uint8_t UPPER_MEMORY_TRAP         = 0xF3; // guest code          Bios::UpperMemoryService
inline constexpr uint8_t SERVICE_RETURN_TRAP       = 0xF4; // every default stub  ReturnFromServiceInterrupt
inline constexpr uint8_t READ_PALETTE_TRAP         = 0xF5; // guest code          ReadPaletteEntryService
inline constexpr uint8_t WRITE_PALETTE_TRAP        = 0xF6; // guest code          WritePaletteEntryService
inline constexpr uint8_t DEVICE_QUERY_TRAP         = 0xF7; // guest code          Bios::DeviceQueryService
inline constexpr uint8_t COMMAND_LINE_TRAP         = 0xFD; // guest code          Bios::CommandLineService
inline constexpr uint8_t BEEP_TRAP                 = 0xFE; // guest code          Bios::BeepService
inline constexpr uint8_t SHUTDOWN_TRAP             = 0xFF; // guest code          Bios::ShutdownService
// clang-format on

// A service from an object and what serves it on that object: a member
// function taking the CpuState, or a function taking the object and the
// CpuState. The object must outlive its registration.
//     ServiceOf<&Bios::TimeOfDayService>(bios), ServiceOf<DiskBiosService>(drives)
template <auto Serve, class Object> BiosService ServiceOf(Object& object) {
    return {[](void* context, CpuState& cpu) {
                std::invoke(Serve, *static_cast<Object*>(context), cpu);
            },
            &object};
}

// A service that needs nothing but the CpuState.
template <void (*Serve)(CpuState&)> BiosService ServiceOf() {
    return {[](void*, CpuState& cpu) { Serve(cpu); }, nullptr};
}

// Stores the service in entry trap, replacing what was there.
inline void RegisterBiosService(BiosServiceTable& table, uint8_t trap, BiosService service) {
    table[trap] = service;
}

} // namespace vemlo
