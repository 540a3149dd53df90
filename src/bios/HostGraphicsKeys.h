// While the host graphics service owns the screen, the mouse stands in for
// the keys its programs ask for: a click at the top of the screen is Space,
// a click on the bottom row is one of F1-F10 by column; and INT 16h AH = 0
// answers a pending top click with C800h at once.
#pragma once

#include "bios/MouseMessages.h"

#include <atomic>
#include <cstdint>

namespace vemlo {

struct CpuState;
struct Keyboard;
struct KeyTranslation;

inline constexpr uint16_t TOP_CLICK_KEY = 0xC800;

struct HostGraphicsKeys {
    // Set by a top click (user-interface thread), taken by INT 16h (emulation thread).
    std::atomic<bool> topClickPending{false};
};

// The display window's mouse operation in the host graphics mode, at guest
// position x (0-639), y (0-199); true for the two messages it handles. The
// caller holds the MachineLock.
bool ClickToKey(HostGraphicsKeys& keys, KeyTranslation& translation, Keyboard& keyboard,
                uint32_t message, int x, int y);

// Native service 16h in the host graphics mode; idles a guest that waits
// for a key as service 16h of the text modes does.
void HostGraphicsKeyboardService(HostGraphicsKeys& keys, Keyboard& keyboard, CpuState& cpu);

} // namespace vemlo
