/*
 * Lists a host directory, sorts the names and pairs each with a short name by index, so both lists
 * must stay in the same order.
 */
#include "host/DirectoryNames.h"

#include "host/ShortNames.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>

namespace vemlo {

Result<std::vector<DirectoryName>> ReadDirectoryNames(const std::string& directory,
                                                      AliasTable* aliases) {
    std::unique_ptr<DIR, int (*)(DIR*)> handle(opendir(directory.c_str()), closedir);
    if (!handle) {
        int error = errno;
        return error == ENOENT ? FileError::PATH_NOT_FOUND : FileErrorFromErrno(error);
    }
    std::vector<std::string> names;
    // readdir gives null both at the end and on failure; only errno, cleared first, tells them
    // apart, so a failed listing is not taken for a short one.
    errno = 0;
    while (const dirent* entry = readdir(handle.get())) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    if (errno != 0) return FileErrorFromErrno(errno);
    std::sort(names.begin(), names.end());
    std::vector<std::string> shortNames =
        aliases ? aliases->ShortNames(directory, names) : AssignShortNames(names);
    std::vector<DirectoryName> out(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        out[i] = {std::move(names[i]), std::move(shortNames[i])};
    }
    return out;
}

} // namespace vemlo
