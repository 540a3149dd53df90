// The names of one host directory with their short names, in the stable
// order that aliases and search positions are based on.
#pragma once

#include "host/FileError.h"

#include <string>
#include <vector>

namespace vemlo {

struct DirectoryName {
    std::string longName;  // the host name
    std::string shortName; // 8.3, capitals
};

// Sorted by host name; "." and ".." left out.
Result<std::vector<DirectoryName>> ReadDirectoryNames(const std::string& directory);

} // namespace vemlo
