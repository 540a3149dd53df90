// Canonical host paths, for keeping resolved paths inside a root directory.
#pragma once

#include <optional>
#include <string>

namespace vemlo {

// The absolute path with every link and "." or ".." resolved; nullopt when
// some part of it does not exist.
std::optional<std::string> RealPath(const std::string& path);

// Whether path (canonical) is root (canonical) or lies below it.
bool IsWithinRoot(const std::string& root, const std::string& path);

} // namespace vemlo
