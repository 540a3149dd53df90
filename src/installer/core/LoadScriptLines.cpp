/*
 * Builds the tail of the load script as text, working from a filled LoadPlan and touching neither
 * files nor the handheld. DocumentsFolderFor supplies the plan's documentsFolder beforehand, and
 * GeneratedLines then turns the finished plan into script lines that end with "exit".
 */
#include "installer/core/LoadScriptLines.h"

#include "handheld/FoldedPath.h"

namespace vemlo {

namespace {

constexpr size_t FOLDER_TEXT_LIMIT = 259;

// Ends in a space so that a value name and its data can be appended directly.
constexpr std::string_view DISKS_KEY =
    "regString HKEY_CURRENT_USER SOFTWARE\\VemloCE\\Vemlo-CE\\Disks 1 ";

// Entry i belongs to SHORTCUT_FOLDERS[i], so both arrays must keep the same order; a line left out
// here would compile as an empty entry.
constexpr std::array<std::string_view, SHORTCUT_FOLDERS.size()> SHORTCUT_LINES = {
    "createShortcut \\Windows\\Desktop Vemlo-CE.lnk . VemloCE.exe\r\n",
    "createShortcut \\Windows\\Programs Vemlo-CE.lnk . VemloCE.exe\r\n",
    "createShortcut \"\\Windows\\Start Menu\\Programs\" Vemlo-CE.lnk . VemloCE.exe\r\n",
};

} // namespace

std::string DocumentsFolderFor(std::string_view commandLineFormat) {
    // Lowering the text first lets "\STORAGE CARD\Vemlo" match; a shorter text is taken whole.
    const std::string lower = LowerAscii(commandLineFormat.substr(0, FOLDER_TEXT_LIMIT));
    return lower.find("\\storage card") != std::string::npos ? "\\Storage Card\\My Documents"
                                                             : "\\My Documents";
}

std::string GeneratedLines(const LoadPlan& plan) {
    std::string lines = "copy " + plan.executableFolder + " . VemloCE.exe\r\n";
    if (plan.copyGameDisplayLibrary) {
        lines += "copyshared " + plan.executableFolder + " \\Windows GX.dll\r\n";
    }
    if (plan.imageInInstallFolder) {
        lines += "copy Images . VemloCE_SYS.dsk\r\n";
        lines += std::string(DISKS_KEY) + "CurrentDir \"%P\"\r\n";
        lines += std::string(DISKS_KEY) + "DriveA \"%P\\VemloCE_SYS.DSK\"\r\n";
    } else {
        // Quoted below because both possible folders contain a space.
        const std::string& folder = plan.documentsFolder;
        lines += "copy Images \"" + folder + "\" VemloCE_SYS.dsk\r\n";
        lines += std::string(DISKS_KEY) + "CurrentDir \"" + folder + "\"\r\n";
        lines += std::string(DISKS_KEY) + "DriveA \"" + folder + "\\VemloCE_SYS.DSK\"\r\n";
    }
    for (size_t i = 0; i < SHORTCUT_LINES.size(); ++i) {
        if (plan.shortcutFolderExists[i]) lines += SHORTCUT_LINES[i];
    }
    lines += "exit\r\n";
    return lines;
}

} // namespace vemlo
