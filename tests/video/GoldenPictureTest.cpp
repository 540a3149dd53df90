// Golden pictures of whole screens: the text screen with every glyph and
// colours, and modes 4, 5 and 6, each at surface depths 2, 4 and 8 in a
// 640x400 window. The pictures in golden/ are compared pixel by pixel; run
// with VEMLO_UPDATE_GOLDEN=1 to write them anew after a deliberate change.
#include "ScreenCapture.h"
#include "VideoFixture.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace vemlo::test {
namespace {

struct Picture {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;
};

Picture ReadPng(const std::string& path) {
    Picture p;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return p;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    p.Width = int(png_get_image_width(png, info));
    p.Height = int(png_get_image_height(png, info));
    p.Rgb.resize(size_t(p.Width) * p.Height * 3);
    for (int y = 0; y < p.Height; ++y)
        png_read_row(png, &p.Rgb[size_t(y) * p.Width * 3], nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return p;
}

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
    const std::string path = std::string(VEMLO_GOLDEN_DIR) + "/" + name + ".png";
    if (std::getenv("VEMLO_UPDATE_GOLDEN")) {
        std::string error;
        ASSERT_TRUE(WriteSurfacePng(f.Screen.Surface, path, &error)) << error;
        std::fprintf(stderr, "rewrote %s\n", path.c_str());
        return;
    }
    const std::string actualPath =
        (std::filesystem::temp_directory_path() / ("vemlo-" + name + ".png")).string();
    ASSERT_TRUE(WriteSurfacePng(f.Screen.Surface, actualPath, nullptr));
    const Picture expected = ReadPng(path), actual = ReadPng(actualPath);
    ASSERT_GT(expected.Width, 0) << "missing golden picture " << path;
    ASSERT_EQ(actual.Width, expected.Width);
    ASSERT_EQ(actual.Height, expected.Height);
    size_t differing = 0;
    for (size_t i = 0; i < actual.Rgb.size(); i += 3)
        differing += !std::equal(&actual.Rgb[i], &actual.Rgb[i] + 3, &expected.Rgb[i]);
    EXPECT_EQ(differing, 0u) << name << " differs; the new picture is " << actualPath;
    if (differing == 0) std::filesystem::remove(actualPath);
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
                         [](const auto& info) { return "Depth" + std::to_string(info.param); });

} // namespace
} // namespace vemlo::test
