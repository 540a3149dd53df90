// Types a key script into a running machine, the way the display window
// would: host key and character messages through the keyboard translation,
// with the host's key state kept to match, and pointer messages to the
// display's installed mouse operation. It types only while the keyboard
// queue is empty, so no key is lost however slowly the guest reads.
#pragma once

#include "HeadlessUi.h"
#include "KeyScript.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace vemlo {

class BiosDevices;
struct Display;

class KeyTypist {
  public:
    using ScreenContains = std::function<bool(std::string_view text)>;
    using TimePoint = std::chrono::steady_clock::time_point;

    KeyTypist(std::vector<KeyScriptStep> steps, BiosDevices& devices, Display& display,
              HeadlessUi& ui, ScreenContains screenContains)
        : steps_(std::move(steps)), devices_(devices), display_(display), ui_(ui),
          screenContains_(std::move(screenContains)) {}

    // Sends whatever is due at now; call it often while the machine runs.
    void Advance(TimePoint now);
    bool Done() const { return next_ >= steps_.size(); }

  private:
    bool Send(const KeyScriptStep& step);

    std::vector<KeyScriptStep> steps_;
    BiosDevices& devices_;
    Display& display_;
    HeadlessUi& ui_;
    ScreenContains screenContains_;
    size_t next_ = 0;
    std::optional<TimePoint> waitUntil_;
};

} // namespace vemlo
