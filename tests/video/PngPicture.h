// A PNG file read back as 8-bit RGB, for tests that check pictures the
// program wrote; an unreadable file gives an empty picture.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vemlo::test {

struct Picture {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgb; // three bytes a pixel, rows top to bottom

    bool Black(int x, int y) const {
        const size_t at = (size_t(y) * Width + x) * 3;
        return Rgb[at] == 0 && Rgb[at + 1] == 0 && Rgb[at + 2] == 0;
    }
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

} // namespace vemlo::test
