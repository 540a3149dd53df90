// The host's modifier keys as they stood when a key message was sent. The
// sender keeps the host key state (the display window its own left/right
// tracking, the runner's typist the keys its script holds) and hands this
// record along with each message, so the translation asks no one.
#pragma once

#include <cstdint>
#include <set>

namespace vemlo {

struct KeyModifiers {
    bool LeftShift = false;
    bool RightShift = false;
    bool Ctrl = false;    // either Ctrl key
    bool LeftAlt = false; // the right Alt is AltGr, never the guest's Alt
    bool Windows = false; // either Windows key
    bool operator==(const KeyModifiers&) const = default;
};

// The record of a set of host keys held down, by virtual-key code (the
// generic VK_CONTROL and the side keys VK_LSHIFT ... as the host reports them).
KeyModifiers ModifiersOf(const std::set<uint32_t>& keysDown);

} // namespace vemlo
