/*
 * Builds the Windows-style paths of the installation files and measures such files on the desktop.
 * Both file paths start from ExecutableFolder and repeat the processor name as a suffix, so folder
 * and file names stay in step. DesktopFileSize maps such a path to a host file below the current
 * directory.
 */
#include "installer/core/InstallationFiles.h"

#include "handheld/FoldedPath.h"

#include <fstream>

namespace vemlo {

namespace fs = std::filesystem;

std::string ExecutableFolder(std::string_view deviceClass, int versionCode,
                             std::string_view processor) {
    return "Handheld\\" + std::string(deviceClass) + std::to_string(versionCode) +
           std::string(processor);
}

std::string ExecutablePath(std::string_view deviceClass, int versionCode,
                           std::string_view processor) {
    return ExecutableFolder(deviceClass, versionCode, processor) + "\\VemloCE.EXE." +
           std::string(processor);
}

std::string GameDisplayLibraryPath(std::string_view deviceClass, int versionCode,
                                   std::string_view processor) {
    return ExecutableFolder(deviceClass, versionCode, processor) + "\\GX.dll." +
           std::string(processor);
}

std::optional<std::uint32_t> DesktopFileSize(std::string_view windowsPath) {
    std::error_code error;
    const fs::path desktop = fs::current_path(error);
    if (error) return std::nullopt;
    const std::optional<fs::path> place = PlaceUnder(desktop, windowsPath);
    // Opening the file as well makes an unreadable one count as absent, before its size is asked
    // for.
    if (!place || !fs::is_regular_file(*place, error) || !std::ifstream(*place))
        return std::nullopt;
    const std::uintmax_t size = fs::file_size(*place, error);
    if (error) return std::nullopt;
    return static_cast<std::uint32_t>(size);
}

} // namespace vemlo
