// Host text as the host key messages that type it into the guest, one
// character at a time: printable ASCII as its character message, Enter, Tab
// and Space as their keys, and every other character that the PC's
// character set shows as Alt held while its code is typed on the keypad
// (the BIOS composes it on the release of Alt). Control characters, and the
// pictures the character set shows for codes below 20h (typed, they would be
// Ctrl+C and the like), have no key and are left out.
#pragma once

#include <cstdint>
#include <vector>

namespace vemlo {

struct TypedKey {
    uint32_t message = 0; // a HostKeyMessage
    uint32_t code = 0;    // virtual-key code or character
    uint32_t sideKey = 0; // the left/right key reported down with it, 0 for none
    bool operator==(const TypedKey&) const = default;
};

// Empty when the character cannot be typed. A line break is '\n' (or '\r').
std::vector<TypedKey> KeysForCharacter(char32_t character);

// Ctrl+Alt+Del, as a user presses it.
std::vector<TypedKey> CtrlAltDelKeys();

} // namespace vemlo
