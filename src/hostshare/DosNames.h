// Pieces of DOS path names ("\DIR\FILE.TXT").
#pragma once

#include <string_view>

namespace vemlo {

inline std::string_view LastComponent(std::string_view name) {
    const size_t slash = name.find_last_of('\\');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Everything before the last backslash; empty in the root.
inline std::string_view DirectoryPart(std::string_view name) {
    const size_t slash = name.find_last_of('\\');
    return slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash);
}

} // namespace vemlo
