#include "video/VideoLinks.h"

namespace vemlo {

namespace {

class NullVideoLinks final : public VideoLinks {
  public:
    void Beep() override {}
    void InstallRefreshTick() override {}
    uint32_t TickTime() const override { return 0; }
    void ScreenChanged() override {}
};

} // namespace

VideoLinks& NoVideoLinks() {
    static NullVideoLinks none;
    return none;
}

} // namespace vemlo
