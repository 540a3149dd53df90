// The BIOS services as guests reach them: the ROM stubs of INT 11h, 12h and
// 16h, the clock (ticks, time, date, the midnight flag, the timer tick), the
// system and printer services and the trap services.
#include "bios/BiosFixture.h"

namespace vemlo::test {
namespace {

class BiosServicesTest : public BiosFixture {
  protected:
    CpuState& cpu = machine.Cpu;
    static CalendarTime At(int year, int month, int day, int hour, int minute, int second) {
        return CalendarAt(year, month, day, hour, minute, second);
    }
    // INT 1Ah with CX set too.
    void ClockInt(uint16_t ax, uint16_t cx, uint16_t dx) {
        RunCode({0xB9, uint8_t(cx), uint8_t(cx >> 8), 0xCD, 0x1A, 0xF4}, ax, 0, dx);
    }
};

TEST_F(BiosServicesTest, EquipmentAndMemorySize) {
    Build();
    Int(0x11);
    EXPECT_EQ(cpu.AX, 0x056D);
    EXPECT_FALSE(cpu.IF) << "IRET gives the caller its own flags back";
    Int(0x12);
    EXPECT_EQ(cpu.AX, 736);
}

TEST_F(BiosServicesTest, MemorySizeFollowsTheSetting) {
    SetInt("Hardware", "BaseMemorySize", 512);
    Build();
    Int(0x12);
    EXPECT_EQ(cpu.AX, 512);
}

TEST_F(BiosServicesTest, UnhookedInterruptsReturnAtOnceWithInterruptsOn) {
    Build();
    for (uint8_t vector : {0x05, 0x1B, 0x1C}) {
        // INT at 0100h takes two bytes, so the return address is 0102h. The return must remove all
        // six pushed bytes without restoring the caller's IF of 0.
        Int(vector, 0x1234, 0x5678);
        EXPECT_EQ(cpu.IP, 0x102) << "back at the caller's HLT, vector " << int(vector);
        EXPECT_EQ(cpu.SP, 0xFFFE) << "the flags word is dropped";
        EXPECT_TRUE(cpu.IF);
        EXPECT_EQ(cpu.AX, 0x1234);
    }
}

TEST_F(BiosServicesTest, KeyboardPeekOnAnEmptyBuffer) {
    Build();
    // Head and tail are still equal, so the buffer counts as empty; the bytes are planted at the
    // head to show that AX is loaded even when ZF reports no key.
    Memory()[0x41E] = 0x0D;
    Memory()[0x41F] = 0x1C;
    Int(0x16, 0x0100);
    EXPECT_TRUE(cpu.ZF);
    EXPECT_EQ(cpu.AX, 0x1C0D) << "the word at the buffer head";
    EXPECT_TRUE(cpu.IF);
    EXPECT_EQ(cpu.SP, 0xFFFE);
    Memory()[0x417] = 0x03;
    Int(0x16, 0x0200);
    EXPECT_EQ(cpu.AL(), 0x03);
}

TEST_F(BiosServicesTest, TickCountAtNoon) {
    Build();
    clock.SetLocalTime(At(2026, 12, 18, 12, 0, 0));
    Int(0x1A, 0x0000);
    // Half of the PC's 1800B0h ticks a day, the count DOS converts back to 12:00.
    EXPECT_EQ(cpu.CX, 0x000C);
    EXPECT_EQ(cpu.DX, 0x0058);
    EXPECT_EQ(cpu.AL(), 0);
    EXPECT_FALSE(cpu.CF);
}

TEST_F(BiosServicesTest, TimeAndDateInBcd) {
    Build();
    clock.SetLocalTime(At(2000, 2, 29, 9, 5, 7));
    Int(0x1A, 0x0200);
    EXPECT_EQ(cpu.CX, 0x0905);
    EXPECT_EQ(cpu.DX, 0x0700);
    EXPECT_FALSE(cpu.CF);
    Int(0x1A, 0x0400);
    EXPECT_EQ(cpu.CX, 0x2000);
    EXPECT_EQ(cpu.DX, 0x0229);
    EXPECT_FALSE(cpu.CF);
    Int(0x1A, 0x0600);
    EXPECT_TRUE(cpu.CF) << "no alarm";
}

// Setting the time or date (as DOS TIME and DATE do) moves the guest's clock
// alone: the host's calendar stays where it is, the guest's runs on from
// what was set, and the tick count follows it.
TEST_F(BiosServicesTest, GuestSetsItsOwnTimeAndDate) {
    Build();
    clock.SetLocalTime(At(2026, 12, 18, 12, 0, 0));
    ClockInt(0x0300, 0x1030, 0x1500); // 10:30:15
    EXPECT_FALSE(cpu.CF);
    Int(0x1A, 0x0200);
    EXPECT_EQ(cpu.CX, 0x1030);
    EXPECT_EQ(cpu.DX, 0x1500);
    Int(0x1A, 0x0000);
    EXPECT_EQ(uint32_t(cpu.CX) << 16 | cpu.DX, 37815000ull * 0x1800B0 / 86400000);
    EXPECT_EQ(clock.LocalTime(), At(2026, 12, 18, 12, 0, 0)) << "the host's clock is left alone";

    clock.SetLocalTime(At(2026, 12, 18, 12, 1, 0));
    clock.AdvanceMs(60000);
    Int(0x1A, 0x0200);
    EXPECT_EQ(cpu.CX, 0x1031) << "a minute later for the guest too";

    ClockInt(0x0500, 0x1999, 0x1231); // 31 December 1999
    EXPECT_FALSE(cpu.CF);
    Int(0x1A, 0x0400);
    EXPECT_EQ(cpu.CX, 0x1999);
    EXPECT_EQ(cpu.DX, 0x1231);
    Int(0x1A, 0x0000);
    EXPECT_EQ(cpu.AL(), 0) << "a date set is today, not a midnight passed";

    // A tick count set reads back as set.
    ClockInt(0x0100, 0x0012, 0x3456);
    EXPECT_FALSE(cpu.CF);
    Int(0x1A, 0x0000);
    EXPECT_EQ(uint32_t(cpu.CX) << 16 | cpu.DX, 0x123456u);

    // Impossible times and dates are refused and change nothing.
    struct Bad {
        uint16_t ax, cx, dx;
    };
    for (const Bad bad :
         {Bad{0x0300, 0x2400, 0}, Bad{0x0300, 0x1060, 0}, Bad{0x0300, 0x1A00, 0},
          Bad{0x0500, 0x2023, 0x0229}, Bad{0x0500, 0x2024, 0x1300}, Bad{0x0100, 0x0018, 0x00B0}}) {
        ClockInt(bad.ax, bad.cx, bad.dx);
        EXPECT_TRUE(cpu.CF) << std::hex << bad.ax << " " << bad.cx << " " << bad.dx;
    }
    Int(0x1A, 0x0400);
    EXPECT_EQ(cpu.DX, 0x1231);
}

TEST_F(BiosServicesTest, MidnightFlagIsReportedOnce) {
    Build(At(2000, 12, 31, 23, 59, 59));
    clock.SetLocalTime(At(2001, 1, 1, 0, 0, 1));
    Int(0x1A, 0x0000);
    EXPECT_EQ(cpu.AL(), 1);
    // 1573040 ticks / 86400 s is about 18.2 a second, rounded down.
    EXPECT_EQ(cpu.DX, 18) << "one second past midnight";
    EXPECT_EQ(Memory()[0x4CE], 1);
    Int(0x1A, 0x0000);
    EXPECT_EQ(cpu.AL(), 0);
    EXPECT_EQ(Memory()[0x4CE], 1);
    EXPECT_EQ(bios.Clock().DayOfYear, 1) << "31 December of a leap year is day 366; then day 1";
}

TEST_F(BiosServicesTest, SeveralDaysCountOneDayPerRead) {
    Build(At(2026, 3, 1, 10, 0, 0));
    clock.SetLocalTime(At(2026, 3, 4, 10, 0, 0));
    Int(0x1A, 0x0000);
    EXPECT_EQ(cpu.AL(), 1);
    Int(0x1A, 0x0000);
    EXPECT_EQ(cpu.AL(), 1);
    // Three days have passed, but two reads have added only two to the day count at 40:CE.
    EXPECT_EQ(Memory()[0x4CE], 2);
}

TEST_F(BiosServicesTest, TimerTickCountsFromTheHostClock) {
    Build();
    clock.SetNowMs(5000);
    bios.TimerTickService(cpu);   // the first tick after a ROM build resynchronises
    uint32_t base = 0x1800B0 / 2; // noon
    EXPECT_EQ(Word(0x46C), base & 0xFFFF);
    // 1100 ms later the count has moved on by 20 ticks, at the same rate as
    // the resynchronisation, so it never steps back.
    clock.SetNowMs(5000 + 1100);
    bios.TimerTickService(cpu);
    // 1100 ms x 1573040 / 86400000 = 20.03, rounded down to 20.
    EXPECT_EQ(Word(0x46C) | uint32_t(Word(0x46E)) << 16, base + 20);
    EXPECT_EQ(Word(0x10046C), Word(0x46C)) << "seen the same through FFFF:047C";
    // Ten minutes on, the count is taken from the host clock again.
    clock.SetLocalTime(At(2026, 12, 18, 12, 10, 1));
    // The local time gains 601 s while this count gains 600 s, so the two sources give different
    // results: 797462 from the local time, 797443 from carrying the old count on.
    clock.SetNowMs(5000 + 600000);
    bios.TimerTickService(cpu);
    EXPECT_EQ(Word(0x46C) | uint32_t(Word(0x46E)) << 16, 43801000ull * 0x1800B0 / 86400000);
}

TEST_F(BiosServicesTest, ResumeDoesNotCountThePauseTwice) {
    Build();
    clock.SetNowMs(5000);
    bios.TimerTickService(cpu);
    // 95 s of guest time without a tick (a guest that masked IRQ 0, say):
    // the run loop's last batch end is old by then. The resume leaves guest
    // memory alone; the next tick resynchronises.
    machine.Run.LastTickTime.store(5000);
    clock.SetNowMs(100000);
    clock.SetLocalTime(At(2026, 12, 18, 12, 1, 35));
    uint32_t before = Word(0x46C) | uint32_t(Word(0x46E)) << 16;
    machine.Components.ResyncClock(machine);
    EXPECT_EQ(Word(0x46C) | uint32_t(Word(0x46E)) << 16, before);
    bios.TimerTickService(cpu);
    // 12:01:35 is 43295000 ms into the day, giving 788249. Adding the 95 s pause again would put
    // the count about 1729 too high. The product needs 64 bits.
    uint32_t resumed = 43295000ull * 0x1800B0 / 86400000;
    EXPECT_EQ(Word(0x46C) | uint32_t(Word(0x46E)) << 16, resumed);
    // A tick lasts about 54.9 ms, so 55 ms adds exactly one.
    clock.SetNowMs(100055);
    bios.TimerTickService(cpu);
    EXPECT_EQ(Word(0x46C) | uint32_t(Word(0x46E)) << 16, resumed + 1);
}

TEST_F(BiosServicesTest, SystemService) {
    Build();
    struct Case {
        uint16_t ax;
        uint16_t expectedAx;
        int cf; // -1: unchanged
    };
    const Case cases[] = {
        {0x8800, 0x0000, 0}, {0xC000, 0x8600, 1}, {0x0200, 0x0300, 0},
        {0x0F00, 0x0F00, 0}, {0x4F00, 0x4F00, 1}, {0xC200, 0x0100, -1},
    };
    for (const Case& c : cases) {
        // Running every case with CF clear (F8h) and set (F9h) beforehand tells a service that
        // writes CF from one that leaves it alone.
        for (uint32_t carry : {0u, 1u}) {
            LoadCode(0x2000, 0x100, {carry ? uint8_t(0xF9) : uint8_t(0xF8), 0xCD, 0x15, 0xF4});
            cpu.AX = c.ax;
            RunUntilHalt();
            EXPECT_EQ(cpu.AX, c.expectedAx) << std::hex << c.ax;
            EXPECT_EQ(cpu.CF, c.cf < 0 ? carry : uint32_t(c.cf)) << std::hex << c.ax;
        }
    }
    Int(0x15, 0x0300, 0, 0);
    EXPECT_EQ(cpu.CX, 0);
    EXPECT_TRUE(ui.Commands().empty());
    // This call posts the shutdown command and clears Running, so it follows the check that the
    // earlier calls posted nothing.
    Int(0x15, 0x4200);
    EXPECT_EQ(ui.Commands(), std::vector<uint32_t>{COMMAND_SHUTDOWN});
    EXPECT_FALSE(machine.Run.Running.load());
}

TEST_F(BiosServicesTest, PrinterReportsTimeOut) {
    Build();
    Int(0x17, 0x0000);
    // Bit 0 is the time-out and bit 3 the I/O error.
    EXPECT_EQ(cpu.AH(), 0x09);
}

TEST_F(BiosServicesTest, UpperMemoryIsGrantedOnce) {
    Build();
    Trap(0xF3, 0, 0, 0x0FFF);
    EXPECT_EQ(cpu.BX, 0xC000);
    // DX counts paragraphs less one, both ways. A 64 KB request is given the whole 3000h
    // paragraphs, C000h up to the ROM at F000h.
    EXPECT_EQ(cpu.DX, 0x2FFF);
    Trap(0xF3, 0, 0, 0x0FFF);
    EXPECT_EQ(cpu.BX, 0);
    EXPECT_EQ(cpu.DX, 0);
}

TEST_F(BiosServicesTest, UpperMemoryRequestTooLarge) {
    SetInt("Hardware", "UMBMemorySize", 64);
    Build();
    // 64 KB is 1000h paragraphs and this asks for 1001h. BX starts nonzero so that the 0 must come
    // from the service, and DX returns the largest value that would fit.
    Trap(0xF3, 0, 0x1111, 0x1000);
    EXPECT_EQ(cpu.BX, 0);
    EXPECT_EQ(cpu.DX, 0x0FFF);
    Trap(0xF3, 0, 0x1111, 0xFFFF); // (DX + 1) x 16 does not wrap
    EXPECT_EQ(cpu.BX, 0);
    // The refusals above must not use up the single grant.
    Trap(0xF3, 0, 0x1111, 0x0FFF);
    EXPECT_EQ(cpu.BX, 0xC000);
}

TEST_F(BiosServicesTest, DeviceQueries) {
    Build();
    struct Case {
        uint16_t ax, expected;
    };
    // Where both values are equal, the trap must leave AX as it was.
    const Case cases[] = {
        {0x0155, 0x0000}, {0x0200, 0x0000}, {0x0201, 0x0201}, {0x0300, 0x00FF},
        {0x0310, 0x00FF}, {0x0303, 0x0303}, {0x0466, 0x0000}, {0x0577, 0x0000},
        {0x0612, 0x0612}, {0x0788, 0x0000}, {0xFF00, 0xFF00},
    };
    for (const Case& c : cases) {
        Trap(0xF7, c.ax);
        EXPECT_EQ(cpu.AX, c.expected) << std::hex << c.ax;
    }
}

TEST_F(BiosServicesTest, CommandLineStaysInsideItsSegment) {
    Build();
    bios.CommandLine = "vemlo-run --option value";
    LoadCode(0x2000, 0x100, {0xF1, 0x91, 0x14, 0xFD, 0xF4});
    // DS and CX are set after LoadCode because RunCode has no parameters for them; the text goes
    // to DS:CX, linear 30010h.
    SetSegment(cpu, SEG_DS, 0x3000);
    cpu.CX = 0x10;
    RunUntilHalt();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Memory() + 0x30010), 24), bios.CommandLine);
    EXPECT_EQ(Memory()[0x30010 + 24], 0) << "no terminating zero is written";

    // Near the very end of memory the copy wraps within DS, and the ROM it
    // reaches there stays as it was.
    std::vector<uint8_t> rom(Memory() + 0xFE000, Memory() + 0x100000);
    LoadCode(0x2000, 0x100, {0xF1, 0x91, 0x14, 0xFD, 0xF4});
    SetSegment(cpu, SEG_DS, 0xFFFF);
    // Eight characters fit at FFF8h to FFFFh; the other 16 wrap to offset 0, linear FFFF0h, which
    // is ROM.
    cpu.CX = 0xFFF8;
    RunUntilHalt();
    EXPECT_EQ(Memory()[0x10FFE8], 'v');
    EXPECT_EQ(Memory()[0xFFE8], 'v') << "the wrap area is mirrored down";
    EXPECT_EQ(std::vector<uint8_t>(Memory() + 0xFE000, Memory() + 0x100000), rom);
}

TEST_F(BiosServicesTest, BeepAndShutdownTraps) {
    Build();
    Trap(0xFE);
    EXPECT_EQ(ui.beeps, std::vector<uint32_t>{BEEP_SIMPLE});
    Trap(0xFF);
    EXPECT_EQ(ui.Commands(), std::vector<uint32_t>{COMMAND_SHUTDOWN});
}

TEST_F(BiosServicesTest, ExpandedMemoryThroughInt67) {
    Build();
    Int(0x67, 0x4600);
    // AH = 0 is success and AL = 32h is version 3.2 in BCD.
    EXPECT_EQ(cpu.AX, 0x0032);
    // BX asks for two pages; DX returns the new handle.
    Int(0x67, 0x4300, 2);
    EXPECT_EQ(cpu.AH(), 0);
    EXPECT_EQ(cpu.DX, 1);
}

} // namespace
} // namespace vemlo::test
