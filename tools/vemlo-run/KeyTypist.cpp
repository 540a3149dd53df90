#include "KeyTypist.h"

#include "bios/BiosDevices.h"
#include "machine/Machine.h"

#include <algorithm>
#include <fstream>

namespace vemlo {

namespace {

bool AnyLineHas(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

} // namespace

bool KeyTypist::Send(const KeyScriptStep& step) {
    MachineLockGuard lock(devices_.machine.Lock);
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

bool KeyTypist::Save(const KeyScriptStep& step) {
    if (step.kind == KeyScriptStep::SAVE_SHOT) return screen_.WriteShot(step.text, error_);
    std::ofstream file(step.text, std::ios::binary | std::ios::trunc);
    for (const std::string& line : screen_.TextLines())
        file << line << '\n';
    file.flush();
    if (!file) error_ = "cannot write " + step.text;
    return bool(file);
}

// A line that shows the text and was not on the screen as the step began (as
// often as it is now): what the guest wrote since, not an echo from before.
bool KeyTypist::NewTextShown(const KeyScriptStep& step) {
    std::vector<std::string> lines = screen_.TextLines();
    if (!linesBefore_) {
        linesBefore_ = std::move(lines);
        return false;
    }
    for (const std::string& line : lines) {
        if (line.find(step.text) == std::string::npos) continue;
        if (std::count(lines.begin(), lines.end(), line) >
            std::count(linesBefore_->begin(), linesBefore_->end(), line))
            return true;
    }
    return false;
}

void KeyTypist::Advance(TimePoint now) {
    while (!Done() && error_.empty()) {
        const KeyScriptStep& step = steps_[next_];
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
            if (!Save(step)) return;
            break;
        case KeyScriptStep::MESSAGE:
            if (!Send(step)) return;
            break;
        }
        ++next_;
    }
}

} // namespace vemlo
