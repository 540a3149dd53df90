// Everything the machine needs from the user interface. The desktop shell
// implements it by posting into its event loop; the headless runner implements
// it without windows. Calls may come from the emulation thread, so an
// implementation must be thread-safe and must not block on the machine.
#pragma once

#include <cstdint>
#include <string_view>

namespace vemlo {

// Commands posted to the main window.
inline constexpr uint32_t COMMAND_SUSPEND = 32771;
inline constexpr uint32_t COMMAND_RESTART = 32777;
inline constexpr uint32_t COMMAND_SHUTDOWN = 57665;

// The simple beep of the host (a beep with no sound scheme).
inline constexpr uint32_t BEEP_SIMPLE = 0xFFFFFFFF;

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MessageResult { Ok, Cancel, Yes, No, Retry };

class UserInterface {
  public:
    virtual ~UserInterface() = default;

    // Queued into the user-interface thread; returns at once.
    virtual void PostCommand(uint32_t command) = 0;
    virtual void PostClose() = 0;

    virtual MessageResult ShowMessageBox(std::string_view text, std::string_view caption,
                                         MessageIcon icon, MessageButtons buttons) = 0;
    virtual void Beep(uint32_t type) = 0;

    // The start-up progress window: one line per step.
    virtual void OpenProgress(std::string_view title) = 0;
    virtual void ShowProgressStep(std::string_view text) = 0;
    virtual void CloseProgress(std::string_view text) = 0;
};

} // namespace vemlo
