// Reads the text off a screenshot of the desktop program's window: the
// bottom 640 x 400 pixels of the window are the display window, which shows
// the 80 x 25 text screen in cells of 8 x 16 pixels (the 8-row font, each
// row twice). Each cell is split into its two colours and matched against
// the font; a cell that matches no glyph reads as '?'. Prints 25 lines.
#include "video/Fonts.h"

#include <QImage>

#include <array>
#include <cstdio>
#include <optional>
#include <string>

namespace {

constexpr int COLUMNS = 80, ROWS = 25, CELL_WIDTH = 8, CELL_HEIGHT = 16;
constexpr int DISPLAY_WIDTH = COLUMNS * CELL_WIDTH, DISPLAY_HEIGHT = ROWS * CELL_HEIGHT;

using Bitmap = std::array<uint8_t, 8>;

// The cell's pixels brighter than the middle of its darkest and brightest,
// one bit per pixel, leftmost in bit 7; nullopt for a cell of one colour.
std::optional<Bitmap> CellBits(const QImage& image, int left, int top) {
    int darkest = 255 * 3, brightest = 0;
    auto level = [&](int x, int y) {
        const QRgb p = image.pixel(left + x, top + y);
        return qRed(p) + qGreen(p) + qBlue(p);
    };
    for (int y = 0; y < CELL_HEIGHT; y += 2)
        for (int x = 0; x < CELL_WIDTH; ++x) {
            darkest = std::min(darkest, level(x, y));
            brightest = std::max(brightest, level(x, y));
        }
    if (brightest == darkest) return std::nullopt;
    Bitmap bits{};
    for (int row = 0; row < 8; ++row)
        for (int x = 0; x < CELL_WIDTH; ++x)
            if (2 * level(x, 2 * row) > darkest + brightest) bits[row] |= uint8_t(0x80 >> x);
    return bits;
}

// The character of the glyph (or the inverted glyph), printable ASCII first.
char Match(const uint8_t* font, const Bitmap& bits) {
    auto matches = [&](int c, uint8_t invert) {
        for (int row = 0; row < 8; ++row)
            if (uint8_t(font[c * 8 + row] ^ invert) != bits[row]) return false;
        return true;
    };
    for (uint8_t invert : {uint8_t(0), uint8_t(0xFF)}) {
        for (int c = 0x21; c < 0x7F; ++c)
            if (matches(c, invert)) return char(c);
        for (int c = 0; c < 256; ++c)
            if (matches(c, invert)) return (c == 0 || c == 0x20 || c == 0xFF) ? ' ' : '.';
    }
    return '?';
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SCREENSHOT.png\n", argv[0]);
        return 2;
    }
    const QImage shot(QString::fromLocal8Bit(argv[1]));
    if (shot.width() < DISPLAY_WIDTH || shot.height() < DISPLAY_HEIGHT) {
        std::fprintf(stderr, "%s: %s is no screenshot of the window\n", argv[0], argv[1]);
        return 2;
    }
    vemlo::FontSet fonts;
    const uint8_t* font = vemlo::RowFont(fonts, 8);
    if (!font) {
        std::fprintf(stderr, "%s: the 8-row font is missing\n", argv[0]);
        return 2;
    }
    const int top = shot.height() - DISPLAY_HEIGHT;
    for (int row = 0; row < ROWS; ++row) {
        std::string line;
        for (int column = 0; column < COLUMNS; ++column) {
            const auto bits = CellBits(shot, column * CELL_WIDTH, top + row * CELL_HEIGHT);
            line += bits ? Match(font, *bits) : ' ';
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        std::puts(line.c_str());
    }
    vemlo::ReleaseFonts(fonts);
    return 0;
}
