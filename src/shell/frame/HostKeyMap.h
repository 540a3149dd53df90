// Qt key events in the terms of the keyboard translation: the host
// virtual-key code of a key, and which side of a pair of modifier keys it is.
#pragma once

#include <cstdint>

class QKeyEvent;

namespace vemlo {

struct HostKey {
    uint32_t VirtualKey = 0; // 0: a key the guest has no use for
    uint32_t SideKey = 0;    // VK_LSHIFT/VK_RSHIFT etc. for the modifier keys, else 0
};

HostKey MapHostKey(const QKeyEvent& event);

} // namespace vemlo
