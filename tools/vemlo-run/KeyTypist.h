// Types a key script into a running machine, the way the display window
// would: host key and character messages through the keyboard translation,
// with the host's key state kept to match, and pointer messages to the
// display's installed mouse operation. It types only while the keyboard
// queue is empty and the BIOS buffer has room, so no key is lost however
// slowly the guest reads.
#pragma once

#include "vemlo-run/KeyScript.h"

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vemlo {

class BiosDevices;
struct Display;

// What the typist needs of the screen; every call reads it between two guest
// instructions.
struct TypistScreen {
    std::function<std::vector<std::string>()> TextLines;
    // False with error set when the PNG cannot be written.
    std::function<bool(const std::string& path, std::string& error)> WriteShot;
    // The machine state saved and loaded; false with error set on failure.
    std::function<bool(const std::string& path, std::string& error)> SaveState;
    std::function<bool(const std::string& path, std::string& error)> LoadState;
};

class KeyTypist {
  public:
    // Time since the run began: the host's, or in a deterministic run the guest's.
    using TimePoint = std::chrono::microseconds;

    KeyTypist(std::vector<KeyScriptStep> steps, BiosDevices& devices, Display& display,
              TypistScreen screen);

    // Sends whatever is due at now; call it often while the machine runs.
    void Advance(TimePoint now);
    bool Done() const { return next_ >= steps_.size(); }
    // A step that saves the screen failed: typing stops, and this says why.
    const std::string& Error() const { return error_; }

    // Sends one key or mouse step now, if the guest has taken the keys before
    // it; false when it has not.
    bool Send(const KeyScriptStep& step);
    // Carries out a DISK step now (with step.image set to the image's hash);
    // false with Error set when the image cannot be opened.
    bool ChangeDisk(KeyScriptStep& step);
    // Called with each key, mouse or disk step as it is sent.
    std::function<void(const KeyScriptStep&)> Sent;

  private:
    void HoldKey(uint32_t vk, bool down);
    bool KeyQueueEmpty();
    // Room for one more word in the BIOS keyboard buffer.
    bool GuestHasRoom();
    bool RunFileStep(const KeyScriptStep& step);
    bool NewTextShown(const KeyScriptStep& step);

    std::vector<KeyScriptStep> steps_;
    BiosDevices& devices_;
    Display& display_;
    TypistScreen screen_;
    size_t next_ = 0;
    std::optional<TimePoint> waitUntil_;
    // The host keys the script holds down, as the host would report them.
    std::set<uint32_t> keysDown_;
    // {wait-new-text}: the lines on the screen just before the last key
    // pressed ahead of it (the steps marked here), or as the step began.
    std::vector<bool> takesLinesBefore_;
    std::optional<std::vector<std::string>> linesBefore_;
    std::string error_;
};

} // namespace vemlo
