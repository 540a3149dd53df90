// A session recorded from outside the machine's thread, as the desktop
// program records one: FreeDOS booted deterministically, a command typed
// while it runs, and the headless runner's replay of the record ends on the
// same screen; a record file that cannot be written is refused at the start.
#include "pc/SessionRecorder.h"
#include "host/MemorySettingsBackend.h"
#include "host/SettingsTable.h"
#include "machine/MachineLifecycle.h"
#include "pc/AssembledMachine.h"
#include "vemlo-run/HeadlessUi.h"
#include "vemlo-run/KeyScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace vemlo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path WorkDir() {
    const fs::path dir =
        fs::temp_directory_path() / ("vemlo-session-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
}

fs::path FreshFloppy(const fs::path& dir) {
    const fs::path floppy = dir / "dos.img";
    fs::copy_file(fs::path(VEMLO_SHARED_DIR) / "guest-images/freedos-boot-1.4MB.img", floppy,
                  fs::copy_options::overwrite_existing);
    fs::permissions(floppy, fs::perms::owner_write, fs::perm_options::add);
    return floppy;
}

// Waits up to a minute of host time for the text on the screen.
bool WaitForText(AssembledMachine& pc, std::string_view text) {
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(20ms)) {
        if (pc.ScreenContainsText(text)) return true;
    }
    return false;
}

// Waits up to a minute for the prompt on a line below the text.
bool WaitForPromptAfter(AssembledMachine& pc, std::string_view text) {
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(20ms)) {
        const std::vector<std::string> lines = pc.ScreenText();
        const auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
        if (at != lines.end() && std::find(at, lines.end(), "A:\\>") != lines.end()) return true;
    }
    return false;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + '\n';
    return text;
}

// What the runner prints of the screen after replaying the record.
std::string ReplayedScreen(const fs::path& floppy, const fs::path& record) {
    const std::string command = std::string(VEMLO_RUN) + " --drive-a '" + floppy.string() +
                                "' --replay '" + record.string() + "' --screen-text";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0) << out;
    return out;
}

// The record begins at the start of a deterministic machine, or (as the
// desktop program's begins) at a restart of a machine that ran on host time,
// its guest time then held to the host's: the session takes at least as long
// on the wall as the guest saw. Both run translated: blocks the tier kept
// from a run on host time would move where the checks fall.
class SessionRecorderTest : public ::testing::TestWithParam<bool> {};

TEST_P(SessionRecorderTest, TypedSessionReplaysToTheSameScreen) {
    const bool restarted = GetParam();
    const fs::path dir = WorkDir();
    const fs::path record = dir / "session.rec";
    const fs::path floppy = FreshFloppy(dir);
    HeadlessUi ui;
    auto backend = std::make_unique<MemorySettingsBackend>();
    backend->WriteString("Disks", "DriveA", floppy.string());
    backend->WriteString("Disks", "DriveB", "");
    AssembledMachine pc(std::move(backend), ui);
    pc.Install("", 640, 400, 8, nullptr);
    Machine& machine = pc.GetMachine();
    WriteSetting(pc.Settings(), settings::TRANSLATE_CODE, 1);
    if (!restarted) WriteSetting(pc.Settings(), settings::DETERMINISTIC, 1);
    SessionRecorder recorder(pc);
    std::string error;
    ASSERT_TRUE(recorder.Open(record.string(), error)) << error;
    if (!restarted) recorder.Begin();
    ASSERT_TRUE(StartMachine(machine));
    ASSERT_TRUE(StartEmulationThread(machine));
    if (restarted) {
        ASSERT_TRUE(WaitForText(pc, "A:\\>"));
        ASSERT_TRUE(StopMachine(machine));
        recorder.Begin();
        ASSERT_TRUE(RestartDeterministic(machine, true));
        ASSERT_NE(machine.Run.Translator, nullptr);
    }
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitForText(pc, "A:\\>"));
    std::vector<KeyScriptStep> keys;
    ASSERT_TRUE(ParseKeyScript("dir{Enter}", keys, error)) << error;
    for (const KeyScriptStep& key : keys)
        recorder.Give(key);
    ASSERT_TRUE(WaitForPromptAfter(pc, "bytes free"));
    EXPECT_TRUE(recorder.Stop(error)) << error;
    EXPECT_FALSE(recorder.Recording());
    // Given after the end, a key is neither recorded nor typed.
    recorder.Give(keys.front());
    const std::string recorded = Joined(pc.ScreenText());
    const auto hostUs = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - started)
                            .count();
    TeardownMachine(machine);
    if (restarted) {
        EXPECT_GE(uint64_t(hostUs), machine.Time.NowUs() * 9 / 10);
    }

    EXPECT_NE(recorded.find("bytes free"), std::string::npos);
    EXPECT_EQ(ReplayedScreen(FreshFloppy(dir), record), recorded);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(StartOrRestart, SessionRecorderTest, ::testing::Bool());

TEST(SessionRecorderStartTest, UnwritableRecordIsRefusedAtTheStart) {
    HeadlessUi ui;
    AssembledMachine pc(std::make_unique<MemorySettingsBackend>(), ui);
    pc.Install("", 640, 400, 8, nullptr);
    SessionRecorder recorder(pc);
    std::string error;
    const std::string path = (WorkDir() / "no such folder" / "session.rec").string();
    EXPECT_FALSE(recorder.Open(path, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_FALSE(recorder.Recording());
}

} // namespace
} // namespace vemlo::test
