// The text of --type: what to type and when. Plain characters are typed as
// the host's character messages; names in braces are keys and chords sent as
// the key and character messages a window gets, or pointer messages at guest
// positions (0-640, 0-200) for the display window's mouse operation; pauses
// wait for time or for text on the screen; steps on the way save the screen,
// save the machine or load it.
//
//   dir{Enter}            "d", "i", "r", then the Enter key
//   {Ctrl+C} {Alt+F4}     chords: modifiers down, key down and up, modifiers up
//   {F1}..{F12} {Up} ...  single keys (names below, any letter case)
//   {Alt}                 a modifier alone, pressed and released
//   {down:Shift} {up:F}   one key pressed or released, to hold keys across steps
//   {wait:500}            500 ms
//   {wait-text:A:\>}      until the screen shows "A:\>"
//   {wait-new-text:A:\>}  until "A:\>" shows on a line not on the screen before
//   {shot:FILE.png}       the display surface as PNG, now
//   {text:FILE}           the text page (UTF-8), now
//   {save:FILE}           the machine state, now
//   {load:FILE}           the machine state in FILE in place of the running one, now
//   {mouse-down:X,Y}      the left button pressed at guest position (X, Y)
//   {mouse-move:X,Y}      the pointer dragged there with the left button held
//   {mouse-up:X,Y}        the left button released there
//   {click:X,Y}           a press and a release there
//   {{                    a "{" character
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vemlo {

struct KeyScriptStep {
    enum Kind : uint8_t {
        MESSAGE,
        WAIT_MS,
        WAIT_TEXT,
        WAIT_NEW_TEXT,
        SAVE_SHOT,
        SAVE_TEXT,
        SAVE_STATE,
        LOAD_STATE,
        MOUSE,
        DISK // the floppy image in drive code (0: A:, 1: B:) becomes text; "" ejects
    };
    Kind kind = MESSAGE;
    uint32_t message = 0; // a HostKeyMessage, or a HostMouseMessage for MOUSE
    uint32_t code = 0;    // virtual-key code or character; host button flags for MOUSE
    int x = 0, y = 0;     // guest position for MOUSE
    // With a key message: the left/right key the host reports down with it
    // (VK_LSHIFT with VK_SHIFT ...), 0 for none.
    uint32_t sideKey = 0;
    uint32_t milliseconds = 0;
    std::string text; // the text waited for, or the file saved to or loaded
    // DISK: a hash of the image's bytes as it went in (ImageHash), for a replay.
    uint64_t image = 0;

    bool operator==(const KeyScriptStep&) const = default;
};

// False with error set when the script is malformed; nothing is typed then.
bool ParseKeyScript(std::string_view script, std::vector<KeyScriptStep>& steps, std::string& error);

} // namespace vemlo
