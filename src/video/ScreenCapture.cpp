/*
 * Reads the displayed page back as text and writes the surface as a PNG. Text comes from the video
 * window or, in graphics modes, from recognised glyphs; the PNG comes from the surface pixels
 * alone, so it holds what was last drawn there.
 */
#include "video/ScreenCapture.h"

#include "host/Cp437.h"
#include "video/VideoBios.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace vemlo {

std::vector<std::string> ScreenTextLines(const Video& video) {
    const VideoAdapter& a = video.Adapter;
    std::vector<std::string> lines;
    if (!video.Window) return lines;
    // DisplayStart counts two-byte cells, hence the doubling to a byte offset.
    const uint32_t start = uint32_t(a.DisplayStart) * 2;
    for (int row = 0; row < 25; ++row) {
        std::string line;
        size_t kept = 0;
        for (int col = 0; col < a.Columns; ++col) {
            const uint32_t b = start + (uint32_t(row) * a.Columns + col) * 2;
            const uint8_t c = !a.TextMode()
                                  ? ReadGraphicsCharacter(video, uint8_t(row), uint8_t(col))
                              : b < VIDEO_WINDOW_SIZE ? video.Window[b]
                                                      : 0x20;
            AppendCp437AsUtf8(line, c);
            // Codes 0x20, 0x00 and 0xFF count as blank. The length is kept in UTF-8 bytes, since a
            // character may take several.
            if (c != 0x20 && c != 0x00 && c != 0xFF) kept = line.size();
        }
        line.resize(kept);
        lines.push_back(std::move(line));
    }
    return lines;
}

bool ScreenContainsText(const Video& video, std::string_view text) {
    if (text.empty()) return true;
    // Rows are searched one by one, so text that runs over a row end is not found.
    for (const std::string& line : ScreenTextLines(video))
        if (line.find(text) != std::string::npos) return true;
    return false;
}

bool WriteSurfacePng(const DisplaySurface& surface, const std::string& path, std::string* error) {
    return WriteSurfacePng(surface, {0, 0, surface.Width, surface.Height}, path, error);
}

bool WriteSurfacePng(const DisplaySurface& surface, const Rect& area, const std::string& path,
                     std::string* error) {
    const Rect r = Intersect(area, {0, 0, surface.Width, surface.Height});
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (surface.Bits.empty() || surface.ColourTable.empty() || r.Empty())
        return fail("no display surface");
    // The deleter closes the file on each return below.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) return fail("cannot create " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // One test covers both failures, because info stays null when png is null.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return fail("out of memory");
    }
    // No error callback was given, so a libpng error in the calls below jumps back to here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return fail("cannot write " + path);
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, r.Width(), r.Height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(r.Width()) * 3);
    for (int y = 0; y < r.Height(); ++y) {
        for (int x = 0; x < r.Width(); ++x) {
            const uint16_t v = surface.Pixel(r.Left + x, r.Top + y);
            const Rgb c = v < surface.ColourTable.size() ? surface.ColourTable[v] : 0;
            // PNG wants red first: 0x000080 is written as 00, 00, 80.
            row[x * 3] = uint8_t(c >> 16);
            row[x * 3 + 1] = uint8_t(c >> 8);
            row[x * 3 + 2] = uint8_t(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may fail only now, for instance on a full disk; the result of the later fclose
    // is not looked at.
    if (std::fflush(file.get()) != 0) return fail("cannot write " + path);
    return true;
}

} // namespace vemlo
