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

#include "pc/KeyScriptStep.h"

#include <string>
#include <string_view>
#include <vector>

namespace vemlo {

// False with error set when the script is malformed; nothing is typed then.
bool ParseKeyScript(std::string_view script, std::vector<KeyScriptStep>& steps, std::string& error);

} // namespace vemlo
