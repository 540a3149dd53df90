// The lines the installer adds after the base load script: what to copy,
// where the system disk image goes, which shortcuts to make. Every line ends
// with CR LF.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vemlo {

inline constexpr std::string_view LOAD_SCRIPT_FILE = "VemloCE.LOAD";

// The handheld folders that get a shortcut when they exist, in order.
inline constexpr std::array<std::string_view, 3> SHORTCUT_FOLDERS = {
    "\\Windows\\Desktop", "\\Windows\\Programs", "\\Windows\\Start Menu\\Programs"};

struct LoadPlan {
    std::string executableFolder;        // "Handheld\HPC211SH3"
    bool copyGameDisplayLibrary = false; // into \Windows
    // The system image goes into the installation folder, else into documentsFolder.
    bool imageInInstallFolder = false;
    std::string documentsFolder;
    std::array<bool, SHORTCUT_FOLDERS.size()> shortcutFolderExists{};
};

// "\Storage Card\My Documents" when the loader command line (its first 259
// characters, in any letter case) names a storage card, else "\My Documents".
std::string DocumentsFolderFor(std::string_view commandLineFormat);

std::string GeneratedLines(const LoadPlan& plan);

} // namespace vemlo
