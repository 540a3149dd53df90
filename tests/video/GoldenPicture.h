// Golden pictures: a surface compared pixel by pixel with a PNG file in
// golden/; with VEMLO_UPDATE_GOLDEN=1 the file is written anew instead.
#pragma once

#include "DisplaySurface.h"
#include "ScreenCapture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vemlo::test {

struct Picture {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;
};

inline Picture ReadPng(const std::string& path) {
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

inline void CheckGoldenSurface(const DisplaySurface& surface, const std::string& name) {
    const std::string path = std::string(VEMLO_GOLDEN_DIR) + "/" + name + ".png";
    if (std::getenv("VEMLO_UPDATE_GOLDEN")) {
        std::string error;
        ASSERT_TRUE(WriteSurfacePng(surface, path, &error)) << error;
        std::fprintf(stderr, "rewrote %s\n", path.c_str());
        return;
    }
    const std::string actualPath =
        (std::filesystem::temp_directory_path() / ("vemlo-" + name + ".png")).string();
    ASSERT_TRUE(WriteSurfacePng(surface, actualPath, nullptr));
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

} // namespace vemlo::test
