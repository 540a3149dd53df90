/*
 * Turns a script text into a list of KeyScriptStep values to be played later. ParseKeyScript walks
 * the text once: plain characters become character messages directly, while the body of a brace
 * pair goes to ParseBraced, which tries the mouse, wait, disk, file, key and chord forms in turn.
 * Key presses and releases go through one ScriptWriter, whose modifier counts last for the whole
 * script, so earlier steps decide which messages later ones become. Both write to the same vector,
 * which keeps the steps in script order.
 */
#include "vemlo-run/KeyScript.h"

#include "bios/MouseMessages.h"
#include "bios/TranslateHostKey.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace vemlo {
namespace {

struct NamedKey {
    std::string_view name;
    uint32_t vk;
};

// The names must be in lower case, because KeyCode lowers only the name it is given before
// comparing.
constexpr auto KEY_NAMES = std::to_array<NamedKey>({
    {"enter", VK_RETURN},    {"esc", VK_ESCAPE},        {"escape", VK_ESCAPE},
    {"tab", VK_TAB},         {"backspace", VK_BACK},    {"space", VK_SPACE},
    {"up", VK_UP},           {"down", VK_DOWN},         {"left", VK_LEFT},
    {"right", VK_RIGHT},     {"home", VK_HOME},         {"end", VK_END},
    {"pgup", VK_PRIOR},      {"pageup", VK_PRIOR},      {"pgdn", VK_NEXT},
    {"pagedown", VK_NEXT},   {"ins", VK_INSERT},        {"insert", VK_INSERT},
    {"del", VK_DELETE},      {"delete", VK_DELETE},     {"capslock", VK_CAPITAL},
    {"numlock", VK_NUMLOCK}, {"scrolllock", VK_SCROLL}, {"pause", VK_PAUSE},
});

struct Modifier {
    std::string_view name;
    uint32_t vk;
    uint32_t sideKey;
};

// sideKey is the left key of the pair; win has 0 there because its vk already names the left key.
constexpr auto MODIFIERS = std::to_array<Modifier>({
    {"ctrl", VK_CONTROL, VK_LCONTROL},
    {"alt", VK_MENU, VK_LMENU},
    {"shift", VK_SHIFT, VK_LSHIFT},
    {"win", VK_LWIN, 0},
});

// The result is as long as the input, so ParseBraced can match a prefix in it and cut the same
// number of characters off the original. The unsigned char parameter keeps tolower from getting a
// negative value.
std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// A key by name, F1-F12, or a single letter or digit (for chords).
bool KeyCode(std::string_view name, uint32_t& vk) {
    const std::string lower = Lower(name);
    for (const NamedKey& key : KEY_NAMES) {
        if (key.name == lower) {
            vk = key.vk;
            return true;
        }
    }
    unsigned number = 0;
    // "f" alone is too short for this and is taken as a letter below; "f5" gives VK_F1 + 4, and
    // "f13" is out of range and ends up as no key.
    if (lower.size() >= 2 && lower[0] == 'f') {
        auto [end, failure] =
            std::from_chars(lower.data() + 1, lower.data() + lower.size(), number);
        if (failure == std::errc() && end == lower.data() + lower.size() && number >= 1 &&
            number <= 12) {
            vk = VK_F1 + number - 1;
            return true;
        }
    }
    // The virtual-key code of a letter or digit is its ASCII code, letters in upper case: "c"
    // gives 'C', 0x43.
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        vk = uint32_t(std::toupper(static_cast<unsigned char>(name[0])));
        return true;
    }
    return false;
}

KeyScriptStep Message(uint32_t message, uint32_t code, uint32_t sideKey = 0) {
    KeyScriptStep step;
    step.message = message;
    step.code = code;
    step.sideKey = sideKey;
    return step;
}

// The pointer leads into the constant table, so it stays valid while ParseBraced collects
// modifiers in held.
const Modifier* FindModifier(std::string_view name) {
    const std::string lower = Lower(name);
    for (const Modifier& m : MODIFIERS)
        if (m.name == lower) return &m;
    return nullptr;
}

// The steps of a script, with the modifiers that {down:...} holds across
// steps. While Alt is down the host reports system key and character
// messages, and a letter or digit key brings the character it types: the key
// logic leaves those keys to the character, as a window's does.
class ScriptWriter {
  public:
    explicit ScriptWriter(std::vector<KeyScriptStep>& steps) : steps_(steps) {}

    void Press(uint32_t vk, uint32_t sideKey) {
        // The counts rise before the message is chosen, so that Alt's own press already goes out
        // as WM_SYSKEYDOWN.
        if (vk == VK_MENU) ++alt_;
        if (vk == VK_SHIFT) ++shift_;
        if (vk == VK_CONTROL) ++ctrl_;
        steps_.push_back(Message(alt_ ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, sideKey));
        if (const uint32_t ch = Character(vk))
            steps_.push_back(Message(alt_ ? WM_SYSCHAR : WM_CHAR, ch));
    }
    void Release(uint32_t vk, uint32_t sideKey) {
        // The message is chosen while Alt still counts as down, so Alt's own release is
        // WM_SYSKEYUP. A release without a press before it leaves the count at 0.
        steps_.push_back(Message(alt_ ? WM_SYSKEYUP : WM_KEYUP, vk, sideKey));
        if (vk == VK_MENU && alt_) --alt_;
        if (vk == VK_SHIFT && shift_) --shift_;
        if (vk == VK_CONTROL && ctrl_) --ctrl_;
    }
    void Add(KeyScriptStep step) { steps_.push_back(std::move(step)); }

  private:
    // What a US layout types on a letter or digit key, 0 for other keys.
    uint32_t Character(uint32_t vk) const {
        static constexpr std::string_view SHIFTED_DIGITS = ")!@#$%^&*(";
        // Ctrl is tested first, and Shift is then ignored. The C key gives 3 with Ctrl, 'C' with
        // Shift and 'C' + 0x20 = 'c' with neither.
        if (vk >= 'A' && vk <= 'Z') return ctrl_ ? vk - 'A' + 1 : shift_ ? vk : vk + 0x20;
        // The string is indexed by the digit: Shift with 2 picks index 2, '@'.
        if (vk >= '0' && vk <= '9') return shift_ ? uint32_t(SHIFTED_DIGITS[vk - '0']) : vk;
        return 0;
    }

    std::vector<KeyScriptStep>& steps_;
    int alt_ = 0, shift_ = 0, ctrl_ = 0;
};

// A step that carries a text after its name: {wait-text:T}, {shot:FILE} ...
struct TextStep {
    std::string_view prefix;
    KeyScriptStep::Kind kind;
    const char* needs;
};
// Prefixes are compared at the start of the body, so "text:" does not catch "wait-text:".
constexpr auto TEXT_STEPS = std::to_array<TextStep>({
    {"wait-text:", KeyScriptStep::WAIT_TEXT, "{wait-text:TEXT} needs a text"},
    {"wait-new-text:", KeyScriptStep::WAIT_NEW_TEXT, "{wait-new-text:TEXT} needs a text"},
    {"shot:", KeyScriptStep::SAVE_SHOT, "{shot:FILE.png} needs a file name"},
    {"text:", KeyScriptStep::SAVE_TEXT, "{text:FILE} needs a file name"},
    {"save:", KeyScriptStep::SAVE_STATE, "{save:FILE} needs a file name"},
    {"load:", KeyScriptStep::LOAD_STATE, "{load:FILE} needs a file name"},
});

// {disk-a:IMAGE} and {disk-b:IMAGE}: a floppy changed, or ejected with no image.
constexpr auto DISK_STEPS = std::to_array<std::pair<std::string_view, uint32_t>>({
    {"disk-a:", 0},
    {"disk-b:", 1},
});

// A key or a modifier by name; false when there is no such key.
bool AnyKey(std::string_view name, uint32_t& vk, uint32_t& sideKey) {
    if (const Modifier* m = FindModifier(name)) {
        vk = m->vk;
        sideKey = m->sideKey;
        return true;
    }
    sideKey = 0;
    return KeyCode(name, vk);
}

struct MouseAction {
    std::string_view name;
    std::array<uint32_t, 2> messages; // 0: none
};

constexpr auto MOUSE_ACTIONS = std::to_array<MouseAction>({
    {"mouse-down:", {WM_LBUTTONDOWN, 0}},
    {"mouse-move:", {WM_MOUSEMOVE, 0}},
    {"mouse-up:", {WM_LBUTTONUP, 0}},
    {"click:", {WM_LBUTTONDOWN, WM_LBUTTONUP}},
});

// "X,Y" with two decimal numbers.
bool ParsePosition(std::string_view text, int& x, int& y) {
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    auto number = [](std::string_view digits, int& value) {
        auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // from_chars takes a minus sign for an int, hence the test for value >= 0. In "1,2,3" the
        // second part is "2,3", which is not used up and fails. No upper bound is checked.
        return !digits.empty() && failure == std::errc() && end == digits.data() + digits.size() &&
               value >= 0;
    };
    return number(text.substr(0, comma), x) && number(text.substr(comma + 1), y);
}

bool ParseMouse(const MouseAction& action, std::string_view position, ScriptWriter& writer,
                std::string& error) {
    KeyScriptStep step;
    step.kind = KeyScriptStep::MOUSE;
    if (!ParsePosition(position, step.x, step.y)) {
        error = "the mouse steps {mouse-down:X,Y}, {mouse-move:X,Y}, {mouse-up:X,Y} and "
                "{click:X,Y} need a guest position of two decimal numbers";
        return false;
    }
    // The one step is changed and added again for each message: {click:10,20} gives a press with
    // MK_LBUTTON and a release with 0, both at (10, 20).
    for (uint32_t message : action.messages) {
        if (message == 0) continue;
        step.message = message;
        // The host reports the left button held with a press and a drag.
        step.code = message == WM_LBUTTONUP ? 0u : uint32_t(MK_LBUTTON);
        writer.Add(step);
    }
    return true;
}

bool ParseBraced(std::string_view body, ScriptWriter& writer, std::string& error) {
    // Prefixes are matched in the lowered copy, but arguments are cut from body, so that file
    // names and awaited texts keep their case.
    const std::string lower = Lower(body);
    for (const MouseAction& action : MOUSE_ACTIONS) {
        if (lower.starts_with(action.name))
            return ParseMouse(action, body.substr(action.name.size()), writer, error);
    }
    if (lower.starts_with("wait:")) {
        KeyScriptStep step;
        step.kind = KeyScriptStep::WAIT_MS;
        const std::string_view digits = body.substr(5);
        auto [end, failure] =
            std::from_chars(digits.data(), digits.data() + digits.size(), step.milliseconds);
        // The digits must be used up entirely, so "5s" and a number too large for milliseconds are
        // errors.
        if (digits.empty() || failure != std::errc() || end != digits.data() + digits.size()) {
            error = "{wait:MS} needs a number of milliseconds, not {" + std::string(body) + "}";
            return false;
        }
        writer.Add(step);
        return true;
    }
    // Kept apart from TEXT_STEPS because an empty text is allowed here: {disk-a:} ejects.
    for (const auto& [prefix, drive] : DISK_STEPS) {
        if (!lower.starts_with(prefix)) continue;
        KeyScriptStep step;
        step.kind = KeyScriptStep::DISK;
        step.code = drive;
        step.text = std::string(body.substr(prefix.size()));
        writer.Add(step);
        return true;
    }
    for (const TextStep& t : TEXT_STEPS) {
        if (!lower.starts_with(t.prefix)) continue;
        KeyScriptStep step;
        step.kind = t.kind;
        step.text = std::string(body.substr(t.prefix.size()));
        if (step.text.empty()) {
            error = t.needs;
            return false;
        }
        writer.Add(step);
        return true;
    }
    for (const std::string_view prefix : {"down:", "up:"}) {
        if (!lower.starts_with(prefix)) continue;
        uint32_t vk = 0, sideKey = 0;
        // A single letter or digit is accepted here, as in {down:f}, though {f} alone is refused
        // further down.
        if (!AnyKey(body.substr(prefix.size()), vk, sideKey)) {
            error = "unknown key {" + std::string(body) + "}";
            return false;
        }
        if (prefix == "down:")
            writer.Press(vk, sideKey);
        else
            writer.Release(vk, sideKey);
        return true;
    }
    // This has to come before the chord code, which ends in KeyCode and would report a lone
    // modifier as an unknown key.
    if (const Modifier* m = FindModifier(body)) { // a modifier alone: a tap
        writer.Press(m->vk, m->sideKey);
        writer.Release(m->vk, m->sideKey);
        return true;
    }

    // MOD+MOD+KEY or KEY.
    std::vector<const Modifier*> held;
    std::string_view rest = body;
    // A + separates only when something follows it. Ctrl+Alt+Del puts Ctrl and Alt in held and
    // leaves rest as "Del"; "Ctrl+" stays whole and fails in KeyCode.
    for (size_t plus;
         (plus = rest.find('+')) != std::string_view::npos && plus + 1 < rest.size();) {
        const Modifier* modifier = FindModifier(rest.substr(0, plus));
        if (!modifier) {
            error = "unknown modifier \"" + std::string(rest.substr(0, plus)) + "\" in {" +
                    std::string(body) + "}";
            return false;
        }
        held.push_back(modifier);
        rest.remove_prefix(plus + 1);
    }
    uint32_t vk = 0;
    // A single letter or digit without a modifier is refused; as plain text it needs no braces.
    if (!KeyCode(rest, vk) || (held.empty() && rest.size() == 1)) {
        error = "unknown key {" + std::string(body) + "}";
        return false;
    }
    // {Ctrl+C} gives five steps: Ctrl down, C down, character 3, C up, Ctrl up.
    for (const Modifier* m : held)
        writer.Press(m->vk, m->sideKey);
    writer.Press(vk, 0);
    writer.Release(vk, 0);
    // The modifiers go up last and in reverse order, so the release of the key is still written
    // with Alt down.
    for (auto m = held.rbegin(); m != held.rend(); ++m)
        writer.Release((*m)->vk, (*m)->sideKey);
    return true;
}

} // namespace

bool ParseKeyScript(std::string_view script, std::vector<KeyScriptStep>& steps,
                    std::string& error) {
    // Steps are gathered apart, so a script that fails halfway leaves the caller's steps as they
    // were.
    std::vector<KeyScriptStep> parsed;
    ScriptWriter writer(parsed);
    for (size_t i = 0; i < script.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(script[i]);
        // Tested before the brace form, so a body cannot begin with "{".
        if (c == '{' && i + 1 < script.size() && script[i + 1] == '{') {
            parsed.push_back(Message(WM_CHAR, '{'));
            ++i;
        } else if (c == '{') {
            // The first } closes the body, so a text or file name in braces cannot contain one.
            const size_t close = script.find('}', i + 1);
            if (close == std::string_view::npos) {
                error = "unclosed { in --type text";
                return false;
            }
            if (!ParseBraced(script.substr(i + 1, close - i - 1), writer, error)) return false;
            i = close;
        } else if (c == ' ') {
            // The host delivers Space from its key messages, not as a character.
            writer.Press(VK_SPACE, 0);
            writer.Release(VK_SPACE, 0);
        } else if (c < 0x20 || c >= 0x80) {
            error = "--type takes printable ASCII characters; use {Enter}, {Tab} ... for keys";
            return false;
        } else {
            // These bypass the writer, so a modifier held with {down:...} does not change them:
            // after {down:Shift} an "a" is still WM_CHAR with 'a'.
            parsed.push_back(Message(WM_CHAR, c));
        }
    }
    // Appended, not assigned: steps the caller already has stay in front.
    steps.insert(steps.end(), parsed.begin(), parsed.end());
    return true;
}

} // namespace vemlo
