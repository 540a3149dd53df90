// Host key and character messages (bios/HostKeys.h) to guest scan codes.
#pragma once

#include "bios/HostKeys.h"
#include "bios/KeyModifiers.h"

#include <cstdint>

namespace vemlo {

struct Keyboard;

// What the translation remembers between messages (user-interface thread only).
struct KeyTranslation {
    bool WindowsKeyHeld = false;
    bool LeftAltLatched = false;
    bool SuppressNextChar = false;
    int KeyDownCount = 0;
    // The host's modifiers as the last key message brought them: the host
    // key state changes only by key messages, so this is the state now,
    // which a click that types a key is typed with.
    KeyModifiers Modifiers;
};

// True when the message is consumed; false leaves it to the window. The
// caller holds the MachineLock; modifiers are the host's as the message was sent.
bool TranslateHostKey(KeyTranslation& state, Keyboard& keyboard, uint32_t message, uint32_t code,
                      const KeyModifiers& modifiers);

} // namespace vemlo
