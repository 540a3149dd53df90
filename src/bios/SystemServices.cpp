// INT 15h, INT 17h and the small services that guest utilities reach by
// traps in their own code.
#include "bios/Bios.h"

#include "machine/Machine.h"

#include <algorithm>

namespace vemlo {

namespace {
constexpr uint16_t UPPER_MEMORY_SEGMENT = 0xC000;
constexpr uint8_t PRINTER_TIMEOUT_AND_ERROR = 0x09;
constexpr uint8_t SYSTEM_UNSUPPORTED = 0x86;
// A command line never fills more than one guest segment.
constexpr size_t MAX_COMMAND_LINE = 0xFFFF;
} // namespace

void Bios::SystemService(CpuState& cpu) {
    switch (cpu.AH()) {
    case 0x00:
    case 0x01:
        break;
    case 0x02:
        cpu.AH() = 0x03;
        cpu.CF = 0;
        break;
    case 0x03:
        cpu.CX = 0;
        break;
    case 0x0F:
        cpu.CF = 0;
        break;
    case 0x42:
        machine_.RequestShutdown();
        break;
    case 0x4F:
        cpu.CF = 1; // the keyboard intercept: process the scan code
        break;
    case 0x88:
        cpu.AX = 0; // no extended memory
        cpu.CF = 0;
        break;
    case 0xC2:
        cpu.AH() = 0x01;
        break;
    default:
        cpu.AH() = SYSTEM_UNSUPPORTED;
        cpu.CF = 1;
        break;
    }
}

void Bios::PrinterService(CpuState& cpu) {
    cpu.AH() = PRINTER_TIMEOUT_AND_ERROR;
}

void Bios::UpperMemoryService(CpuState& cpu) {
    uint32_t size = machine_.Memory.UmbMemoryKb() * 1024;
    if (upperMemoryGranted_ || size == 0) {
        cpu.BX = 0;
        cpu.DX = 0;
        return;
    }
    if ((uint32_t(cpu.DX) + 1) * 16 <= size) {
        cpu.BX = UPPER_MEMORY_SEGMENT;
        upperMemoryGranted_ = true;
    } else {
        cpu.BX = 0;
    }
    cpu.DX = uint16_t(size / 16 - 1);
}

void Bios::DeviceQueryService(CpuState& cpu) {
    uint8_t al = cpu.AL();
    switch (cpu.AH()) {
    case 0x01:
    case 0x04:
    case 0x05:
    case 0x07:
        cpu.AX = 0;
        break;
    case 0x02:
        if (al == 0) cpu.AX = 0;
        break;
    case 0x03:
        if (al == 0 || al == 1 || al == 2 || al == 4 || al == 8 || al == 16) cpu.AX = 0x00FF;
        break;
    default:
        break;
    }
}

void Bios::CommandLineService(CpuState& cpu) {
    // Stored through the write path within DS, so the copy never leaves the
    // guest block and never changes the ROM, however DS:CX is chosen.
    size_t length = std::min(CommandLine.size(), MAX_COMMAND_LINE);
    for (size_t i = 0; i < length; ++i)
        WriteByte(cpu, Linear(cpu.DS(), uint16_t(cpu.CX + i)), uint8_t(CommandLine[i]));
}

void Bios::BeepService(CpuState&) {
    machine_.Ui.Beep(BEEP_SIMPLE);
}

void Bios::ShutdownService(CpuState&) {
    machine_.RequestShutdown();
}

} // namespace vemlo
