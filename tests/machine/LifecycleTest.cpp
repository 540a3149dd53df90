// Starting, suspending, restarting and stopping the machine on its own
// thread: the steps and their order, the boot order, suspension that never
// nests, a restart that leaves no memory behind, and a thread that will not stop.
#include "machine/EmulationThread.h"
#include "machine/MachineFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace vemlo::test {
namespace {

using namespace std::chrono_literals;

class LifecycleTest : public MachineFixture {
  protected:
    void SetUp() override {
        ComponentHooks& c = machine.Components;
        c.Display = &components;
        c.Boot = &components;
        c.Watchers.push_back(&components);
        c.Serial.push_back(&components);
        c.Devices = {&keyboard, &serial};
    }
    void TearDown() override { TeardownMachine(machine); }

    // The display, the boot and the serial ticks, each step recorded.
    struct RecordedComponents final : DisplayComponent,
                                      BootComponent,
                                      MachineWatcher,
                                      SerialComponent {
        explicit RecordedComponents(LifecycleTest& owner) : test(owner) {}
        bool ConfigureDisplay(Machine&) override { return displayConfigures; }
        bool InitVideo(Machine&) override {
            std::this_thread::sleep_for(videoDelay);
            return test.Record("video");
        }
        bool InitHostGraphics(Machine&) override { return test.Record("host graphics"); }
        void WriteText(Machine&, std::string_view text, uint8_t attribute) override {
            std::lock_guard<std::mutex> guard(test.mutex);
            test.texts.push_back(std::string(text));
            EXPECT_EQ(attribute, 0x07);
        }
        // Boot drive 00h: JMP $ at 0000:7C00.
        bool BootFromDrive(Machine& m, uint8_t drive) override {
            test.Record("boot " + std::to_string(drive));
            if (!test.bootable) return false;
            m.Memory.Base()[0x7C00] = 0xEB;
            m.Memory.Base()[0x7C01] = 0xFE;
            SetSegment(m.Cpu, SEG_CS, 0);
            m.Cpu.IP = 0x7C00;
            return true;
        }
        void BootFailed(Machine&) override { test.Record("boot failed"); }
        void UpdateSerialPorts(Machine&, uint32_t) override { ++test.ticks; }
        LifecycleTest& test;
        bool displayConfigures = true;
        std::chrono::milliseconds videoDelay{0};
    };
    RecordedComponents components{*this};

    // A device that records its initialisation under its name.
    struct RecordedDevice final : MachineDevice {
        RecordedDevice(LifecycleTest& owner, std::string deviceName)
            : test(owner), name(std::move(deviceName)) {}
        bool InitDevice(Machine& m) override {
            // The controller and the timer are initialised by now.
            EXPECT_EQ(m.Ports.PortRead(0x21), 0xC4);
            return test.Record(name) && initialises;
        }
        LifecycleTest& test;
        std::string name;
        bool initialises = true;
    };
    RecordedDevice keyboard{*this, "keyboard"}, serial{*this, "serial"};

    // Returns true so that a hook can log its step and report success in one expression.
    bool Record(std::string step) {
        std::lock_guard<std::mutex> guard(mutex);
        steps.push_back(std::move(step));
        return true;
    }
    std::vector<std::string> Steps() {
        std::lock_guard<std::mutex> guard(mutex);
        return steps;
    }
    // A failed ASSERT leaves only this helper, not the calling test, which is why tests go on to
    // assert Ticking() themselves.
    void Start() {
        ASSERT_TRUE(StartMachine(machine));
        ASSERT_TRUE(StartEmulationThread(machine));
    }
    // True when the run loop makes progress within the time given.
    bool Ticking(std::chrono::milliseconds within = 500ms) {
        int before = ticks.load();
        auto end = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < end) {
            // Asks for at least three new ticks: from 10 the count must reach 13. One or two that
            // were already on their way when the loop went to sleep or parked do not pass for
            // progress.
            if (ticks.load() > before + 2) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    std::mutex mutex;
    std::vector<std::string> steps;
    std::vector<std::string> texts;
    std::atomic<int> ticks{0};
    bool bootable = true;
};

TEST_F(LifecycleTest, SleepAskedForBeforeTheStartDoesNotBlockLaterOnes) {
    // The user interface asks for the pause when it becomes active, which
    // may be before the machine runs.
    machine.RequestSleep(750);
    Start();
    ASSERT_TRUE(Ticking());
    machine.RequestSleep(300);
    // A request made while another is pending is ignored, so reading 300 shows that the early 750
    // is no longer held. The value drops to 0 once served, hence the read straight after the
    // request.
    EXPECT_EQ(machine.Run.SleepRequestMs.load(), 300u);
    // The 200 ms window fits inside the 300 ms sleep; the next one is long enough to outlast the
    // rest of it.
    EXPECT_FALSE(Ticking(200ms)); // the loop sleeps
    EXPECT_TRUE(Ticking(1000ms));
}

TEST_F(LifecycleTest, StartRunsEveryStepInOrder) {
    Start();
    ASSERT_TRUE(Ticking());
    EXPECT_EQ(ui.progress,
              (std::vector<std::string>{"open Starting Vemlo-PC...", "Configuring Memory",
                                        "Configuring Display", "Configuring Hardware",
                                        "Configuring Communication Ports", "Opening Disk Files",
                                        "close Initialisation Complete"}));
    EXPECT_EQ(Steps(),
              (std::vector<std::string>{"video", "host graphics", "keyboard", "serial", "boot 0"}));
    std::lock_guard<std::mutex> guard(mutex);
    EXPECT_EQ(texts,
              std::vector<std::string>{"Starting Vemlo-PC v2.50 for Linux Machines...\n\r\n"});
}

TEST_F(LifecycleTest, FailedStepsStopTheStart) {
    components.displayConfigures = false;
    EXPECT_FALSE(StartMachine(machine));
    EXPECT_EQ(ui.progress.back(), "close Initialisation Complete");

    components.displayConfigures = true;
    keyboard.initialises = false;
    Start();
    // The thread ends on its own without booting.
    for (int i = 0; i < 100 && MachineThreadActive(machine); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(MachineThreadActive(machine));
    EXPECT_EQ(Steps(), (std::vector<std::string>{"video", "host graphics", "keyboard"}))
        << "no device after the failed one";
}

// With BootOrder 1 drive 128 (80h, the first hard disk) is tried before drive 0. Both refuse, so
// the seventh step is the boot failure.
TEST_F(LifecycleTest, BootOrderAndBootFailure) {
    bootable = false;
    SetInt("Disks", "BootOrder", 1);
    Start();
    for (int i = 0; i < 200 && Steps().size() < 7; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"video", "host graphics", "keyboard", "serial",
                                                 "boot 128", "boot 0", "boot failed"}));
    std::lock_guard<std::mutex> guard(mutex);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].substr(0, 30), "No Operating System Present!\r\n");
}

TEST_F(LifecycleTest, SuspendTwiceResumeOnce) {
    Start();
    ASSERT_TRUE(Ticking());
    EXPECT_TRUE(SuspendMachine(machine));
    EXPECT_TRUE(SuspendMachine(machine));
    std::this_thread::sleep_for(50ms); // let it park
    EXPECT_FALSE(Ticking(200ms));
    EXPECT_TRUE(ResumeMachine(machine));
    EXPECT_TRUE(Ticking());
}

// A call between instructions runs on the emulation thread while it runs,
// and on the caller's thread while it is parked or gone, never waiting forever.
TEST_F(LifecycleTest, CallBetweenInstructionsRunsWhereNoInstructionRuns) {
    auto ranOn = [this] {
        std::thread::id where;
        // The function writes a local by reference, so the call must have finished it before
        // returning; otherwise the default thread id would come back.
        machine.CallBetweenInstructions([&] { where = std::this_thread::get_id(); });
        return where;
    };
    EXPECT_EQ(ranOn(), std::this_thread::get_id()) << "before the start";
    Start();
    ASSERT_TRUE(Ticking());
    EXPECT_EQ(ranOn(), machine.Thread->Thread.get_id());
    ASSERT_TRUE(SuspendMachine(machine));
    std::this_thread::sleep_for(50ms); // let it park
    EXPECT_EQ(ranOn(), std::this_thread::get_id()) << "parked";
    ASSERT_TRUE(ResumeMachine(machine));
    ASSERT_TRUE(StopMachine(machine));
    EXPECT_EQ(ranOn(), std::this_thread::get_id()) << "after the stop";
}

TEST_F(LifecycleTest, RestartLeavesNoGuestMemoryBehind) {
    Start();
    ASSERT_TRUE(Ticking());
    ASSERT_TRUE(SuspendMachine(machine));
    std::this_thread::sleep_for(50ms);
    Memory()[0x50000] = 0xA5;
    Memory()[0x9FFFF] = 0x5A;
    // Drops the lines of the first start, so that front and back below belong to the restart.
    ui.progress.clear();
    ASSERT_TRUE(RestartMachine(machine));
    // The machine was suspended when restarted, so ticks here also show that the suspension did
    // not carry over.
    EXPECT_TRUE(Ticking());
    EXPECT_EQ(Memory()[0x50000], 0);
    EXPECT_EQ(Memory()[0x9FFFF], 0);
    EXPECT_EQ(ui.progress.front(), "open Starting Vemlo-PC...");
    EXPECT_EQ(ui.progress.back(), "close Initialisation Complete");
}

TEST_F(LifecycleTest, GuestShutdownEndsTheThread) {
    Start();
    ASSERT_TRUE(Ticking());
    machine.RequestShutdown();
    for (int i = 0; i < 100 && MachineThreadActive(machine); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(MachineThreadActive(machine));
    EXPECT_EQ(ui.Commands(), std::vector<uint32_t>{COMMAND_SHUTDOWN});
    // Stopping a machine whose thread has already ended still succeeds.
    EXPECT_TRUE(StopMachine(machine));
    EXPECT_FALSE(ResumeMachine(machine)) << "no thread to resume";
}

TEST_F(LifecycleTest, ThreadThatWillNotStopBlocksTheRestart) {
    components.videoDelay = 3s;
    Start();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RestartMachine(machine));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 2200ms);
    EXPECT_LT(waited, 2900ms);
    EXPECT_TRUE(ui.progress.empty() || ui.progress.back() == "close Initialisation Complete");
    // The stop asked for then still ends the thread once it gets going.
    for (int i = 0; i < 300 && MachineThreadActive(machine); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(MachineThreadActive(machine));
}

} // namespace
} // namespace vemlo::test
