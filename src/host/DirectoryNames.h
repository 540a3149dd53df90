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

class AliasTable;

// Sorted by host name; "." and ".." left out. With aliases, the aliases that
// the table gave before stay (directory is then a real path).
Result<std::vector<DirectoryName>> ReadDirectoryNames(const std::string& directory,
                                                      AliasTable* aliases = nullptr);

} // namespace vemlo
