// What the installer tells the user: the loader's result texts and the
// installer's own failures, all shown in one box with one caption.
#pragma once

#include "handheld/HandheldTypes.h"

#include <string>
#include <string_view>

namespace vemlo {

inline constexpr std::string_view ERROR_CAPTION = "Setup: Error transferring to WCE device";
inline constexpr std::string_view NO_COMMUNICATION_TEXT =
    "Setup could not start communications with the WCE device.";
inline constexpr std::string_view NO_TEMPORARY_FILE_TEXT = "Could not create temporary file!";
inline constexpr std::string_view UNSUPPORTED_CPU_TEXT = "Unsupported WCE CPU type!";
inline constexpr std::string_view INTERNAL_ERROR_TEXT =
    "Setup failure; internal error. You may need to transfer Vemlo-CE manually to the WCE device.";

// The installer's own failures share the loader's internal-error code.
inline constexpr DWORD INSTALLER_FAILURE = 9;

// The text for a loader result; codes without a text of their own get the
// internal-error text.
std::string_view LoaderResultText(DWORD result);

// The message for a handheld this installation has no build for.
std::string MissingExecutableText(std::string_view deviceClass, std::string_view processorLongName,
                                  int versionCode, std::string_view downloadSite);

} // namespace vemlo
