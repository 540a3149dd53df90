// Command-line splitting and starting a detached program.
#include "host/ProcessStart.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sys/wait.h>
#include <thread>

namespace vemlo::test {
namespace {

struct SplitCase {
    const char* line;
    std::vector<std::string> args;
};

TEST(SplitCommandLine, FollowsTheQuotingConvention) {
    const SplitCase cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b  c", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x\"y z\"w", {"xy zw"}},
        {"\"\"", {""}},
        {"C:\\dir\\prog.exe arg", {"C:\\dir\\prog.exe", "arg"}},
        {"a\\\\\"b c\"", {"a\\b c"}}, // 2 backslashes + quote: one backslash, quote delimits
        {"a\\\"b", {"a\"b"}},         // 1 backslash + quote: literal quote
        {"a\\\\\\\"b", {"a\\\"b"}},   // 3 backslashes + quote: one backslash, literal quote
        {"\"dir\\\\\" next", {"dir\\", "next"}},
        {"\"a\"\"b\"", {"a\"b"}}, // doubled quote inside quotes
        {"\"unterminated arg", {"unterminated arg"}},
        {"\"10003\" \"App\" \"%P\" 1024", {"10003", "App", "%P", "1024"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
    }
}

TEST(StartProcess, StartsTheProgramWithItsArguments) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vemlo-start-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path made = dir / "made by child";
    // The space in the name must survive as one argument; no shell is involved.
    ASSERT_TRUE(StartProcess("touch \"" + made.string() + "\""));
    bool appeared = false;
    for (int i = 0; i < 500 && !appeared; ++i) {
        appeared = fs::exists(made);
        if (!appeared) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(appeared);
    fs::remove_all(dir);
}

TEST(StartProcess, LeavesNoChildToWaitFor) {
    ASSERT_TRUE(StartProcess("sleep 2"));
    // The program was handed to init: this process has no child left, not
    // even a zombie, while the program still runs.
    int status = 0;
    errno = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(StartProcess, ReportsFailure) {
    EXPECT_FALSE(StartProcess(""));
    EXPECT_FALSE(StartProcess("/nonexistent/vemlo-no-such-program arg"));
    EXPECT_FALSE(StartProcess("vemlo-no-such-program-on-path"));
}

TEST(StartProcess, ShellSyntaxIsNotInterpreted) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vemlo-noshell-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path target = dir / "x";
    // Through a shell this would create the file; here ';' is just an argument to echo.
    ASSERT_TRUE(StartProcess("echo ; touch " + target.string()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(target));
    fs::remove_all(dir);
}

} // namespace
} // namespace vemlo::test
