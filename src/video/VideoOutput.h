// Where the video subsystem shows what its renderers draw into the surface:
// the changed areas, the cursor, mode changes and full redraws, and (when the
// host can) scrolls and fills done on the surface's pixels instead of drawn
// again. The display implements it; a video with no display talks to
// NoVideoOutput(), which shows nothing.
#pragma once

#include "video/Rect.h"

#include <cstdint>

namespace vemlo {

class VideoOutput {
  public:
    virtual ~VideoOutput() = default;

    // Whether changed areas reach a window: without one the renderers keep
    // no changed bounds and put the cursor's cell back into the surface
    // themselves.
    virtual bool ShowsChanges() const = 0;
    // Whether ScrollArea and FillArea move and fill the surface's pixels;
    // otherwise the renderers draw the cells again.
    virtual bool MovesPixels() const = 0;

    virtual void InvalidateArea(const Rect& surface) = 0;
    virtual void ScrollArea(const Rect& surface, int dy) = 0;
    virtual void FillArea(const Rect& surface, uint16_t value) = 0;
    virtual void DrawCursor(const Rect& surface) = 0;
    virtual void OnVideoModeSet() = 0;
    virtual void OnFullRedraw() = 0;
};

// The output of a video without a display; it keeps no state.
VideoOutput& NoVideoOutput();

} // namespace vemlo
