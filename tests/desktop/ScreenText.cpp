// Reads the text off a screenshot of the desktop program's window. The
// display window is the band of rows between the menu bar and the status
// line (the whole shot in full screen): the longest run of rows whose first
// or last pixel is dark, as the guest's black screen is and the light bars
// of the window are not. It shows the 640 x 400 window
// picture at 4:3, and the picture the 80 x 25 text screen in cells of 8 x 16
// pixels (the 8-row font, each row twice); each picture pixel is read at the
// middle of where it is shown. Each cell is split into its two colours and
// matched against the font; a cell that matches no glyph reads as '?'.
// Prints 25 lines, or with --picture-rect where the picture is in the shot
// ("X Y WIDTH HEIGHT").
#include "video/Fonts.h"
#include "video/PictureScaling.h"

#include <QImage>

#include <array>
#include <cstdio>
#include <optional>
#include <string>

namespace {

constexpr int COLUMNS = 80, ROWS = 25, CELL_WIDTH = 8, CELL_HEIGHT = 16;
constexpr int PICTURE_WIDTH = COLUMNS * CELL_WIDTH, PICTURE_HEIGHT = ROWS * CELL_HEIGHT;

// The display window's rows in the shot, and the picture's place in them.
vemlo::Rect FindPicture(const QImage& shot) {
    auto shows = [&](int y) {
        return qGray(shot.pixel(0, y)) < 100 || qGray(shot.pixel(shot.width() - 1, y)) < 100;
    };
    int bestTop = 0, bestHeight = 0;
    for (int y = 0; y < shot.height();) {
        if (!shows(y)) {
            ++y;
            continue;
        }
        const int top = y;
        while (y < shot.height() && shows(y))
            ++y;
        if (y - top > bestHeight) bestTop = top, bestHeight = y - top;
    }
    vemlo::Rect r = vemlo::ScaledPictureRect(vemlo::PictureScaling::ASPECT_4_3, shot.width(),
                                             bestHeight, PICTURE_WIDTH, PICTURE_HEIGHT);
    r.Top += bestTop;
    r.Bottom += bestTop;
    return r;
}

// The window picture back at its own size.
QImage Picture(const QImage& shot, const vemlo::Rect& r) {
    QImage picture(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
    for (int y = 0; y < PICTURE_HEIGHT; ++y)
        for (int x = 0; x < PICTURE_WIDTH; ++x)
            picture.setPixel(x, y,
                             shot.pixel(r.Left + (2 * x + 1) * r.Width() / (2 * PICTURE_WIDTH),
                                        r.Top + (2 * y + 1) * r.Height() / (2 * PICTURE_HEIGHT)));
    return picture;
}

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
    const bool rectOnly = argc == 3 && std::string(argv[1]) == "--picture-rect";
    if (argc != 2 && !rectOnly) {
        std::fprintf(stderr, "usage: %s [--picture-rect] SCREENSHOT.png\n", argv[0]);
        return 2;
    }
    const char* file = argv[argc - 1];
    const QImage shot(QString::fromLocal8Bit(file));
    const vemlo::Rect r = shot.isNull() ? vemlo::Rect{} : FindPicture(shot);
    if (r.Width() < PICTURE_WIDTH / 2 || r.Height() < PICTURE_HEIGHT / 2) {
        std::fprintf(stderr, "%s: %s is no screenshot of the window\n", argv[0], file);
        return 2;
    }
    if (rectOnly) {
        std::printf("%d %d %d %d\n", r.Left, r.Top, r.Width(), r.Height());
        return 0;
    }
    const QImage picture = Picture(shot, r);
    vemlo::FontSet fonts;
    const uint8_t* font = vemlo::RowFont(fonts, 8);
    if (!font) {
        std::fprintf(stderr, "%s: the 8-row font is missing\n", argv[0]);
        return 2;
    }
    for (int row = 0; row < ROWS; ++row) {
        std::string line;
        for (int column = 0; column < COLUMNS; ++column) {
            const auto bits = CellBits(picture, column * CELL_WIDTH, row * CELL_HEIGHT);
            line += bits ? Match(font, *bits) : ' ';
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        std::puts(line.c_str());
    }
    vemlo::ReleaseFonts(fonts);
    return 0;
}
