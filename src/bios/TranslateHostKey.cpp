#include "bios/TranslateHostKey.h"

#include "bios/KeyTables.h"
#include "bios/Keyboard.h"
#include "machine/BiosDataArea.h"
#include "machine/Machine.h"

#include <array>

namespace vemlo {
namespace {

constexpr std::array<uint8_t, 10> KEYPAD_DIGIT_SCAN = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                       0x4C, 0x4D, 0x47, 0x48, 0x49};

struct Translation {
    uint8_t scan = 0;
    uint8_t shiftBits = 0; // the CHAR_SCAN_TABLE high byte: shift keys to wrap around the key
    uint8_t character = 0;
    bool pair = false; // make and break together (a character message)
};

class Translator {
  public:
    Translator(KeyTranslation& state, Keyboard& keyboard) : state_(state), keyboard_(keyboard) {}

    bool Translate(uint32_t message, uint32_t code, const KeyModifiers& modifiers);

  private:
    bool Ctrl() const { return state_.Modifiers.Ctrl; }
    bool LeftAlt() const { return state_.Modifiers.LeftAlt; }
    uint32_t WindowsLayer(uint32_t code, bool down);
    // False: not for the guest, the message goes back to the window. With
    // deliver cleared the key was handled here and nothing goes to the guest.
    bool MapKey(uint32_t code, bool down, Translation& result, bool& deliver);
    bool MapCharacter(uint32_t ch, Translation& result, bool& down);
    void Deliver(const Translation& t, bool down);
    void Enqueue(uint8_t scan, uint8_t character) { TypeKey(keyboard_, scan, character); }

    KeyTranslation& state_;
    Keyboard& keyboard_;
};

// The Windows key turns some keys into others: the editing block on the arrows
// and Space, F1-F10 on the digits, and the machine's own commands.
uint32_t Translator::WindowsLayer(uint32_t code, bool down) {
    const bool ctrl = Ctrl();
    switch (code) {
    case VK_BACK:
    case VK_DELETE:
        if (ctrl && !down) state_.WindowsKeyHeld = false;
        return ctrl ? VK_ATTN : (code == VK_BACK ? VK_DELETE : VK_BACK);
    case VK_TAB:
        state_.WindowsKeyHeld = false;
        return VK_APPS;
    case VK_RETURN:
    case VK_ESCAPE:
        if (!down) state_.WindowsKeyHeld = false;
        if (!ctrl) return code == VK_RETURN ? VK_ZOOM : VK_SLEEP;
        state_.SuppressNextChar = down;
        return code == VK_RETURN ? VK_PLAY : VK_SCROLL;
    case VK_SPACE:
        return VK_INSERT;
    case VK_LEFT:
        return VK_HOME;
    case VK_UP:
        return VK_PRIOR;
    case VK_RIGHT:
        return VK_END;
    case VK_DOWN:
        return VK_NEXT;
    default:
        if (code >= '0' && code <= '9') {
            state_.SuppressNextChar = down;
            return code == '0' ? VK_F10 : VK_F1 + (code - '1');
        }
        return code;
    }
}

bool Translator::MapKey(uint32_t code, bool down, Translation& result, bool& deliver) {
    deliver = true;
    auto scan = [&](uint8_t value) {
        result.scan = value;
        return true;
    };
    auto suppressing = [&](uint8_t value) {
        state_.SuppressNextChar = down;
        return scan(value);
    };
    auto command = [&](bool onRelease, auto action) {
        if (onRelease && !down) action();
        deliver = false;
        return true;
    };
    Machine& machine = keyboard_.machine;

    switch (code) {
    case VK_BACK:
        return scan(0x0E);
    case VK_TAB:
        return scan(0x0F);
    case VK_RETURN:
        state_.SuppressNextChar = down && Ctrl();
        return scan(0x1C);
    case VK_SHIFT: {
        if (down) return scan(state_.Modifiers.RightShift ? 0x36 : 0x2A);
        // Which Shift went up: the one the guest holds, or the one the host no longer does.
        const uint8_t flags = ReadBiosByte(machine.Memory.Base(), BDA_SHIFT_FLAGS);
        if (!(flags & 0x01)) return scan(0x2A);
        if (!(flags & 0x02)) return scan(0x36);
        return scan(state_.Modifiers.LeftShift ? 0x36 : 0x2A);
    }
    case VK_CONTROL:
        return scan(0x1D);
    case VK_MENU:
        // Only the left Alt reaches the guest; the right one is AltGr.
        if (LeftAlt()) state_.LeftAltLatched = true;
        if (down) return state_.LeftAltLatched && scan(0x38);
        if (!state_.LeftAltLatched || LeftAlt()) return false;
        state_.LeftAltLatched = false;
        return scan(0x38);
    case VK_PAUSE:
    case VK_NUMLOCK:
        return scan(0x45);
    case VK_CAPITAL:
        return scan(0x3A);
    case VK_ESCAPE:
        return scan(0x01);
    case VK_SPACE:
        return scan(0x39);
    case VK_PRIOR:
        return scan(0x49);
    case VK_NEXT:
        return scan(0x51);
    case VK_END:
        return scan(0x4F);
    case VK_HOME:
        return scan(0x47);
    case VK_LEFT:
        return scan(0x4B);
    case VK_UP:
        return scan(0x48);
    case VK_RIGHT:
        return scan(0x4D);
    case VK_DOWN:
        return scan(0x50);
    case VK_INSERT:
        return scan(0x52);
    case VK_DELETE:
        return scan(0x53);
    case VK_LWIN:
    case VK_RWIN:
        state_.WindowsKeyHeld = down;
        return command(false, [] {});
    case VK_APPS:
        state_.WindowsKeyHeld = false;
        return command(true, [&] { machine.RequestSuspend(); });
    case VK_SLEEP:
        state_.WindowsKeyHeld = false;
        return command(true, [&] { machine.SetPendingWork(PENDING_CLOSE); });
    case VK_ATTN:
        state_.WindowsKeyHeld = false;
        return command(true, [&] { machine.SetPendingWork(PENDING_RESTART); });
    case VK_ZOOM:
        return command(true, [&] { machine.SetPendingWork(PENDING_ZOOM); });
    case VK_PLAY:
        return command(false, [] {});
    case VK_MULTIPLY:
        return suppressing(0x37);
    case VK_ADD:
        return suppressing(0x4E);
    case VK_SUBTRACT:
        return suppressing(0x4A);
    case VK_DECIMAL:
        return suppressing(0x53);
    case VK_F11:
        return scan(0x57);
    case VK_F12:
        return scan(0x58);
    case VK_SCROLL:
    case 0xCB:
    case 0xCC:
        return scan(0x46);
    default:
        break;
    }
    if (code >= VK_NUMPAD0 && code <= VK_NUMPAD0 + 9)
        return suppressing(KEYPAD_DIGIT_SCAN[code - VK_NUMPAD0]);
    if (code >= VK_F1 && code <= VK_F10) return scan(uint8_t(0x3B + code - VK_F1));
    if (code >= 0xC1 && code <= 0xCA) return scan(uint8_t(0x3B + code - 0xC1));
    // A Ctrl combination of a character key: the key itself, the guest adds Ctrl.
    if (!Ctrl() || code >= CHAR_SCAN_TABLE.size()) return false;
    const uint8_t keyScan = uint8_t(CHAR_SCAN_TABLE[code]);
    return keyScan != 0 && suppressing(keyScan);
}

// A character message: the character travels with the key it is typed on.
// Returns false when nothing is to be delivered.
bool Translator::MapCharacter(uint32_t ch, Translation& result, bool& down) {
    uint8_t character = 0;
    if (!state_.SuppressNextChar && ch >= 0x21 && !LeftAlt()) {
        if (ch < 0x7F) {
            character = uint8_t(ch);
        } else {
            for (size_t i = 0; i < HIGH_CHAR_TABLE.size(); ++i) {
                if (HIGH_CHAR_TABLE[i] == ch) {
                    character = uint8_t(0x80 + i);
                    break;
                }
            }
        }
    }
    if (Ctrl() && ch < 0x20) ch += 0x40;
    if (ch >= 'A' && ch <= 'Z') ch += 0x20;
    if (state_.SuppressNextChar) {
        state_.SuppressNextChar = false;
        return false;
    }
    // Keys that the host turns into characters (Backspace, Tab, Enter, Esc,
    // Space) have already been delivered from their key messages.
    if (ch < 0x21) return false;
    result.character = character;
    if (ch > 0xAF) {
        down = false; // no key to press: the character alone, as a release
        return true;
    }
    result.pair = true;
    if (ch >= '0' && ch <= '9' && LeftAlt()) {
        // Left Alt and a digit: Alt-keypad entry.
        result.character = 0;
        result.scan = KEYPAD_DIGIT_SCAN[ch - '0'];
        return true;
    }
    const uint16_t entry = ch < CHAR_SCAN_TABLE.size() ? CHAR_SCAN_TABLE[ch] : 0;
    result.scan = uint8_t(entry);
    result.shiftBits = uint8_t(entry >> 8);
    return true;
}

void Translator::Deliver(const Translation& t, bool down) {
    if (t.scan == 0 && t.shiftBits == 0 && t.character == 0) return;
    // A character that needs shift keys carries its character, so the guest
    // needs no shift; only a bare scan code is wrapped in them.
    const bool wrap = t.shiftBits != 0 && t.character == 0;
    static constexpr std::array<std::pair<uint8_t, uint8_t>, 4> SHIFT_KEYS = {{
        {NEEDS_ALT, 0x38},
        {NEEDS_CTRL, 0x1D},
        {NEEDS_LEFT_SHIFT, 0x2A},
        {NEEDS_RIGHT_SHIFT, 0x36},
    }};
    if (wrap) {
        for (const auto& [bit, scan] : SHIFT_KEYS)
            if (t.shiftBits & bit) Enqueue(scan, 0);
    }
    if (t.pair) {
        Enqueue(t.scan, t.character);
        Enqueue(uint8_t(t.scan | 0x80), 0);
    } else if (down) {
        Enqueue(t.scan, t.character);
    } else {
        Enqueue(uint8_t(t.scan | 0x80), t.character);
    }
    if (wrap) {
        for (const auto& [bit, scan] : SHIFT_KEYS)
            if (t.shiftBits & bit) Enqueue(uint8_t(scan | 0x80), 0);
    }
}

bool Translator::Translate(uint32_t message, uint32_t code, const KeyModifiers& modifiers) {
    state_.Modifiers = modifiers;
    if (code == 0 || code == 0xFF) return false;
    if (modifiers.Windows) state_.WindowsKeyHeld = true;

    Translation t;
    bool down = true;
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        ++state_.KeyDownCount;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (state_.KeyDownCount <= 0) return false;
        --state_.KeyDownCount;
        down = false;
        break;
    case WM_CHAR:
    case WM_SYSCHAR:
        if (MapCharacter(code, t, down)) Deliver(t, down);
        return true;
    default:
        return false;
    }

    if (state_.WindowsKeyHeld) code = WindowsLayer(code, down);
    bool deliver = true;
    if (!MapKey(code, down, t, deliver)) return false;
    if (deliver) Deliver(t, down);
    return true;
}

} // namespace

bool TranslateHostKey(KeyTranslation& state, Keyboard& keyboard, uint32_t message, uint32_t code,
                      const KeyModifiers& modifiers) {
    return Translator(state, keyboard).Translate(message, code, modifiers);
}

} // namespace vemlo
