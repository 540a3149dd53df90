/*
 * Turns one host character into the key messages that type it. Line breaks, Tab and Space become a
 * press and release of their key, other printable ASCII a single character message, and the rest
 * Alt plus keypad digits taken from the CP437 code. The order of the tests matters, since plain
 * ASCII must be settled before the table lookup.
 */
#include "bios/TypedText.h"

#include "bios/TranslateHostKey.h"
#include "host/Cp437.h"

#include <string>

namespace vemlo {

namespace {

std::vector<TypedKey> Key(uint32_t vk) {
    return {{WM_KEYDOWN, vk, 0}, {WM_KEYUP, vk, 0}};
}

} // namespace

std::vector<TypedKey> KeysForCharacter(char32_t character) {
    switch (character) {
    case U'\r':
    case U'\n':
        return Key(VK_RETURN);
    case U'\t':
        return Key(VK_TAB);
    case U' ':
        return Key(VK_SPACE);
    default:
        break;
    }
    if (character > 0x20 && character < 0x7F) return {{WM_CHAR, uint32_t(character), 0}};
    const std::optional<uint8_t> code = UnicodeToCp437(character);
    if (!code || *code < 0x20) return {};
    // Held Alt makes the host report system key messages.
    std::vector<TypedKey> keys = {{WM_SYSKEYDOWN, VK_MENU, VK_LMENU}};
    // The digits are decimal without leading zeros: é is 82h in CP437, so 1, 3, 0.
    for (char digit : std::to_string(*code)) {
        const uint32_t vk = VK_NUMPAD0 + uint32_t(digit - '0');
        keys.push_back({WM_SYSKEYDOWN, vk, 0});
        keys.push_back({WM_SYSKEYUP, vk, 0});
    }
    keys.push_back({WM_SYSKEYUP, VK_MENU, VK_LMENU});
    return keys;
}

std::vector<TypedKey> CtrlAltDelKeys() {
    return {
        {WM_KEYDOWN, VK_CONTROL, VK_LCONTROL}, {WM_SYSKEYDOWN, VK_MENU, VK_LMENU},
        {WM_SYSKEYDOWN, VK_DELETE, 0},         {WM_SYSKEYUP, VK_DELETE, 0},
        {WM_SYSKEYUP, VK_MENU, VK_LMENU},      {WM_KEYUP, VK_CONTROL, VK_LCONTROL},
    };
}

} // namespace vemlo
