// Windows-form paths ("\dir\file", "dir\file") placed under a host folder.
// Names are matched without regard to letter case, as the handheld and the
// desktop installation files are named by people who do not mind case. The
// result never leaves the folder: ".." and drive letters are refused, and so
// is any existing name on the way that is a symbolic link.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemlo {

// ASCII letters folded; other bytes compare as they are.
bool EqualFolded(std::string_view a, std::string_view b);
std::string LowerAscii(std::string_view text);

// The names of a path separated by "\" or "/", empty names skipped.
// nullopt when a name is ".." or contains ':'.
std::optional<std::vector<std::string>> SplitWindowsPath(std::string_view path);

// Each name is looked up in its parent without regard to case; names that do
// not exist yet are taken as written. nullopt when the path is refused.
std::optional<std::filesystem::path> PlaceUnder(const std::filesystem::path& root,
                                                std::string_view windowsPath);

// The existing entry of dir whose name equals name without regard to case.
std::optional<std::filesystem::path> FindFolded(const std::filesystem::path& dir,
                                                std::string_view name);

} // namespace vemlo
