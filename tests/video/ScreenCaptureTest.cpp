// What the headless runner reports: the text page as UTF-8 lines, the text
// search, and the PNG of the surface.
#include "video/ScreenCapture.h"
#include "host/Cp437.h"
#include "host/TestSupport.h"
#include "video/VideoFixture.h"

#include <filesystem>

namespace vemlo::test {
namespace {

TEST(Cp437, MapsToUtf8) {
    struct Case {
        uint8_t code;
        const char* utf8;
    };
    for (const Case c :
         {Case{'A', "A"}, Case{0x01, "\u263A"}, Case{0x82, "\u00E9"}, Case{0xC9, "\u2554"},
          Case{0xE0, "\u03B1"}, Case{0xDB, "\u2588"}, Case{0x7F, "\u2302"}, Case{0x00, " "}}) {
        // The function appends, so each code needs its own empty string.
        std::string out;
        AppendCp437AsUtf8(out, c.code);
        EXPECT_EQ(out, c.utf8) << int(c.code);
    }
}

TEST(ScreenText, DisplayedPageAsLines) {
    VideoFixture f;
    WriteBootString(f.State, "Hello\r\n", 7);
    // Direct stores at row 1: 160 bytes per row, with characters on the even offsets.
    f.Vram()[160 + 0] = 0xC9;
    f.Vram()[160 + 2] = 0xCD;
    std::vector<std::string> lines = ScreenTextLines(f.State);
    ASSERT_EQ(lines.size(), 25u);
    // Exact equality also shows that the blanks after the text are trimmed; a row of nothing but
    // blanks becomes an empty string.
    EXPECT_EQ(lines[0], "Hello");
    EXPECT_EQ(lines[1], "\u2554\u2550");
    EXPECT_EQ(lines[2], "");
    EXPECT_TRUE(ScreenContainsText(f.State, "llo"));
    EXPECT_TRUE(ScreenContainsText(f.State, "\u2554"));
    // The two pieces are neighbours in reading order, but a match may not run over a line end.
    EXPECT_FALSE(ScreenContainsText(f.State, "Hello\u2554"));
    f.Int10(0x0501); // another page is displayed
    EXPECT_FALSE(ScreenContainsText(f.State, "Hello"));
}

TEST(ScreenText, GraphicsModesAreReadBackFromThePixels) {
    for (uint16_t mode : {4, 6}) {
        VideoFixture f;
        f.Int10(mode);
        f.Int10(0x0200, 0, 0, 0x0301);
        for (char c : std::string("Ready."))
            f.Int10(uint16_t(0x0E00 | uint8_t(c)), 0x0003);
        f.Int10(0x0C01, 0, 100, 190); // a stray pixel matches nothing
        const std::vector<std::string> lines = ScreenTextLines(f.State);
        ASSERT_EQ(lines.size(), 25u);
        EXPECT_EQ(lines[3], " Ready.") << mode;
        EXPECT_EQ(lines[23], "") << mode;
        EXPECT_TRUE(ScreenContainsText(f.State, "Ready")) << mode;
    }
}

TEST(ScreenText, FortyColumnPages) {
    VideoFixture f;
    f.Int10(0x0001);
    // Column 27h is 39, the last of 40, so the first character fills the row and the second one
    // starts the next.
    f.Int10(0x0200, 0, 0, 0x0027);
    f.Int10(0x0E41);
    f.Int10(0x0E42); // wraps to row 1
    std::vector<std::string> lines = ScreenTextLines(f.State);
    EXPECT_EQ(lines[0], std::string(39, ' ') + "A");
    EXPECT_EQ(lines[1], "B");
}

TEST(Screenshot, WritesThePngAndReportsFailures) {
    VideoFixture f;
    f.Render();
    const TempDir directory;
    const std::filesystem::path path = directory / "shot.png";
    std::string error;
    ASSERT_TRUE(WriteSurfacePng(f.Screen.Surface, path.string(), &error)) << error;
    EXPECT_GT(std::filesystem::file_size(path), 100u);
    // The directory does not exist, so the file cannot be created; the call must return false and
    // put the reason in the string.
    EXPECT_FALSE(WriteSurfacePng(f.Screen.Surface, "/nonexistent-dir/x.png", &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos);
}

} // namespace
} // namespace vemlo::test
