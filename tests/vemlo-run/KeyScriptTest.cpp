// The --type text: what it turns into, and the texts it refuses.
#include "vemlo-run/KeyScript.h"
#include "bios/MouseMessages.h"
#include "bios/TranslateHostKey.h"

#include <gtest/gtest.h>

namespace vemlo::test {

// Shown when a comparison fails.
void PrintTo(const KeyScriptStep& s, std::ostream* out) {
    *out << "{kind " << int(s.kind) << " msg " << std::hex << s.message << " code " << s.code
         << " side " << s.sideKey << std::dec << " ms " << s.milliseconds << " '" << s.text
         << "' at " << s.x << "," << s.y << "}";
}

namespace {

// The kind is left at its default, so the result is a plain host message step. The side key stays
// 0 unless given: the table passes it for Ctrl, Alt and Shift, as in VK_CONTROL with VK_LCONTROL,
// but not for VK_LWIN, which already names its side.
KeyScriptStep Msg(uint32_t message, uint32_t code, uint32_t side = 0) {
    KeyScriptStep step;
    step.message = message;
    step.code = code;
    step.sideKey = side;
    return step;
}
KeyScriptStep Wait(uint32_t ms) {
    KeyScriptStep step;
    step.kind = KeyScriptStep::WAIT_MS;
    step.milliseconds = ms;
    return step;
}
// Also builds the steps that carry a file name instead of screen text, SAVE_SHOT and SAVE_TEXT,
// because they too hold nothing but a kind and a text.
KeyScriptStep WaitText(std::string text, KeyScriptStep::Kind kind = KeyScriptStep::WAIT_TEXT) {
    KeyScriptStep step;
    step.kind = kind;
    step.text = std::move(text);
    return step;
}

// The code holds the mouse buttons that are down, as a window gets them. A release therefore has
// 0, while a press and a move have MK_LBUTTON, so a scripted move is always a drag with the left
// button.
KeyScriptStep Mouse(uint32_t message, int x, int y) {
    KeyScriptStep step;
    step.kind = KeyScriptStep::MOUSE;
    step.message = message;
    step.code = message == WM_LBUTTONUP ? 0u : uint32_t(MK_LBUTTON);
    step.x = x;
    step.y = y;
    return step;
}

// One script with the exact list of steps it must give, in order. The empty script is a case too:
// it parses successfully and gives no steps.
struct ScriptCase {
    const char* script;
    std::vector<KeyScriptStep> steps;
};

// Plain letters become a WM_CHAR alone, while a space becomes a press and release of its key.
// Names in braces match in either case, so {esc} and {f12} work like {Enter} and {F1}. A click is
// two steps at one point, and "{{}" shows that a doubled opening brace stands for itself and that
// a closing brace outside a step is plain text.
TEST(KeyScript, TurnsTextIntoHostMessages) {
    const ScriptCase cases[] = {
        {"ver", {Msg(WM_CHAR, 'v'), Msg(WM_CHAR, 'e'), Msg(WM_CHAR, 'r')}},
        {"a b",
         {Msg(WM_CHAR, 'a'), Msg(WM_KEYDOWN, VK_SPACE), Msg(WM_KEYUP, VK_SPACE),
          Msg(WM_CHAR, 'b')}},
        {"{Enter}{esc}{F1}{f12}{PgDn}",
         {Msg(WM_KEYDOWN, VK_RETURN), Msg(WM_KEYUP, VK_RETURN), Msg(WM_KEYDOWN, VK_ESCAPE),
          Msg(WM_KEYUP, VK_ESCAPE), Msg(WM_KEYDOWN, VK_F1), Msg(WM_KEYUP, VK_F1),
          Msg(WM_KEYDOWN, VK_F12), Msg(WM_KEYUP, VK_F12), Msg(WM_KEYDOWN, VK_NEXT),
          Msg(WM_KEYUP, VK_NEXT)}},
        // A letter or digit key brings the character the host types on it,
        // as a window gets it; the key logic takes what it needs of the two.
        {"{Ctrl+C}",
         {Msg(WM_KEYDOWN, VK_CONTROL, VK_LCONTROL), Msg(WM_KEYDOWN, 'C'), Msg(WM_CHAR, 0x03),
          Msg(WM_KEYUP, 'C'), Msg(WM_KEYUP, VK_CONTROL, VK_LCONTROL)}},
        {"{Alt+F}{Shift+F}{Shift+2}",
         {Msg(WM_SYSKEYDOWN, VK_MENU, VK_LMENU), Msg(WM_SYSKEYDOWN, 'F'), Msg(WM_SYSCHAR, 'f'),
          Msg(WM_SYSKEYUP, 'F'), Msg(WM_SYSKEYUP, VK_MENU, VK_LMENU),
          Msg(WM_KEYDOWN, VK_SHIFT, VK_LSHIFT), Msg(WM_KEYDOWN, 'F'), Msg(WM_CHAR, 'F'),
          Msg(WM_KEYUP, 'F'), Msg(WM_KEYUP, VK_SHIFT, VK_LSHIFT),
          Msg(WM_KEYDOWN, VK_SHIFT, VK_LSHIFT), Msg(WM_KEYDOWN, '2'), Msg(WM_CHAR, '@'),
          Msg(WM_KEYUP, '2'), Msg(WM_KEYUP, VK_SHIFT, VK_LSHIFT)}},
        // A modifier alone is a tap; down and up hold keys across steps.
        {"{Alt}{down:alt}{F1}{up:Alt}",
         {Msg(WM_SYSKEYDOWN, VK_MENU, VK_LMENU), Msg(WM_SYSKEYUP, VK_MENU, VK_LMENU),
          Msg(WM_SYSKEYDOWN, VK_MENU, VK_LMENU), Msg(WM_SYSKEYDOWN, VK_F1), Msg(WM_SYSKEYUP, VK_F1),
          Msg(WM_SYSKEYUP, VK_MENU, VK_LMENU)}},
        {"{down:x}{up:X}", {Msg(WM_KEYDOWN, 'X'), Msg(WM_CHAR, 'x'), Msg(WM_KEYUP, 'X')}},
        {"{shot:a.png}{text:b.txt}{wait-new-text:C:\\>}",
         {WaitText("a.png", KeyScriptStep::SAVE_SHOT), WaitText("b.txt", KeyScriptStep::SAVE_TEXT),
          WaitText("C:\\>", KeyScriptStep::WAIT_NEW_TEXT)}},
        // Keys under Alt come as system key messages until Alt is up again.
        {"{Ctrl+Alt+Del}",
         {Msg(WM_KEYDOWN, VK_CONTROL, VK_LCONTROL), Msg(WM_SYSKEYDOWN, VK_MENU, VK_LMENU),
          Msg(WM_SYSKEYDOWN, VK_DELETE), Msg(WM_SYSKEYUP, VK_DELETE),
          Msg(WM_SYSKEYUP, VK_MENU, VK_LMENU), Msg(WM_KEYUP, VK_CONTROL, VK_LCONTROL)}},
        {"{Shift+Tab}{Win+1}",
         {Msg(WM_KEYDOWN, VK_SHIFT, VK_LSHIFT), Msg(WM_KEYDOWN, VK_TAB), Msg(WM_KEYUP, VK_TAB),
          Msg(WM_KEYUP, VK_SHIFT, VK_LSHIFT), Msg(WM_KEYDOWN, VK_LWIN), Msg(WM_KEYDOWN, '1'),
          Msg(WM_CHAR, '1'), Msg(WM_KEYUP, '1'), Msg(WM_KEYUP, VK_LWIN)}},
        {"{wait:250}{wait-text:A:\\>}x", {Wait(250), WaitText("A:\\>"), Msg(WM_CHAR, 'x')}},
        {"{{}", {Msg(WM_CHAR, '{'), Msg(WM_CHAR, '}')}},
        {"{Mouse-Down:10,20}{mouse-move:700,5}{mouse-up:0,0}{click:320,100}",
         {Mouse(WM_LBUTTONDOWN, 10, 20), Mouse(WM_MOUSEMOVE, 700, 5), Mouse(WM_LBUTTONUP, 0, 0),
          Mouse(WM_LBUTTONDOWN, 320, 100), Mouse(WM_LBUTTONUP, 320, 100)}},
        {"", {}},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<KeyScriptStep> steps;
        std::string error;
        // A script that fails to parse ends the whole test here, as its steps would mean nothing;
        // a wrong list of steps below only fails its own case and the loop goes on.
        ASSERT_TRUE(ParseKeyScript(c.script, steps, error)) << error;
        EXPECT_EQ(steps, c.steps);
    }
}

// Several texts begin well and go wrong later. "dir{Enter" has three good letters before the brace
// that is never closed, so the parser must drop steps it has already understood.
TEST(KeyScript, RefusesMalformedTextAndKeepsNothingOfIt) {
    const char* bad[] = {
        "dir{Enter",    "{Enterr}",  "{Hyper+C}",        "{wait:}",      "{wait:12ms}",
        "{wait-text:}", "{x}",       "{Ctrl+}",          "tab\there",    "caf\xC3\xA9",
        "{click:}",     "{click:5}", "{mouse-up:1,}",    "{click:-1,2}", "{mouse-move:1,2,3}",
        "{shot:}",      "{text:}",   "{wait-new-text:}", "{down:}",      "{up:Hyper}"};
    for (const char* script : bad) {
        SCOPED_TRACE(script);
        // The list starts with one step so that both mistakes show in its size: 0 would mean the
        // caller's list was cleared, and more than 1 that steps of the bad text were added.
        std::vector<KeyScriptStep> steps = {Wait(1)};
        std::string error;
        EXPECT_FALSE(ParseKeyScript(script, steps, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(steps.size(), 1u);
    }
}

} // namespace
} // namespace vemlo::test
