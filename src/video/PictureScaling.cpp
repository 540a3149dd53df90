/*
 * Places the picture in a window and converts positions between the two, one axis at a time.
 * ScaledPictureRect gives the rectangle whose start and length the two converters take. They are
 * inverses built on the same pixel-middle rule, so both must change together.
 */
#include "video/PictureScaling.h"

namespace vemlo {

namespace {

Rect Centred(int windowWidth, int windowHeight, int width, int height) {
    // An odd spare pixel goes to the right or bottom band.
    const int left = (windowWidth - width) / 2, top = (windowHeight - height) / 2;
    return {left, top, left + width, top + height};
}

// The largest rectangle of shape aspectWidth : aspectHeight in the window.
Rect Fitted(int windowWidth, int windowHeight, int aspectWidth, int aspectHeight) {
    // Cross-multiplying compares the shapes without fractions. A 1000 x 600 window at 4:3 has 3000
    // > 2400, so the height limits: the width is 2401 / 3 = 800 and Left is 100.
    if (int64_t(windowWidth) * aspectHeight <= int64_t(windowHeight) * aspectWidth) {
        const int height =
            int((int64_t(windowWidth) * aspectHeight + aspectWidth / 2) / aspectWidth);
        return Centred(windowWidth, windowHeight, windowWidth, height);
    }
    const int width = int((int64_t(windowHeight) * aspectWidth + aspectHeight / 2) / aspectHeight);
    return Centred(windowWidth, windowHeight, width, windowHeight);
}

} // namespace

Rect ScaledPictureRect(PictureScaling scaling, int windowWidth, int windowHeight, int pictureWidth,
                       int pictureHeight) {
    if (windowWidth <= 0 || windowHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) return {};
    switch (scaling) {
    case PictureScaling::STRETCH:
        return {0, 0, windowWidth, windowHeight};
    case PictureScaling::INTEGER: {
        const int factor = std::min(windowWidth / pictureWidth, windowHeight / pictureHeight);
        if (factor == 0) return Fitted(windowWidth, windowHeight, pictureWidth, pictureHeight);
        return Centred(windowWidth, windowHeight, factor * pictureWidth, factor * pictureHeight);
    }
    case PictureScaling::ASPECT_4_3:
        break;
    }
    return Fitted(windowWidth, windowHeight, 4, 3);
}

int WindowToPicture(int position, int rectStart, int rectLength, int pictureLength) {
    if (rectLength <= 0) return 0;
    // The picture pixel under the middle of the window pixel.
    const int offset = std::clamp(position - rectStart, 0, rectLength - 1);
    // With 320 picture pixels over 640, offset 3 gives 7 * 320 / 1280, which is pixel 1.
    return int((2 * int64_t(offset) + 1) * pictureLength / (2 * int64_t(rectLength)));
}

void PictureToWindow(int from, int to, int rectStart, int rectLength, int pictureLength, int& first,
                     int& end) {
    // Window pixel w shows picture pixel floor((2w + 1) P / 2R): the first w
    // that shows p is ceil((2pR - P) / 2P).
    auto firstShowing = [&](int p) {
        // A pictureLength of 0 clamps both ends to 0, so this return also avoids a division by
        // zero.
        if (p == 0) return rectStart;
        const int64_t twiceP = 2 * int64_t(pictureLength);
        // Adding twiceP - 1 rounds up: for R = 640, P = 320 and p = 1 it is 1599 / 640 = 2.
        return rectStart + int((2 * int64_t(p) * rectLength - pictureLength + twiceP - 1) / twiceP);
    };
    first = firstShowing(std::clamp(from, 0, pictureLength));
    end = firstShowing(std::clamp(to, 0, pictureLength));
}

} // namespace vemlo
