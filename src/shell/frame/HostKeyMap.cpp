/*
 * Translates a Qt key event into a Windows virtual-key code plus, for Shift, Ctrl and Alt, the
 * code of the left or right key. Keypad keys are tried first, then the ranges that can be
 * computed, then the tables, and last the shifted digits. A virtual key of 0 means that the key
 * has no mapping. The native key symbol serves only to tell right-hand modifiers from left-hand
 * ones.
 */
#include "shell/frame/HostKeyMap.h"

#include "bios/TranslateHostKey.h"

#include <QKeyEvent>

#include <array>
#include <utility>

namespace vemlo {

namespace {

// Keys whose virtual-key code is not their Qt key value. Punctuation is keyed
// by the unshifted character of a US layout, where the host codes are defined.
// clang-format off
constexpr std::array<std::pair<int, uint32_t>, 51> KEY_TABLE = {{
    {Qt::Key_Backspace, VK_BACK},     {Qt::Key_Tab, VK_TAB},          {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},      {Qt::Key_Enter, VK_RETURN},     {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},    {Qt::Key_Alt, VK_MENU},         {Qt::Key_AltGr, VK_MENU},
    {Qt::Key_Pause, VK_PAUSE},        {Qt::Key_CapsLock, VK_CAPITAL}, {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},        {Qt::Key_PageUp, VK_PRIOR},     {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},            {Qt::Key_Home, VK_HOME},        {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},              {Qt::Key_Right, VK_RIGHT},      {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT},      {Qt::Key_Delete, VK_DELETE},    {Qt::Key_Meta, VK_LWIN},
    {Qt::Key_Super_L, VK_LWIN},       {Qt::Key_Super_R, VK_RWIN},     {Qt::Key_Menu, VK_APPS},
    {Qt::Key_NumLock, VK_NUMLOCK},    {Qt::Key_ScrollLock, VK_SCROLL},
    {Qt::Key_Semicolon, 0xBA},        {Qt::Key_Colon, 0xBA},          {Qt::Key_Equal, 0xBB},
    {Qt::Key_Plus, 0xBB},             {Qt::Key_Comma, 0xBC},          {Qt::Key_Less, 0xBC},
    {Qt::Key_Minus, 0xBD},            {Qt::Key_Underscore, 0xBD},     {Qt::Key_Period, 0xBE},
    {Qt::Key_Greater, 0xBE},          {Qt::Key_Slash, 0xBF},          {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0},        {Qt::Key_AsciiTilde, 0xC0},     {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BraceLeft, 0xDB},        {Qt::Key_Backslash, 0xDC},      {Qt::Key_Bar, 0xDC},
    {Qt::Key_BracketRight, 0xDD},     {Qt::Key_BraceRight, 0xDD},     {Qt::Key_Apostrophe, 0xDE},
    {Qt::Key_QuoteDbl, 0xDE},
}};
// The shifted digits of a US layout, from ')' (on 0) to '(' (on 9).
constexpr std::array<std::pair<int, uint32_t>, 10> SHIFTED_DIGITS = {{
    {Qt::Key_Exclam, '1'},     {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},     {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'}, {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},  {Qt::Key_ParenRight, '0'},
}};
// On the keypad.
constexpr std::array<std::pair<int, uint32_t>, 6> KEYPAD_TABLE = {{
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD},   {Qt::Key_Minus, VK_SUBTRACT},
    {Qt::Key_Period, VK_DECIMAL},    {Qt::Key_Comma, VK_DECIMAL}, {Qt::Key_Slash, 0x6F},
}};
// clang-format on
static_assert(KEY_TABLE.size() == 51 && SHIFTED_DIGITS.size() == 10 && KEYPAD_TABLE.size() == 6);

// The X11 key symbols of the right-hand modifier keys; other platforms (and
// synthesised events) report none, which reads as the left key.
constexpr uint32_t XK_SHIFT_R = 0xFFE2;
constexpr uint32_t XK_CONTROL_R = 0xFFE4;
constexpr uint32_t XK_ALT_R = 0xFFEA;
constexpr uint32_t XK_SUPER_R = 0xFFEC;
constexpr uint32_t XK_ISO_LEVEL3_SHIFT = 0xFE03;

// Scans linearly and returns the first match. 0 can stand for "not found" because no table maps a
// key to it.
template <size_t N> uint32_t Find(const std::array<std::pair<int, uint32_t>, N>& table, int key) {
    for (const auto& [qtKey, vk] : table)
        if (qtKey == key) return vk;
    return 0;
}

// Expects the general modifier code and returns 0 for all other keys, the Windows keys included,
// whose side is already in their virtual-key code.
uint32_t SideOf(uint32_t vk, int key, uint32_t nativeKey) {
    switch (vk) {
    case VK_SHIFT:
        return nativeKey == XK_SHIFT_R ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL:
        return nativeKey == XK_CONTROL_R ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU:
        // Three signs mean the right Alt: Qt's own AltGr key, or either of two native symbols. The
        // Qt key is enough where no native symbol is reported.
        return key == Qt::Key_AltGr || nativeKey == XK_ALT_R || nativeKey == XK_ISO_LEVEL3_SHIFT
                   ? VK_RMENU
                   : VK_LMENU;
    default:
        return 0;
    }
}

} // namespace

HostKey MapHostKey(const QKeyEvent& event) {
    const int key = event.key();
    const uint32_t nativeKey = event.nativeVirtualKey();
    HostKey result;
    // This has to come before the general lookup, which would turn the keypad's '*' into the '8'
    // key and its '+' into the 0xBB key. Keypad keys not handled here, such as Enter or the
    // arrows, fall through to the general tables.
    if (event.modifiers() & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) {
            // Keypad 7 becomes VK_NUMPAD0 + 7 = 0x67, whereas the 7 of the main row keeps its own
            // code 0x37.
            result.VirtualKey = VK_NUMPAD0 + uint32_t(key - Qt::Key_0);
            return result;
        }
        if (uint32_t vk = Find(KEYPAD_TABLE, key)) {
            result.VirtualKey = vk;
            return result;
        }
    }
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        result.VirtualKey = uint32_t(key); // the letters and digits are their own codes
    } else if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        // The function keys are consecutive in both numberings: F5 gives VK_F1 + 4 = 0x74.
        result.VirtualKey = VK_F1 + uint32_t(key - Qt::Key_F1);
    } else if (uint32_t vk = Find(KEY_TABLE, key)) {
        result.VirtualKey = vk;
    } else {
        // Qt reports the shifted character as the key, so Shift+2 on a US layout arrives as Key_At
        // and is turned back into '2'. A key found nowhere leaves 0.
        result.VirtualKey = Find(SHIFTED_DIGITS, key);
    }
    // Key_Meta maps to the left Windows key in the table, whichever side was pressed; the native
    // symbol corrects it for the right one.
    if (result.VirtualKey == VK_LWIN && nativeKey == XK_SUPER_R) result.VirtualKey = VK_RWIN;
    // Comes last because the side depends on the final virtual key. The keypad returns above skip
    // it and leave SideKey at its default, as none of their codes is a modifier.
    result.SideKey = SideOf(result.VirtualKey, key, nativeKey);
    return result;
}

} // namespace vemlo
