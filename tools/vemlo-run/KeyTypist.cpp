#include "KeyTypist.h"

#include "bios/BiosDevices.h"
#include "machine/Machine.h"
#include "video/Display.h"

namespace vemlo {

bool KeyTypist::Send(const KeyScriptStep& step) {
    MachineLockGuard lock(devices_.machine.Lock);
    if (step.kind == KeyScriptStep::MOUSE) {
        SendMouseMessage(display_, step.message, step.y, step.x, step.code);
        return true;
    }
    if (!devices_.keyboard.queue.Empty()) return false;
    const bool down = step.message == WM_KEYDOWN || step.message == WM_SYSKEYDOWN;
    const bool up = step.message == WM_KEYUP || step.message == WM_SYSKEYUP;
    if (down || up) {
        ui_.SetKeyDown(int(step.code), down);
        if (step.sideKey) ui_.SetKeyDown(int(step.sideKey), down);
    }
    devices_.TranslateHostKey(step.message, step.code);
    return true;
}

void KeyTypist::Advance(TimePoint now) {
    while (!Done()) {
        const KeyScriptStep& step = steps_[next_];
        switch (step.kind) {
        case KeyScriptStep::WAIT_MS:
            if (!waitUntil_) waitUntil_ = now + std::chrono::milliseconds(step.milliseconds);
            if (now < *waitUntil_) return;
            waitUntil_.reset();
            break;
        case KeyScriptStep::WAIT_TEXT:
            if (!screenContains_ || !screenContains_(step.text)) return;
            break;
        case KeyScriptStep::MESSAGE:
        case KeyScriptStep::MOUSE:
            if (!Send(step)) return;
            break;
        }
        ++next_;
    }
}

} // namespace vemlo
