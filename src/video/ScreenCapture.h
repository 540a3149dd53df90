// What the headless runner reports about the screen: the displayed text
// page as UTF-8 lines, a PNG of the display surface, and a text search.
#pragma once

#include "video/DisplaySurface.h"
#include "video/Rect.h"
#include "video/Video.h"

#include <string>
#include <string_view>
#include <vector>

namespace vemlo {

// The 25 rows of the displayed page (trailing blanks left off); in graphics
// modes the characters drawn with the ROM glyphs are read back from the pixels.
std::vector<std::string> ScreenTextLines(const Video& video);

// True when the text (UTF-8, matched against each row) is on the displayed page.
bool ScreenContainsText(const Video& video, std::string_view text);

// Writes the surface through its colour table (the emulated screen as the
// window shows it at 1:1); false with a reason when the file cannot be written.
bool WriteSurfacePng(const DisplaySurface& surface, const std::string& path, std::string* error);
// The part of the surface in area (clipped to it), as above.
bool WriteSurfacePng(const DisplaySurface& surface, const Rect& area, const std::string& path,
                     std::string* error);

} // namespace vemlo
