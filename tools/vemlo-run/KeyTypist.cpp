#include "vemlo-run/KeyTypist.h"

#include "bios/BiosDevices.h"
#include "bios/DiskDrive.h"
#include "bios/KeyModifiers.h"
#include "machine/Machine.h"
#include "vemlo-run/BoundedFile.h"
#include "vemlo-run/RunReport.h"
#include "video/Display.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace vemlo {

namespace {

// The largest floppy image a drive takes (see FloppyFormatForSize).
constexpr size_t MAX_FLOPPY_IMAGE_BYTES = 2880 * 1024 + 1023;

bool AnyLineHas(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

bool PressesAKey(const KeyScriptStep& step) {
    return step.kind == KeyScriptStep::MESSAGE &&
           (step.message == WM_KEYDOWN || step.message == WM_SYSKEYDOWN ||
            step.message == WM_CHAR || step.message == WM_SYSCHAR);
}

} // namespace

KeyTypist::KeyTypist(std::vector<KeyScriptStep> steps, BiosDevices& devices, Display& display,
                     TypistScreen screen)
    : steps_(std::move(steps)), devices_(devices), display_(display), screen_(std::move(screen)),
      takesLinesBefore_(steps_.size()) {
    // A wait for new text compares with the screen before the key that set
    // the guest going (the Enter of a command): by the time the wait step
    // is reached, a quick guest may have written everything already.
    for (size_t wait = 0; wait < steps_.size(); ++wait) {
        if (steps_[wait].kind != KeyScriptStep::WAIT_NEW_TEXT) continue;
        size_t at = wait;
        for (size_t i = wait; i-- > 0 && steps_[i].kind == KeyScriptStep::MESSAGE;) {
            if (PressesAKey(steps_[i])) {
                at = i;
                break;
            }
        }
        takesLinesBefore_[at] = true;
    }
}

bool KeyTypist::GuestHasRoom() {
    Machine& machine = devices_.machine;
    bool room = false;
    machine.CallBetweenInstructions([&] { room = !KeyBufferFull(machine.Memory.Base()); });
    return room;
}

bool KeyTypist::KeyQueueEmpty() {
    MachineLockGuard lock(devices_.machine.Lock);
    return devices_.keyboard.queue.Empty();
}

void KeyTypist::HoldKey(uint32_t vk, bool down) {
    if (down)
        keysDown_.insert(vk);
    else
        keysDown_.erase(vk);
}

bool KeyTypist::Send(const KeyScriptStep& step) {
    // A key message waits until the guest has taken the keys before it: the
    // scan code queue empty, and then (only then: a key still queued may yet
    // fill it) room for its word in the BIOS buffer, which would otherwise
    // drop it with a beep. Only the typist fills the queue, and the guest
    // only empties the buffer, so both still hold when the key is sent.
    if (step.kind == KeyScriptStep::MESSAGE && (!KeyQueueEmpty() || !GuestHasRoom())) return false;
    MachineLockGuard lock(devices_.machine.Lock);
    if (Sent) Sent(step);
    if (step.kind == KeyScriptStep::MOUSE) {
        SendMouseMessage(display_, step.message, step.y, step.x, step.code);
        return true;
    }
    const bool down = step.message == WM_KEYDOWN || step.message == WM_SYSKEYDOWN;
    const bool up = step.message == WM_KEYUP || step.message == WM_SYSKEYUP;
    if (down || up) {
        HoldKey(step.code, down);
        if (step.sideKey) HoldKey(step.sideKey, down);
    }
    devices_.TranslateHostKey(step.message, step.code, ModifiersOf(keysDown_));
    return true;
}

bool KeyTypist::ChangeDisk(KeyScriptStep& step) {
    MachineLockGuard lock(devices_.machine.Lock);
    if (step.text.empty()) {
        CloseDrive(devices_.drives, uint8_t(step.code));
        step.image = 0;
    } else {
        // A relative path is the runner's, as on its command line.
        const std::string path = std::filesystem::absolute(step.text).string();
        std::vector<uint8_t> bytes;
        if (!ReadFileUpTo(path, MAX_FLOPPY_IMAGE_BYTES + 1, bytes) ||
            bytes.size() > MAX_FLOPPY_IMAGE_BYTES ||
            !OpenDrive(devices_.drives, uint8_t(step.code), path, 0, false)) {
            error_ = "drive " + std::string(1, char('A' + step.code)) + ": cannot use " + step.text;
            return false;
        }
        step.image = ImageHash(bytes);
    }
    if (Sent) Sent(step);
    return true;
}

bool KeyTypist::RunFileStep(const KeyScriptStep& step) {
    if (step.kind == KeyScriptStep::SAVE_SHOT) return screen_.WriteShot(step.text, error_);
    if (step.kind == KeyScriptStep::SAVE_STATE) return screen_.SaveState(step.text, error_);
    if (step.kind == KeyScriptStep::LOAD_STATE) return screen_.LoadState(step.text, error_);
    std::ofstream file(step.text, std::ios::binary | std::ios::trunc);
    for (const std::string& line : screen_.TextLines())
        file << line << '\n';
    file.flush();
    if (!file) error_ = "cannot write " + step.text;
    return bool(file);
}

// A line that shows the text and is more often on the screen than the lines
// it may have grown from (the same line, or one it extends, as typing does):
// what the guest wrote since, not the command line or an older prompt.
bool KeyTypist::NewTextShown(const KeyScriptStep& step) {
    const std::vector<std::string> lines = screen_.TextLines();
    for (const std::string& line : lines) {
        if (line.find(step.text) == std::string::npos) continue;
        const auto now = std::count(lines.begin(), lines.end(), line);
        const auto before =
            std::count_if(linesBefore_->begin(), linesBefore_->end(), [&](const std::string& old) {
                return !old.empty() && line.starts_with(old);
            });
        if (now > before) return true;
    }
    return false;
}

void KeyTypist::Advance(TimePoint now) {
    while (!Done() && error_.empty()) {
        const KeyScriptStep& step = steps_[next_];
        if (takesLinesBefore_[next_] && !linesBefore_) {
            linesBefore_ = screen_.TextLines();
            if (step.kind == KeyScriptStep::WAIT_NEW_TEXT) return; // look again next time
        }
        switch (step.kind) {
        case KeyScriptStep::WAIT_MS:
            if (!waitUntil_) waitUntil_ = now + std::chrono::milliseconds(step.milliseconds);
            if (now < *waitUntil_) return;
            waitUntil_.reset();
            break;
        case KeyScriptStep::WAIT_TEXT:
            if (!AnyLineHas(screen_.TextLines(), step.text)) return;
            break;
        case KeyScriptStep::WAIT_NEW_TEXT:
            if (!NewTextShown(step)) return;
            linesBefore_.reset();
            break;
        case KeyScriptStep::SAVE_SHOT:
        case KeyScriptStep::SAVE_TEXT:
        case KeyScriptStep::SAVE_STATE:
        case KeyScriptStep::LOAD_STATE:
            if (!RunFileStep(step)) return;
            break;
        case KeyScriptStep::MESSAGE:
        case KeyScriptStep::MOUSE:
            if (!Send(step)) return;
            break;
        case KeyScriptStep::DISK: {
            KeyScriptStep change = step;
            if (!ChangeDisk(change)) return;
            break;
        }
        }
        ++next_;
    }
}

} // namespace vemlo
