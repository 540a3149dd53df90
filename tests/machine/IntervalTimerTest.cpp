// The interval timer against a clock moved by hand: the BIOS programming,
// modes 0 to 5, catching up after a stall, long gaps, latches and
// read-back, and the channel 2 gate.
#include "machine/MachineFixture.h"

namespace vemlo::test {
namespace {

class IntervalTimerTest : public MachineFixture {
  protected:
    void SetUp() override {
        machine.Pic.Init(machine.Ports);
        machine.Ports.PortWrite(0x21, 0x00);
        machine.Timer.Init(machine.Ports);
    }
    void Out(uint16_t port, uint8_t value) { machine.Ports.PortWrite(port, value); }
    uint8_t In(uint16_t port) { return machine.Ports.PortRead(port); }

    // Moves the clock to t, updates the timer and says whether IRQ 0 came.
    bool UpdateAt(uint32_t t) {
        clock.SetNowMs(t);
        machine.Timer.UpdateTimer();
        if (!(machine.Pic.Irr() & 1)) return false;
        EXPECT_EQ(machine.Pic.Choose(), 0x08);
        Out(0x20, 0x20);
        return true;
    }
    // Programs channel 0 with a control word and a 16-bit count.
    void ProgramChannel0(uint8_t control, uint16_t count) {
        Out(0x43, control);
        Out(0x40, uint8_t(count));
        Out(0x40, uint8_t(count >> 8));
    }
    // IRQ 0s taken from `from` to `to`, with an update every `step` µs; every
    // request is taken and ended at once, as a quick guest handler would.
    int IrqsOver(uint64_t fromUs, uint64_t toUs, uint64_t stepUs) {
        int irqs = 0;
        for (uint64_t t = fromUs; t <= toUs; t += stepUs) {
            clock.SetNowUs(t);
            machine.Timer.UpdateTimer();
            while (machine.Pic.Irr() & 1) {
                EXPECT_EQ(machine.Pic.Choose(), 0x08);
                Out(0x20, 0x20);
                ++irqs;
            }
        }
        return irqs;
    }
    std::vector<uint32_t> IrqTimes(uint32_t from, uint32_t to) {
        std::vector<uint32_t> times;
        for (uint32_t t = from; t <= to; ++t) {
            if (UpdateAt(t)) times.push_back(t);
        }
        return times;
    }
};

TEST_F(IntervalTimerTest, BiosProgramming) {
    EXPECT_EQ(machine.Timer.Mode(0), 2);
    EXPECT_EQ(machine.Timer.Reload(0), 65536u);
    EXPECT_EQ(machine.Timer.Mode(1), 3);
    EXPECT_EQ(machine.Timer.Reload(1), 18u);
    EXPECT_EQ(machine.Timer.Mode(2), 3);
    EXPECT_EQ(machine.Timer.Reload(2), 65536u);
}

TEST_F(IntervalTimerTest, Mode2RaisesIrq0EveryPeriod) {
    std::vector<uint32_t> times = IrqTimes(1000, 1300);
    ASSERT_EQ(times.size(), 5u);
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 54u);
        EXPECT_LE(times[i] - times[i - 1], 56u);
    }
}

TEST_F(IntervalTimerTest, StallIsCaughtUpOneIrqPerUpdate) {
    ASSERT_FALSE(UpdateAt(1000));
    // 200 ms without an update: three whole periods are owed.
    std::vector<uint32_t> times = IrqTimes(1200, 1205);
    EXPECT_EQ(times, (std::vector<uint32_t>{1200, 1201, 1202}));
    std::vector<uint32_t> next = IrqTimes(1206, 1230);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_NEAR(double(next[0]), 1000 + 4 * 54.925, 1.5);
}

TEST_F(IntervalTimerTest, GapLongerThanTheProductLimitCountsRight) {
    ASSERT_FALSE(UpdateAt(1000));
    // By 5100 ms, 4.1 s owe 74 whole periods, delivered one per update; a
    // 32-bit product would have owed only a handful.
    std::vector<uint32_t> times = IrqTimes(5000, 5100);
    EXPECT_NEAR(double(times.size()), 4100 / 54.925, 1.0);
    EXPECT_EQ(times.front(), 5000u);
    EXPECT_EQ(times[71], 5071u) << "one per update while catching up";
}

TEST_F(IntervalTimerTest, Mode0OutputStaysHighUntilANewCount) {
    Out(0x43, 0x30);
    Out(0x40, 0xA9); // 1193 counts, 1 ms
    Out(0x40, 0x04);
    EXPECT_FALSE(UpdateAt(1000));
    EXPECT_TRUE(UpdateAt(1001));
    EXPECT_TRUE(UpdateAt(1050));
    Out(0x40, 0xA9);
    Out(0x40, 0x04);
    EXPECT_EQ(machine.Timer.Output(0), 0);
    EXPECT_FALSE(UpdateAt(1050));
}

TEST_F(IntervalTimerTest, OneShotModesFlipTheOutputAtTheEndOfTheCount) {
    struct Case {
        uint8_t control;
        uint8_t running, ended;
    };
    // Channel 2, low then high byte, modes 1, 4 and 5; 1193 counts are 1 ms.
    // The gate's rising edge starts modes 1 and 5, the written count mode 4.
    for (const Case c : {Case{0xB2, 0, 1}, Case{0xB8, 1, 0}, Case{0xBA, 1, 0}}) {
        SCOPED_TRACE(int(c.control));
        machine.Timer.SetTimer2Gate(false);
        clock.SetNowMs(1000);
        Out(0x43, c.control);
        Out(0x42, 0xA9);
        Out(0x42, 0x04);
        machine.Timer.SetTimer2Gate(true);
        machine.Timer.UpdateTimer();
        EXPECT_EQ(machine.Timer.Channel2Output(), c.running);
        clock.SetNowMs(1002);
        machine.Timer.UpdateTimer();
        EXPECT_EQ(machine.Timer.Channel2Output(), c.ended);
    }
}

TEST_F(IntervalTimerTest, Mode3WithZeroCountIs65536) {
    ProgramChannel0(0x36, 0);
    EXPECT_EQ(machine.Timer.Mode(0), 3);
    EXPECT_EQ(machine.Timer.Reload(0), 65536u);
    // High for the first half of the period, low for the second.
    UpdateAt(1000);
    EXPECT_EQ(machine.Timer.Output(0), 1);
    UpdateAt(1040);
    EXPECT_EQ(machine.Timer.Output(0), 0);
    UpdateAt(1060);
    EXPECT_EQ(machine.Timer.Output(0), 1);
}

// One IRQ 0 per period in both repeating modes, however often the timer is
// looked at, and no period lost to whole-millisecond updates at fast rates.
TEST_F(IntervalTimerTest, RepeatingModesRaiseOneIrqPerPeriod) {
    struct Case {
        const char* name;
        uint8_t control;
        uint16_t count; // 0 = 65536
        uint64_t stepUs;
        double hertz;
    };
    const Case cases[] = {
        {"Mode2Default", 0x34, 0, 1000, 18.2065},
        {"Mode3Default", 0x36, 0, 1000, 18.2065},
        {"Mode3EveryTenthOfAMs", 0x36, 0, 100, 18.2065},
        {"Mode2At100Hz", 0x34, 11932, 1000, 100.0},
        {"Mode2At1kHz", 0x34, 1193, 1000, 1000.15},
        {"Mode3At1kHzUpdatedEvery6_25Ms", 0x36, 1193, 6250, 1000.15},
    };
    uint64_t start = 1000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.SetNowUs(start);
        ProgramChannel0(c.control, c.count);
        int irqs = IrqsOver(start, start + 5000000, c.stepUs);
        EXPECT_NEAR(irqs, 5 * c.hertz, 1.0);
        start += 10000000;
    }
}

TEST_F(IntervalTimerTest, LongStallOwesAtMostFiveSeconds) {
    ProgramChannel0(0x34, 1193);
    UpdateAt(1000);
    clock.SetNowMs(61000);
    machine.Timer.UpdateTimer();
    EXPECT_EQ(machine.Timer.OwedIrq0(), 5u * 1193180 / 1193 - 1) << "one is already raised";
}

TEST_F(IntervalTimerTest, NewControlWordReplacesTheReadSequence) {
    machine.Timer.SetTimer2Gate(true);
    Out(0x43, 0x90); // channel 2, low byte only, mode 0
    Out(0x42, 0x34);
    EXPECT_EQ(In(0x42), 0x34);
    EXPECT_EQ(In(0x42), 0x34) << "no high byte after a low-byte-only control word";
}

TEST_F(IntervalTimerTest, CounterLatchHoldsItsValue) {
    UpdateAt(1000);
    clock.SetNowMs(1010);
    Out(0x43, 0x00);
    clock.SetNowMs(1030);
    uint16_t latched = uint16_t(In(0x40) | In(0x40) << 8);
    EXPECT_EQ(latched, 65536 - 10 * 1193180 / 1000);
    // Released after both bytes: the next read sees the count of now.
    uint16_t live = uint16_t(In(0x40) | In(0x40) << 8);
    EXPECT_EQ(live, 65536 - 30 * 1193180 / 1000);
}

TEST_F(IntervalTimerTest, ReadBackLatchesStatusAndCount) {
    UpdateAt(1000);
    clock.SetNowMs(1010);
    Out(0x43, 0xC2);
    clock.SetNowMs(1020);
    EXPECT_EQ(In(0x40), 0x34);
    uint16_t latched = uint16_t(In(0x40) | In(0x40) << 8);
    EXPECT_EQ(latched, 65536 - 10 * 1193180 / 1000);
    EXPECT_EQ(In(0x43), 0);
}

TEST_F(IntervalTimerTest, BcdCountsAreDecimal) {
    Out(0x43, 0x31); // channel 0, low then high, mode 0, BCD
    Out(0x40, 0x00);
    Out(0x40, 0x50); // 5000
    EXPECT_EQ(machine.Timer.Reload(0), 5000u);
    UpdateAt(1000);
    clock.SetNowMs(1001); // 1193 counts later: 3807
    Out(0x43, 0x00);
    EXPECT_EQ(In(0x40), 0x07);
    EXPECT_EQ(In(0x40), 0x38);
}

TEST_F(IntervalTimerTest, Channel2Mode2GateFallSetsOutput) {
    Out(0x43, 0xB4);
    Out(0x42, 0x00);
    Out(0x42, 0x10);
    machine.Timer.SetTimer2Gate(true);
    EXPECT_EQ(machine.Timer.Channel2Output(), 0);
    machine.Timer.SetTimer2Gate(false);
    EXPECT_EQ(machine.Timer.Channel2Output(), 1);
}

} // namespace
} // namespace vemlo::test
