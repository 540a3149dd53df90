/*
 * Passes scripted or recorded input to the emulated keyboard and mouse. A caller asks Ready first
 * and calls Deliver only on true, since Deliver itself checks nothing.
 */
#include "pc/InputFeeder.h"

#include "bios/BiosDevices.h"
#include "bios/KeyModifiers.h"
#include "machine/Machine.h"
#include "video/Display.h"

namespace vemlo {

bool InputFeeder::Ready(const KeyScriptStep& step) {
    if (step.kind != KeyScriptStep::MESSAGE) return true;
    Machine& machine = devices_.machine;
    {
        MachineLockGuard lock(machine.Lock);
        // Checked under the lock, which is released before the buffer is looked at between
        // instructions.
        if (!devices_.keyboard.queue.Empty()) return false;
    }
    bool room = false;
    machine.CallBetweenInstructions([&] { room = !KeyBufferFull(machine.Memory.Base()); });
    return room;
}

void InputFeeder::Deliver(const KeyScriptStep& step) {
    if (step.kind == KeyScriptStep::MOUSE) {
        SendMouseMessage(display_, step.message, step.y, step.x, step.code);
        return;
    }
    const bool down = step.message == WM_KEYDOWN || step.message == WM_SYSKEYDOWN;
    const bool up = step.message == WM_KEYUP || step.message == WM_SYSKEYUP;
    if (down || up) {
        // The key set changes before the translation below reads it, so pressing Shift already
        // counts as Shift held, and releasing it as not held.
        HoldKey(step.code, down);
        if (step.sideKey) HoldKey(step.sideKey, down);
    }
    devices_.TranslateHostKey(step.message, step.code, ModifiersOf(keysDown_));
}

void InputFeeder::HoldKey(uint32_t vk, bool down) {
    if (down)
        keysDown_.insert(vk);
    else
        keysDown_.erase(vk);
}

} // namespace vemlo
