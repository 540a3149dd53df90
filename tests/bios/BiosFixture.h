// A machine with the BIOS installed, its ROM built at a fixed local time,
// and a helper that runs a few guest instructions ending in HLT.
#pragma once

#include "bios/Bios.h"
#include "machine/MachineFixture.h"

namespace vemlo::test {

class BiosFixture : public MachineFixture {
  protected:
    BiosFixture() : bios(machine) { bios.Install(); }

    void Build(const CalendarTime& local = Noon()) {
        clock.SetLocalTime(local);
        BuildMachine();
    }
    static CalendarTime Noon() {
        CalendarTime t;
        t.year = 2026;
        t.month = 12;
        t.day = 18;
        t.hour = 12;
        return t;
    }

    // Runs code at 2000:0100 with the given AX (and BX, DX) until its HLT;
    // IF is clear before, so a service that sets it shows.
    void RunCode(std::initializer_list<uint8_t> code, uint16_t ax = 0, uint16_t bx = 0,
                 uint16_t dx = 0) {
        LoadCode(0x2000, 0x100, code);
        CpuState& cpu = machine.Cpu;
        cpu.AX = ax;
        cpu.BX = bx;
        cpu.DX = dx;
        cpu.IF = 0;
        RunUntilHalt();
    }
    void Int(uint8_t vector, uint16_t ax = 0, uint16_t bx = 0, uint16_t dx = 0) {
        RunCode({0xCD, vector, 0xF4}, ax, bx, dx);
    }
    void Trap(uint8_t number, uint16_t ax = 0, uint16_t bx = 0, uint16_t dx = 0) {
        RunCode({0xF1, 0x91, 0x14, number, 0xF4}, ax, bx, dx);
    }

    Bios bios;
};

} // namespace vemlo::test
