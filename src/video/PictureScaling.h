// How the window picture (the display's client area, drawn at its own fixed
// size by the display logic) is brought to a window of any size: kept at the
// shape of a 4:3 monitor, enlarged by whole multiples only, or stretched to
// the window. One mapping serves painting and the pointer, so a click lands
// on the picture pixel that is shown under it.
#pragma once

#include "video/Rect.h"

#include <cstdint>

namespace vemlo {

enum class PictureScaling : int32_t { ASPECT_4_3 = 0, INTEGER = 1, STRETCH = 2 };

// The rectangle of a window of windowWidth x windowHeight that shows the
// picture, centred; the rest of the window is a black band. Integer scaling
// in a window smaller than the picture shrinks it keeping its shape.
Rect ScaledPictureRect(PictureScaling scaling, int windowWidth, int windowHeight, int pictureWidth,
                       int pictureHeight);

// The picture pixel that a window pixel of one axis shows: the one under its
// middle (clamped to the picture, so the bands map to its edges).
int WindowToPicture(int position, int rectStart, int rectLength, int pictureLength);

// The window pixels [first, end) of one axis that show picture pixels
// [from, to) of it.
void PictureToWindow(int from, int to, int rectStart, int rectLength, int pictureLength, int& first,
                     int& end);

} // namespace vemlo
