// The headless runner's screen outputs on a real machine start: the start
// banner and the no-system message are on the text page, --until-text ends
// the run with status 0, and --screenshot writes the surface at the size the
// window and depth options give.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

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

std::pair<int, int> PngSize(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return {0, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {0, 0};
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    std::pair<int, int> size{int(png_get_image_width(png, info)),
                             int(png_get_image_height(png, info))};
    png_destroy_read_struct(&png, &info, nullptr);
    return size;
}

TEST(RunnerOutputs, UntilTextEndsTheRunAndScreenTextShowsThePage) {
    const Outcome o = RunRunner("--seconds 20 --until-text \"No Operating System\" --screen-text");
    EXPECT_EQ(o.Status, 0) << o.Output;
    EXPECT_NE(o.Output.find("Starting Vemlo-PC"), std::string::npos) << o.Output;
}

TEST(RunnerOutputs, ScreenshotForWindowAndDepth) {
    struct Case {
        const char* options;
        int width, height;
    };
    for (const Case c : {Case{"", 640, 400}, Case{"--window 800x600 --depth 2", 640, 600},
                         Case{"--window 640x200 --depth 4", 640, 225}}) {
        const std::string path =
            (std::filesystem::temp_directory_path() / "vemlo-runner-shot.png").string();
        std::filesystem::remove(path);
        const Outcome o = RunRunner(std::string("--seconds 20 --until-text \"Press any key\" ") +
                                    c.options + " --screenshot " + path);
        EXPECT_EQ(o.Status, 0) << o.Output;
        EXPECT_EQ(PngSize(path), std::make_pair(c.width, c.height)) << c.options;
        std::filesystem::remove(path);
    }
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

} // namespace
