// The headless runner's screen outputs on a real machine start: the start
// banner and the no-system message are on the text page, --until-text ends
// the run with status 0, and --screenshot writes the surface at the size the
// window and depth options give, with what the host graphics mode drew.
// Settings the start cannot use are named on standard error, once. --port-map
// follows every port of the assembled machine to its device.
#include "host/TestSupport.h"
#include "video/PngPicture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Outcome {
    int Status = -1;
    std::string Output;
};

Outcome RunRunner(const std::string& arguments) {
    const std::string command = std::string(VEMLO_RUN) + " " + arguments + " 2>&1";
    Outcome o;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return o;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        o.Output.append(buffer.data(), n);
    const int status = pclose(pipe);
    o.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

using vemlo::test::Picture;
using vemlo::test::ReadPng;

std::pair<int, int> PngSize(const std::string& path) {
    const Picture p = ReadPng(path);
    return {p.Width, p.Height};
}

TEST(RunnerOutputs, UntilTextEndsTheRunAndScreenTextShowsThePage) {
    const Outcome o = RunRunner("--seconds 20 --until-text \"No Operating System\" --screen-text");
    EXPECT_EQ(o.Status, 0) << o.Output;
    EXPECT_NE(o.Output.find("Starting Vemlo-PC"), std::string::npos) << o.Output;
}

TEST(RunnerOutputs, PortMapNamesTheDeviceOfEveryPort) {
    const Outcome o =
        RunRunner("--seconds 20 --until-text \"No Operating System\" --exit-port F4 --port-map "
                  "--set Printer/Enabled=1");
    ASSERT_EQ(o.Status, 0) << o.Output;
    const std::string expected = "0020-0021  interrupt controller\n"
                                 "0040-0043  interval timer\n"
                                 "0060-0063  keyboard and system control\n"
                                 "00F4       exit port\n"
                                 "02F8-02FF  COM2\n"
                                 "0378-037A  LPT1\n"
                                 "03D4-03DA  video adapter\n"
                                 "03F8-03FF  COM1\n";
    EXPECT_NE(o.Output.find(expected), std::string::npos) << o.Output;
}

TEST(RunnerOutputs, ScreenshotForWindowAndDepth) {
    struct Case {
        const char* options;
        int width, height;
    };
    const vemlo::test::TempDir directory;
    const std::string path = directory / "shot.png";
    for (const Case c : {Case{"", 640, 400}, Case{"--window 800x600 --depth 2", 640, 600},
                         Case{"--window 640x200 --depth 4", 640, 225}}) {
        const Outcome o = RunRunner(std::string("--seconds 20 --until-text \"Press any key\" ") +
                                    c.options + " --screenshot " + path);
        EXPECT_EQ(o.Status, 0) << o.Output;
        EXPECT_EQ(PngSize(path), std::make_pair(c.width, c.height)) << c.options;
        std::filesystem::remove(path);
    }
}

// The host graphics mode draws on the surface itself: the screenshot shows
// the diagonal of the guest program, one black pixel in each column.
TEST(RunnerOutputs, ScreenshotShowsTheHostGraphicsDiagonal) {
    const vemlo::test::TempDir directory;
    const std::string path = directory / "diagonal.png";
    const Outcome o = RunRunner(std::string("--load ") + VEMLO_HOST_GRAPHICS_GUESTS +
                                "/diagonal.bin@1000:0000 --exit-port F4 --seconds 20 "
                                "--screenshot " +
                                path);
    ASSERT_EQ(o.Status, 0) << o.Output;
    const Picture p = ReadPng(path);
    ASSERT_EQ(p.Width, 640);
    for (int x = 0; x < 640; ++x) {
        int black = 0;
        for (int y = 0; y < 200; ++y)
            black += p.Black(x, y);
        ASSERT_EQ(black, 1) << "column " << x;
    }
    EXPECT_TRUE(p.Black(0, 0) && p.Black(639, 199));
}

TEST(RunnerOutputs, ScreenshotThatCannotBeWrittenFailsTheRun) {
    const Outcome o = RunRunner(
        "--seconds 20 --until-text \"Press any key\" --screenshot /nonexistent/dir/shot.png");
    EXPECT_EQ(o.Status, 125) << o.Output;
    EXPECT_NE(o.Output.find("/nonexistent/dir/shot.png"), std::string::npos) << o.Output;
}

TEST(RunnerOutputs, BadScreenOptionsAreRefused) {
    for (const char* options :
         {"--depth 3", "--window 100x100", "--window 640", "--until-text \"\""}) {
        const Outcome o = RunRunner(options);
        EXPECT_EQ(o.Status, 125) << options;
    }
}

// Each problem once with the setting, its value and the reason, however
// often the guest restarts the machine (this one restarts at once, over and
// over, until the run's second is up).
TEST(RunnerOutputs, SettingsThatCannotBeUsedAreNamedOnceWithTheReason) {
    const std::string directory = std::filesystem::temp_directory_path().string();
    struct Case {
        std::string options;
        std::string line;
    };
    const Case cases[] = {
        {"--com1 /nonexistent/tty",
         "COM1: cannot open /nonexistent/tty (Communications/Device1): No such file or directory; "
         "the port stays unconnected"},
        {"--set Communications/COM2=3 --set Communications/Device3=" + directory,
         "COM2: cannot open " + directory +
             " (Communications/Device3): Is a directory; the port "
             "stays unconnected"},
        {"--set Communications/COM1=12",
         "COM1: Communications/COM1 = 12 names no host port (1-10); the port stays unconnected"},
        {"--set Hardware/BaseMemorySize=1000",
         "Hardware/BaseMemorySize = 1000 is out of range; 736 is used"},
        {"--set Display/SurfaceDepth=5", "Display/SurfaceDepth = 5 is out of range; 8 is used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const Outcome o = RunRunner(c.options + " --load " VEMLO_MACHINE_GUESTS
                                                "/restart_loop.bin@1000:0000 --seconds 1 --stats");
        EXPECT_EQ(o.Status, 2) << o.Output;
        const size_t at = o.Output.find(c.line);
        ASSERT_NE(at, std::string::npos) << o.Output;
        EXPECT_EQ(o.Output.find(c.line, at + 1), std::string::npos) << "named twice";
        EXPECT_EQ(o.Output.find("restarts: 0"), std::string::npos) << "the guest did not restart";
    }
    // Settings it can use: not a word.
    const Outcome quiet =
        RunRunner("--load " VEMLO_MACHINE_GUESTS "/exit42.bin@1000:0000 --exit-port F4");
    EXPECT_EQ(quiet.Status, 42);
    EXPECT_EQ(quiet.Output, "");
}

} // namespace
