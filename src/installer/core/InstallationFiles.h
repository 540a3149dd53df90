// The installation files on the desktop, relative to the current directory,
// in the Windows form the load script uses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vemlo {

// "Handheld\HPC211SH3": the source folder of the copy lines.
std::string ExecutableFolder(std::string_view deviceClass, int versionCode,
                             std::string_view processor);
// "Handheld\HPC211SH3\VemloCE.EXE.SH3"
std::string ExecutablePath(std::string_view deviceClass, int versionCode,
                           std::string_view processor);
// "Handheld\PPC300ARM\GX.dll.ARM": the optional game-display library.
std::string GameDisplayLibraryPath(std::string_view deviceClass, int versionCode,
                                   std::string_view processor);

// The system disk image and the rest of a load, added to the executable's size.
inline constexpr std::uint32_t SYSTEM_IMAGE_ALLOWANCE = 368640;
// Only builds for this version and later can use the game-display library.
inline constexpr int GAME_DISPLAY_MIN_VERSION = 300;

// The size of a desktop file named in Windows form below the current
// directory (letter case not minding); nullopt when there is no such file.
std::optional<std::uint32_t> DesktopFileSize(std::string_view windowsPath);

} // namespace vemlo
