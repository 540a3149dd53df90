#include "bios/HostGraphicsKeys.h"

#include "bios/Keyboard.h"
#include "bios/TranslateHostKey.h"
#include "cpu/CpuState.h"
#include "machine/BiosDataArea.h"

namespace vemlo {
namespace {

constexpr int TOP_AREA_LAST_ROW = 26;
constexpr int KEY_ROW_FIRST = 190;
constexpr int FUNCTION_KEY_WIDTH = 64;

// A press and release of a host key, as if typed on the host keyboard with
// the modifiers it holds now.
void TypeHostKey(KeyTranslation& translation, Keyboard& keyboard, uint32_t vk) {
    const KeyModifiers held = translation.Modifiers;
    TranslateHostKey(translation, keyboard, WM_KEYDOWN, vk, held);
    TranslateHostKey(translation, keyboard, WM_KEYUP, vk, held);
}

} // namespace

bool ClickToKey(HostGraphicsKeys& keys, KeyTranslation& translation, Keyboard& keyboard,
                uint32_t message, int x, int y) {
    if (message != WM_LBUTTONDOWN && message != WM_LBUTTONDBLCLK) return false;
    if (y <= TOP_AREA_LAST_ROW && !keys.topClickPending.load()) {
        TypeHostKey(translation, keyboard, VK_SPACE);
        keys.topClickPending.store(true);
    } else if (y >= KEY_ROW_FIRST && x >= 0 && x < 10 * FUNCTION_KEY_WIDTH) {
        TypeHostKey(translation, keyboard, VK_F1 + uint32_t(x / FUNCTION_KEY_WIDTH));
    }
    return true;
}

void HostGraphicsKeyboardService(HostGraphicsKeys& keys, Keyboard& keyboard, CpuState& cpu) {
    if (cpu.AH() != 0 || !keys.topClickPending.load()) {
        // The ROM's code serves the call, and a guest waiting in it idles.
        WatchKeyWait(keyboard, cpu);
        return;
    }
    // The Space the click typed is taken out, and the program gets the click's own key.
    uint8_t* memory = cpu.GuestMemoryBase;
    const uint16_t head = ReadBiosWord(memory, BDA_KEY_HEAD);
    if (head != ReadBiosWord(memory, BDA_KEY_TAIL)) {
        uint16_t next = uint16_t(head + 2);
        if (next == ReadBiosWord(memory, BDA_KEY_BUFFER_END))
            next = ReadBiosWord(memory, BDA_KEY_BUFFER_START);
        WriteBiosWord(memory, BDA_KEY_HEAD, next);
    }
    cpu.AX = TOP_CLICK_KEY;
    keys.topClickPending.store(false);
    ReturnFromServiceInterrupt(cpu);
}

} // namespace vemlo
