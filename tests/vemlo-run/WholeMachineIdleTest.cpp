// Idle detection and the speed limit on the whole machine: the ROM's key wait
// and a key-polling guest, in a text mode or in a host graphics mode, cost
// next to no instructions while they wait and take a key typed from the
// runner's thread at once; a guest that releases
// its time slice gets AL = 00h and idles; a guest halted while its bytes go
// out over the serial line idles too; a guest that works, polling or not, is
// never put to sleep; the speed limit holds its rate.
#include "machine/SpeedLimit.h"
#include "vemlo-run/HeadlessMachine.h"
#include "vemlo-run/KeyScript.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace vemlo::test {
namespace {

constexpr uint16_t EXIT_PORT = 0xF4;
constexpr double KEY_AFTER_SECONDS = 0.3;

RunnerConfig WaitConfig(const std::string& program, double seconds) {
    RunnerConfig config;
    config.Loads.push_back(
        {std::string(VEMLO_MACHINE_GUEST_DIR) + "/" + program + ".bin", 0x1000, 0});
    config.ExitPort = EXIT_PORT;
    config.Seconds = seconds;
    // A batch time of a second: a key that only the next batch end noticed
    // would come a second late rather than a few milliseconds.
    config.SettingOverrides.push_back("Hardware/HardwareRefreshTicks=1000");
    return config;
}

RunResult RunGuest(const RunnerConfig& config) {
    HeadlessMachine runner(config);
    std::string error;
    EXPECT_TRUE(runner.Assemble(error)) << error;
    return runner.Run();
}

TEST(WholeMachineIdleTest, WaitingForAKeyIdlesAndTakesTheKeyAtOnce) {
    for (const char* program :
         {"wait_key_wait", "wait_key_poll", "wait_key_wait_graphics", "wait_key_poll_graphics"}) {
        SCOPED_TRACE(program);
        RunnerConfig config = WaitConfig(program, 10);
        std::string error;
        ASSERT_TRUE(ParseKeyScript("{wait:300}k", config.Typing, error)) << error;
        const RunResult result = RunGuest(config);
        ASSERT_EQ(result.Outcome, RunOutcome::ExitPort) << result.Error;
        EXPECT_EQ(result.ExitStatus, 'k');
        // Spinning, the guest would run tens of millions of instructions.
        EXPECT_LT(result.Instructions, 1'000'000u);
        EXPECT_GT(result.IdleSeconds, KEY_AFTER_SECONDS * 0.8);
        // The typist looks every 2 ms and the key wakes the guest at once;
        // left to the next batch end it would come about 0.7 s late. The
        // bound leaves room for the start and stop of a loaded host.
        EXPECT_LT(result.HostSeconds, KEY_AFTER_SECONDS + 0.1);
    }
}

// With no disk to start, the ROM waits for the key that restarts the machine;
// spinning there would cost a whole host core for as long as it waits. Once
// the typing is over, the next boot failure ends the run.
TEST(WholeMachineIdleTest, NothingToBootIdlesUntilAKeyRestarts) {
    RunnerConfig config;
    config.Seconds = 10;
    std::string error;
    ASSERT_TRUE(ParseKeyScript("{wait:300}k", config.Typing, error)) << error;
    const RunResult result = RunGuest(config);
    ASSERT_EQ(result.Outcome, RunOutcome::Failed);
    EXPECT_NE(result.Error.find("no drive holds a system to boot"), std::string::npos)
        << result.Error;
    EXPECT_GE(result.Restarts, 1u);
    EXPECT_LT(result.Instructions, 1'000'000u);
    EXPECT_GT(result.IdleSeconds, KEY_AFTER_SECONDS * 0.8);
}

// The line takes a second for the bytes, the guest waits for each
// transmitter-empty interrupt halted: the host waits with it rather than
// serve the serial poll instruction by instruction.
TEST(WholeMachineIdleTest, AGuestHaltedWhileTheLineSendsIdles) {
    RunnerConfig config;
    config.Loads.push_back({std::string(VEMLO_SERIAL_GUEST_DIR) + "/send-halted.bin", 0x1000, 0});
    config.ExitPort = EXIT_PORT;
    config.Seconds = 10;
    config.Com1Stdout = true;
    // What COM1 sends goes to standard output: not into the test's report.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    const RunResult result = RunGuest(config);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(null);
    close(saved);
    ASSERT_EQ(result.Outcome, RunOutcome::Shutdown) << result.Error;
    EXPECT_GT(result.HostSeconds, 0.9); // 480 bytes at 4800 baud
    EXPECT_GT(result.IdleSeconds, result.HostSeconds * 0.5);
}

TEST(WholeMachineIdleTest, ReleasingTheTimeSliceAnswersAndIdles) {
    const RunResult result = RunGuest(WaitConfig("wait_slice", KEY_AFTER_SECONDS));
    ASSERT_EQ(result.Outcome, RunOutcome::Exhausted) << "AL came back as " << result.ExitStatus;
    EXPECT_GT(result.IdleSeconds, KEY_AFTER_SECONDS * 0.8);
    EXPECT_LT(result.Instructions, 1'000'000u);
}

TEST(WholeMachineIdleTest, AGuestThatWorksIsNeverPutToSleep) {
    for (const char* program : {"wait_compute", "wait_busy_poll"}) {
        SCOPED_TRACE(program);
        const RunResult result = RunGuest(WaitConfig(program, KEY_AFTER_SECONDS));
        ASSERT_EQ(result.Outcome, RunOutcome::Exhausted);
        // The loop never held it back, for idling or for pacing.
        EXPECT_EQ(result.IdleSeconds, 0);
        EXPECT_EQ(result.PacedSeconds, 0);
    }
}

TEST(WholeMachineIdleTest, SpeedLimitHoldsThePresetRate) {
    constexpr double SECONDS = 2;
    for (const SpeedPreset& preset : SPEED_PRESETS) {
        if (preset.KiloInstructionsPerSecond == 0) continue;
        SCOPED_TRACE(std::string(preset.Name));
        RunnerConfig config = WaitConfig("wait_compute", SECONDS);
        config.SettingOverrides.clear();
        config.SpeedKips = preset.KiloInstructionsPerSecond;
        const RunResult result = RunGuest(config);
        const double rate = double(result.Instructions) / result.HostSeconds;
        const double target = preset.KiloInstructionsPerSecond * 1000.0;
        EXPECT_NEAR(rate, target, target * 0.1);
        EXPECT_GT(result.PacedSeconds, 0);
    }
}

} // namespace
} // namespace vemlo::test
