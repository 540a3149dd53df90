// One step of a key script (the runner's --type text), and one input of an
// input record: a host key or pointer message, a disk change, or one of the
// script's pauses and saves. Apart from the script's parser, so that the input
// record in the core names it without the runner.
#pragma once

#include <cstdint>
#include <string>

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

} // namespace vemlo
