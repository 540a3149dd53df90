// Golden pictures of whole screens: the text screen with every glyph and
// colours, and modes 4, 5 and 6, each at surface depths 2, 4 and 8 in a
// 640x400 window.
#include "video/GoldenPicture.h"
#include "video/VideoFixture.h"

namespace vemlo::test {
namespace {

// Text: all 256 glyphs on the first rows, every attribute below, a box.
void DrawTextScreen(VideoFixture& f) {
    uint8_t* v = f.Vram();
    for (int i = 0; i < 256; ++i) {
        v[i * 2] = uint8_t(i);
        v[i * 2 + 1] = 0x07;
    }
    for (int i = 0; i < 128; ++i) {
        const int cell = 5 * 80 + i + (i / 64) * 16;
        v[cell * 2] = uint8_t('A' + i % 26);
        v[cell * 2 + 1] = uint8_t(i);
    }
    const char* box[] = {"\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB", "\xBA Vemlo! \xBA",
                         "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC"};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; box[r][c]; ++c) {
            v[((10 + r) * 80 + 2 + c) * 2] = uint8_t(box[r][c]);
            v[((10 + r) * 80 + 2 + c) * 2 + 1] = 0x1E;
        }
    for (int i = 0; i < 16; ++i) { // shade and block rows that must join
        v[(14 * 80 + 2 + i) * 2] = uint8_t(0xB0 + i % 3);
        v[(15 * 80 + 2 + i) * 2] = 0xDB;
    }
}

// Graphics: colour bars of every pixel value, a diagonal, and text.
void DrawGraphicsScreen(VideoFixture& f, uint8_t mode) {
    f.Int10(mode);
    const int width = mode == 6 ? 640 : 320, values = mode == 6 ? 2 : 4;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < width; ++x)
            f.Int10(uint16_t(0x0C00 | ((x * values / width) & 3)), 0, uint16_t(x), uint16_t(y));
    for (int i = 0; i < 200; ++i)
        f.Int10(0x0C83, 0, uint16_t(i * width / 200), uint16_t(i));
    f.Int10(0x0200, 0, 0, 0x1602);
    for (const char* c = "Mode 4/5/6 graphics"; *c; ++c)
        f.Int10(uint16_t(0x0E00 | *c), 0x0002);
}

void CheckGolden(VideoFixture& f, const std::string& name) {
    DisplayTick(f.State, true);
    CheckGoldenSurface(f.Screen.Surface, name);
}

class GoldenPicture : public ::testing::TestWithParam<int> {};

TEST_P(GoldenPicture, TextScreen) {
    VideoFixture f(640, 400, GetParam());
    DrawTextScreen(f);
    CheckGolden(f, "text-d" + std::to_string(GetParam()));
}

TEST_P(GoldenPicture, GraphicsModes) {
    for (uint8_t mode : {4, 5, 6}) {
        VideoFixture f(640, 400, GetParam());
        DrawGraphicsScreen(f, mode);
        CheckGolden(f, "mode" + std::to_string(mode) + "-d" + std::to_string(GetParam()));
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, GoldenPicture, ::testing::Values(2, 4, 8),
                         [](const auto& testCase) {
                             return "Depth" + std::to_string(testCase.param);
                         });

} // namespace
} // namespace vemlo::test
