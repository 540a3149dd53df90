// The installer core's one operation: puts Vemlo-CE onto the connected
// handheld through the application loader, or starts a program.
#pragma once

#include "handheld/HandheldTypes.h"
#include "installer/core/ModuleResources.h"

#include <functional>
#include <string_view>

namespace vemlo {

class SettingsStore;

// A mode value that makes the text argument a command line to start.
inline constexpr DWORD START_PROGRAM_MODE = 0xFFFF;

// What the deliverable running the core gives it.
struct InstallerModule {
    ResourceTable resources;                 // where the base load script is found
    const SettingsStore* settings = nullptr; // none: the defaults
    // Shows a message box with no owner and the error icon.
    std::function<void(std::string_view text, std::string_view caption)> showError;
};

// With *mode == START_PROGRAM_MODE, text is a command line, started without a
// shell and not waited for. Otherwise text is the loader's command-line
// format ("%s" processor, "%ld" size estimate) and the load runs to its end.
// Returns 0 on success, else the loader's code or INSTALLER_FAILURE, after
// showing one error box.
DWORD LoadToHandheld(const InstallerModule& module, HWND owner, const DWORD* mode,
                     const char* text);

} // namespace vemlo
