/*
 * Resolves paths through realpath and tests containment by comparing canonical strings.
 */
#include "host/RealPath.h"

#include <climits>
#include <cstdlib>

namespace vemlo {

std::optional<std::string> RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (!realpath(path.c_str(), buffer)) return std::nullopt;
    return std::string(buffer);
}

bool IsWithinRoot(const std::string& root, const std::string& path) {
    if (root == "/") return true;
    // The separator check keeps "/data2" out of root "/data"; "/" is handled above because it
    // already ends in one.
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

} // namespace vemlo
