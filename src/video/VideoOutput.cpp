/*
 * Provides a do-nothing output, so video code can call one without testing for a display.
 */
#include "video/VideoOutput.h"

namespace vemlo {

namespace {

class NullVideoOutput final : public VideoOutput {
  public:
    bool ShowsChanges() const override { return false; }
    bool MovesPixels() const override { return false; }
    void InvalidateArea(const Rect&) override {}
    void ScrollArea(const Rect&, int) override {}
    void FillArea(const Rect&, uint16_t) override {}
    void DrawCursor(const Rect&) override {}
    void OnVideoModeSet() override {}
    void OnFullRedraw() override {}
};

} // namespace

VideoOutput& NoVideoOutput() {
    // Built on the first call, then shared by every caller.
    static NullVideoOutput none;
    return none;
}

} // namespace vemlo
