/*
 * Reduces a set of held virtual-key codes to five modifier flags by set lookups; an empty set
 * gives all flags false.
 */
#include "bios/KeyModifiers.h"

#include "bios/HostKeys.h"

namespace vemlo {

KeyModifiers ModifiersOf(const std::set<uint32_t>& keysDown) {
    auto down = [&](uint32_t vk) { return keysDown.count(vk) > 0; };
    return {
        .LeftShift = down(VK_LSHIFT),
        .RightShift = down(VK_RSHIFT),
        .Ctrl = down(VK_CONTROL),
        .LeftAlt = down(VK_LMENU),
        .Windows = down(VK_LWIN) || down(VK_RWIN),
    };
}

} // namespace vemlo
