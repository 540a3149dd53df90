// The run loop: interrupt latency of the 16-instruction check and of the
// translation tier's quiet runs (what ends them), the adaptive batch size,
// the pending-work service and its countdowns, the refresh callback, and the
// idle wait of a halted guest.
#include "machine/RunLoop.h"
#include "machine/EmulationThread.h"
#include "machine/MachineFixture.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace vemlo::test {
namespace {

constexpr uint16_t RAISE_PORT = 0xE0; // a write raises IRQ 0
constexpr uint16_t STOP_PORT = 0xE1;  // a write stops the loop

// The run loop's serial update and zoom steps, each running the test's own.
struct RunLoopSteps final : SerialComponent, DisplayComponent {
    std::function<void(Machine&, uint32_t now)> Update = [](Machine&, uint32_t) {};
    int Zooms = 0;
    void UpdateSerialPorts(Machine& m, uint32_t now) override { Update(m, now); }
    void CycleZoom(Machine&) override { ++Zooms; }
};

class RunLoopTest : public MachineFixture {
  protected:
    void SetUp() override {
        BuildMachine();
        testDevice.Write = [this](uint16_t port, uint8_t) {
            if (port == RAISE_PORT) machine.RaiseIrq(0);
            if (port == STOP_PORT) machine.StopRunLoop();
        };
        machine.Ports.Register(testDevice, "test device", RAISE_PORT, STOP_PORT);
        // IRQ 0 lands at 3000:0000, which stops the loop: OUT E1h,AL; HLT
        PointVector(0x08, 0x3000, 0);
        std::memcpy(Memory() + 0x30000, "\xE6\xE1\xF4", 3);
        machine.Components.Serial.push_back(&steps);
        machine.Components.Display = &steps;
    }
    RunLoopSteps steps;
    void PointVector(uint8_t vector, uint16_t segment, uint16_t offset) {
        WriteWord(machine.Cpu, vector * 4u, offset);
        WriteWord(machine.Cpu, vector * 4u + 2, segment);
    }
    // At 2000:0000 with interrupts on: OUT E0h,AL raises IRQ 0 as instruction
    // 1, then NOPs, each with an ES prefix when prefixed.
    void LoadRaiseThenNops(bool prefixed) {
        std::vector<uint8_t> code(64, 0x90);
        code[0] = 0xE6;
        code[1] = RAISE_PORT;
        if (prefixed)
            for (size_t i = 2; i < code.size(); i += 2)
                code[i] = 0x26;
        std::memcpy(Memory() + 0x20000, code.data(), code.size());
        LoadCode(0x2000, 0, {});
        machine.Cpu.IF = 1;
    }
    // At 2000:0000 with interrupts on: MOV CX,5; NOP x3 and LOOP back five
    // times; NOP x3; OUT E0h,AL; NOPs.
    void LoadLoopThenRaise() {
        std::vector<uint8_t> code = {0xB9, 0x05, 0x00, 0x90, 0x90, 0x90,      0xE2,
                                     0xFB, 0x90, 0x90, 0x90, 0xE6, RAISE_PORT};
        code.resize(64, 0x90);
        std::memcpy(Memory() + 0x20000, code.data(), code.size());
        LoadCode(0x2000, 0, {});
        machine.Cpu.IF = 1;
    }
    // The IP that the interrupt pushed.
    uint16_t InterruptedIp() { return Word(Linear(machine.Cpu.SS(), machine.Cpu.SP)); }

    WritePort testDevice;
};

TEST_F(RunLoopTest, RequestWaitsForTheSixteenthInstruction) {
    LoadRaiseThenNops(false);
    RunLoop(machine);
    EXPECT_EQ(InterruptedIp(), 2 + 15) << "delivered after instruction 16";
}

TEST_F(RunLoopTest, PrefixesAdvanceTheCheckSooner) {
    // The ES-prefixed NOPs count twice each.
    machine.Run.Translator = nullptr;
    LoadRaiseThenNops(true);
    RunLoop(machine);
    EXPECT_EQ(InterruptedIp(), 2 + 8 * 2) << "1 + 8 x 2 counts reach the check";
}

TEST_F(RunLoopTest, TranslatedBlocksEndBeforeTheCheckWouldPassSixteen) {
    // The eighth prefixed NOP would make 17 counts: its block waits for the check.
    ASSERT_TRUE(machine.Run.Translator);
    LoadRaiseThenNops(true);
    RunLoop(machine);
    EXPECT_EQ(InterruptedIp(), 2 + 7 * 2) << "1 + 7 x 2 counts end the block";
}

// After 24 instructions of loop blocks, OUT E0h raises IRQ 0 as instruction
// 25: the interpreter delivers it at its check after instruction 32, the tier
// at the end of the OUT's block after instruction 37, though nothing else
// ends that quiet run before its batch end.
TEST_F(RunLoopTest, PortWriteInTheMiddleOfAQuietRunEndsItAtTheBlockEnd) {
    LoadLoopThenRaise();
    RunLoop(machine);
    EXPECT_EQ(InterruptedIp(), 0x0019) << "after instruction 37";
}

TEST_F(RunLoopTest, PortWriteAfterLoopBlocksWaitsForTheInterpretersCheck) {
    machine.Run.Translator = nullptr;
    LoadLoopThenRaise();
    RunLoop(machine);
    EXPECT_EQ(InterruptedIp(), 0x0014) << "after instruction 32";
}

// OUT E0h raises IRQ 0 with interrupts off; 20 NOPs later STI enables them,
// which ends the quiet run without any call out of the core.
TEST_F(RunLoopTest, InterruptsEnabledInAQuietRunEndItAfterTheSti) {
    std::vector<uint8_t> code(64, 0x90);
    code[0] = 0xE6;
    code[1] = RAISE_PORT;
    code[22] = 0xFB;
    std::memcpy(Memory() + 0x20000, code.data(), code.size());
    LoadCode(0x2000, 0, {});
    machine.Cpu.IF = 0;
    RunLoop(machine);
    EXPECT_EQ(InterruptedIp(), 23) << "delivered right after the STI";
}

// Another thread raises IRQ 0 through pending work while the guest spins in
// blocks of two instructions (INC AX; JMP back) with its batch end far away:
// the quiet run ends at the next block end, before the INC.
TEST_F(RunLoopTest, PendingWorkFromAnotherThreadEndsAQuietRun) {
    ASSERT_TRUE(machine.Run.Translator);
    constexpr uint16_t SPIN_PORT = 0xE2;
    constexpr uint32_t FAR_BATCH_END = 1u << 31;
    std::atomic<bool> spinning{false};
    WritePort spin;
    spin.Write = [&](uint16_t, uint8_t) {
        machine.Run.BatchSize = FAR_BATCH_END;
        spinning.store(true);
    };
    machine.Ports.Register(spin, "spin", SPIN_PORT);
    // OUT E2h,AL moves the batch end far away; then INC AX; JMP back
    LoadCode(0x2000, 0, {0xE6, SPIN_PORT, 0x40, 0xEB, 0xFD});
    machine.Cpu.IF = 1;
    std::thread loop([&] { RunLoop(machine); });
    while (!spinning.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    machine.ScheduleIrq(0, 0);
    loop.join();
    EXPECT_EQ(InterruptedIp(), 2) << "delivered at the INC, a block end";
    EXPECT_LT(machine.InstructionsExecuted(), FAR_BATCH_END) << "ran on to the batch end";
}

TEST_F(RunLoopTest, PendingWorkMakesEveryInstructionACheck) {
    LoadRaiseThenNops(false);
    machine.SetPendingWork(PENDING_REFRESH); // no callback: stays set
    RunLoop(machine);
    EXPECT_EQ(InterruptedIp(), 2) << "delivered right after instruction 1";
    EXPECT_TRUE(machine.PendingWork() & PENDING_REFRESH);
}

TEST_F(RunLoopTest, BatchSizeGrowsAndShrinksWithBatchTime) {
    LoadCode(0x2000, 0, {0xEB, 0xFE}); // JMP $
    std::vector<uint32_t> deltas = {40, 40, 60, 55, 56};
    std::vector<uint32_t> sizes;
    steps.Update = [&](Machine& m, uint32_t now) {
        sizes.push_back(m.Run.BatchSize);
        if (sizes.size() > deltas.size())
            m.StopRunLoop();
        else
            clock.SetNowMs(now + deltas[sizes.size() - 1]);
    };
    RunLoop(machine);
    // The first batch end follows time 0, long ago: it shrinks.
    EXPECT_EQ(sizes, (std::vector<uint32_t>{9750, 10000, 10250, 10000, 10250, 10000}));
}

TEST_F(RunLoopTest, BatchSizeNeverShrinksBelow250) {
    LoadCode(0x2000, 0, {0xEB, 0xFE});
    std::vector<uint32_t> sizes;
    steps.Update = [&](Machine& m, uint32_t now) {
        sizes.push_back(m.Run.BatchSize);
        if (sizes.size() == 42) m.StopRunLoop();
        clock.SetNowMs(now + 60);
    };
    RunLoop(machine);
    ASSERT_EQ(sizes.size(), 42u);
    EXPECT_EQ(sizes[38], 250u);
    EXPECT_EQ(sizes[39], 250u);
    EXPECT_EQ(sizes[41], 250u);
}

// Parked in a suspension for 7 s (the desktop's background pause): the
// guest's clock stood still, so the timer owes no IRQ 0 for it.
TEST_F(RunLoopTest, PausedMachineOwesTheTimerNoPeriods) {
    machine.Timer.UpdateTimer();
    const uint32_t before = machine.NowMs();
    machine.SetPendingWork(PENDING_SUSPEND_WAIT);
    std::thread user([&] {
        while (!machine.Run.Parked.load())
            std::this_thread::yield();
        clock.AdvanceMs(7000);
        machine.Thread->RunEvent.Set();
    });
    ServicePendingWork(machine); // parks until the other thread lets it go
    user.join();
    machine.Timer.UpdateTimer();
    EXPECT_EQ(machine.Timer.OwedIrq0(), 0u);
    EXPECT_EQ(machine.NowMs(), before);
    clock.AdvanceMs(110);
    machine.Timer.UpdateTimer();
    EXPECT_EQ(machine.Timer.OwedIrq0(), 1u) << "running time counts again";
}

// The guest at 2000:0000 runs its loop under a limit of a million a second
// until it stops itself (a port write); the clock stands still, so every
// slice owes its full millisecond and the loop must wait each one.
class PacedRunLoopTest : public RunLoopTest {
  protected:
    static constexpr uint16_t SERIAL_PORT = 0xE2; // a write schedules a serial poll
    void SetUp() override {
        RunLoopTest::SetUp();
        serialDevice.Write = [this](uint16_t, uint8_t) { machine.SchedulePoll(256); };
        machine.Ports.Register(serialDevice, "serial poll", SERIAL_PORT);
        machine.Run.SpeedLimitKips.store(1000);
    }
    // Runs the loop on both tiers; returns the host milliseconds it was held back.
    void RunBothTiers(const std::vector<uint8_t>& code, const std::function<void(double)>& check) {
        for (bool translated : {false, true}) {
            SCOPED_TRACE(translated ? "translated" : "interpreted");
            SetUp();
            if (!translated) machine.Run.Translator = nullptr;
            std::memcpy(Memory() + 0x20000, code.data(), code.size());
            LoadCode(0x2000, 0, {});
            RunLoop(machine);
            check(double(machine.Run.PacedMicroseconds) / 1000);
        }
    }
    WritePort serialDevice;
};

TEST_F(PacedRunLoopTest, LimitHoldsWhileTheGuestWritesTheSerialPort) {
    // MOV CX,4000; again: OUT E2h,AL; NOP; LOOP again; OUT E1h,AL: 12 000 instructions.
    RunBothTiers({0xB9, 0xA0, 0x0F, 0xE6, SERIAL_PORT, 0x90, 0xE2, 0xFB, 0xE6, STOP_PORT},
                 [](double pacedMs) {
                     // Slices of 1, 2 ... 11 ms owed: 66 ms held back.
                     EXPECT_GE(pacedMs, 50);
                 });
}

TEST_F(PacedRunLoopTest, RepeatedStringInstructionCountsEachRepetition) {
    // MOV DI,1000h; MOV CX,20000; REP STOSB; 32 NOPs; OUT E1h,AL: 36
    // instructions, 20 035 under the limit.
    std::vector<uint8_t> code = {0xBF, 0x00, 0x10, 0xB9, 0x20, 0x4E, 0xF3, 0xAA};
    code.reserve(code.size() + 34);
    code.insert(code.end(), 32, 0x90);
    code.insert(code.end(), {0xE6, STOP_PORT});
    RunBothTiers(code,
                 [](double pacedMs) { EXPECT_GE(pacedMs, 15) << "the block store owes 20 ms"; });
}

TEST_F(RunLoopTest, DeferredIrqRaisesOnThe257thPass) {
    machine.ScheduleIrq(1, 256);
    for (int pass = 1; pass <= 256; ++pass) {
        ServicePendingWork(machine);
        ASSERT_FALSE(machine.Pic.Irr() & 0x02) << "pass " << pass;
    }
    ServicePendingWork(machine);
    EXPECT_TRUE(machine.Pic.Irr() & 0x02);
    EXPECT_FALSE(machine.PendingWork() & PENDING_DEFERRED_IRQ);
}

TEST_F(RunLoopTest, DeferredIrqsShareOneCountdown) {
    machine.ScheduleIrq(1, 256);
    for (int pass = 0; pass < 100; ++pass)
        ServicePendingWork(machine);
    // 156 passes were left; the later request takes the difference.
    machine.ScheduleIrq(3, 256);
    for (int pass = 0; pass < 100; ++pass)
        ServicePendingWork(machine);
    EXPECT_EQ(machine.Pic.Irr(), 0);
    ServicePendingWork(machine);
    EXPECT_EQ(machine.Pic.Irr(), 0x0A);
}

TEST_F(RunLoopTest, SerialPollCountsDownThenUpdates) {
    int updates = 0;
    steps.Update = [&](Machine&, uint32_t) { ++updates; };
    machine.SchedulePoll(3);
    for (int pass = 0; pass < 3; ++pass)
        ServicePendingWork(machine);
    EXPECT_EQ(updates, 0);
    ServicePendingWork(machine);
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(machine.PendingWork() & PENDING_SERIAL_POLL);
}

TEST_F(RunLoopTest, SleepRequestWhileOneIsPendingIsIgnored) {
    machine.RequestSleep(20);
    machine.RequestSleep(5000);
    EXPECT_EQ(machine.Run.SleepRequestMs.load(), 20u);
    auto start = std::chrono::steady_clock::now();
    ServicePendingWork(machine);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_EQ(machine.Run.SleepRequestMs.load(), 0u);
    EXPECT_EQ(machine.PendingWork(), 0);
}

TEST_F(RunLoopTest, KeyRequestsGoToTheUserInterface) {
    machine.SetPendingWork(PENDING_CLOSE | PENDING_RESTART | PENDING_ZOOM);
    ServicePendingWork(machine);
    EXPECT_EQ(ui.closes, 1);
    EXPECT_EQ(ui.Commands(), std::vector<uint32_t>{COMMAND_RESTART});
    EXPECT_EQ(steps.Zooms, 1);
    EXPECT_EQ(machine.PendingWork(), 0);
}

struct CallbackLog {
    std::vector<std::pair<char, int>> calls;
};
CallbackLog callbackLog;
void CallbackA(void*, int argument) {
    callbackLog.calls.push_back({'A', argument});
}
void CallbackB(void*, int argument) {
    callbackLog.calls.push_back({'B', argument});
}

TEST_F(RunLoopTest, RefreshCallbackInstallAndService) {
    callbackLog.calls.clear();
    machine.SetPendingWork(PENDING_REFRESH);
    ServicePendingWork(machine);
    EXPECT_TRUE(machine.PendingWork() & PENDING_REFRESH) << "nobody took the refresh";

    RefreshCallback a{CallbackA, nullptr}, b{CallbackB, nullptr};
    EXPECT_FALSE(machine.SetRefreshCallback(a));
    EXPECT_TRUE(callbackLog.calls.empty()) << "the first callback is simply stored";
    ServicePendingWork(machine);
    EXPECT_FALSE(machine.PendingWork() & PENDING_REFRESH);
    EXPECT_EQ(machine.SetRefreshCallback(b), a);
    EXPECT_EQ(machine.SetRefreshCallback(b), b);
    using Calls = std::vector<std::pair<char, int>>;
    EXPECT_EQ(callbackLog.calls, (Calls{{'A', 0}, {'A', 0}, {'B', 1}}));
}

TEST_F(RunLoopTest, HardwareTickRequestsRefreshAtItsInterval) {
    machine.Run.RefreshInterval.store(100);
    HardwareTick(machine, 1000);
    EXPECT_FALSE(machine.PendingWork() & PENDING_REFRESH);
    HardwareTick(machine, 1099);
    EXPECT_FALSE(machine.PendingWork() & PENDING_REFRESH);
    HardwareTick(machine, 1100);
    EXPECT_TRUE(machine.PendingWork() & PENDING_REFRESH);
    EXPECT_EQ(machine.LastTickTime(), 1100u);
}

TEST_F(RunLoopTest, HaltedGuestWaitsWithoutSpinningUntilAnInterrupt) {
    machine.Pic.RaiseIrq(0);                       // the timer's first request, taken below
    machine.Ports.PortWrite(0x21, 0xFF);           // everything masked: the halt lasts
    LoadCode(0x2000, 0, {0xFB, 0xF4, 0xEB, 0xFD}); // STI; HLT; JMP back to the HLT
    std::thread loop([&] { RunLoop(machine); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Unmasking from another thread and a new request end the wait.
    machine.Ports.PortWrite(0x21, 0x00);
    machine.RaiseIrq(0);
    auto start = std::chrono::steady_clock::now();
    loop.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // Counted once the loop has stopped: the handful after the wait, not
    // the millions of a guest spinning through the 300 ms.
    uint64_t executed = machine.Run.InstructionsRetired + machine.Cpu.InstructionCount;
    EXPECT_LT(executed, 2000u) << "the halted guest kept executing";
    EXPECT_EQ(InterruptedIp(), 2) << "the interrupt returns past the HLT";
}

// Input at t (trap E0h), a store into video memory at t + 1 ms, then the
// guest spins or halts; time moves a millisecond per 4 real ones. The
// display tick follows the change by the gather time, or without input comes
// at the refresh interval.
TEST_F(RunLoopTest, InputThenScreenChangeBringsTheDisplayTickForward) {
    struct Case {
        bool input, halts;
    };
    for (const Case c :
         {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "input " << c.input << ", halts " << c.halts);
        BuildMachine();
        machine.Ports.PortWrite(0x21, 0xFF); // no interrupt ends a halt
        machine.Run.RefreshInterval.store(100);
        const uint32_t t = clock.NowMs();
        static std::atomic<uint32_t> firstTick;
        firstTick = 0;
        machine.SetRefreshCallback({[](void* context, int argument) {
                                        auto& manual = *static_cast<ManualClock*>(context);
                                        uint32_t none = 0;
                                        if (argument == 0)
                                            firstTick.compare_exchange_strong(none, manual.NowMs());
                                    },
                                    &clock});
        struct ScreenWatch final : VideoMemoryObserver {
            Machine& machine;
            explicit ScreenWatch(Machine& m) : machine(m) {}
            void VideoMemoryChanged(uint32_t, uint32_t) override { machine.ScreenChanged(); }
        } watch{machine};
        machine.Memory.ObserveVideoMemory(watch);
        struct Input {
            Machine& machine;
            ManualClock& clock;
            bool deliver;
        } input{machine, clock, c.input};
        RegisterBiosService(machine.Services, 0xE0,
                            {[](void* context, CpuState&) {
                                 auto& in = *static_cast<Input*>(context);
                                 if (in.deliver) in.machine.InputDelivered();
                                 in.clock.AdvanceMs(1);
                             },
                             &input});
        // trap E0h; MOV AX,B800h; MOV ES,AX; MOV ES:[0],AL; then JMP $ or STI; HLT; JMP -3
        std::vector<uint8_t> code = {0xF1, 0x91, 0x14, 0xE0, 0xB8, 0x00, 0xB8,
                                     0x8E, 0xC0, 0x26, 0xA2, 0x00, 0x00};
        if (c.halts)
            code.insert(code.end(), {0xFB, 0xF4, 0xEB, 0xFD});
        else
            code.insert(code.end(), {0xEB, 0xFE});
        std::memcpy(Memory() + 0x20000, code.data(), code.size());
        LoadCode(0x2000, 0, {});
        // As at a fresh start: the case before neither stopped this loop
        // nor started its refresh interval.
        machine.Run.StopRequested.store(false);
        machine.Run.RefreshTimeSet = false;
        std::thread loop([&] { RunLoop(machine); });
        // Slower than real time, so that a loaded host still keeps up.
        for (int ms = 0; ms < 300 && firstTick == 0; ++ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
            if (clock.NowMs() != t) clock.AdvanceMs(1); // after the trap's own step
        }
        machine.StopRunLoop();
        loop.join();
        ASSERT_NE(firstTick.load(), 0u) << "no display tick at all";
        if (c.input) {
            EXPECT_GE(firstTick - t, 1 + ECHO_GATHER_MS);
            EXPECT_LE(firstTick - t, 10u);
        } else {
            EXPECT_GE(firstTick - t, 100u);
        }
        machine.SetRefreshCallback({});
    }
}

} // namespace
} // namespace vemlo::test
