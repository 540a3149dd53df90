// The PaletteMap from its defaults and stored values, and the rule for
// opening the palette dialog.
#pragma once

#include "video/Video.h"

#include <string_view>

namespace vemlo {

// Needs Video::Settings; nothing happens unless the adapter owns the screen.
void LoadPalette(Video& video);

// Re-reads every entry with the current one as default, then redraws under
// the machine lock. (The display window's mouse operation is removed by the
// caller, which owns it.)
void ReloadPalette(Video& video);

struct PaletteEditCheck {
    bool Allowed = true;
    std::string_view Message; // information message when refused
};
PaletteEditCheck CanEditPalette(const Video& video);

} // namespace vemlo
