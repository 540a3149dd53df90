// Directories and volume space on the host, for the shared drives: the few
// operations beyond files that a DOS redirector performs.
#pragma once

#include "host/FileError.h"

#include <cstdint>
#include <string>

namespace vemlo {

// ALREADY_EXISTS when anything of that name exists.
FileError CreateHostDirectory(const std::string& path);
// NOT_EMPTY for a directory with entries; PATH_NOT_FOUND for one that is
// missing or is not a directory.
FileError RemoveHostDirectory(const std::string& path);

bool IsHostDirectory(const std::string& path);
bool IsHostFile(const std::string& path); // anything that is not a directory

// The DOS read-only attribute of a host file or directory: no write
// permission for anyone. Clearing it gives the owner write permission back.
FileError SetHostReadOnly(const std::string& path, bool readOnly);

struct VolumeSpace {
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0; // what an unprivileged writer may still use
};
Result<VolumeSpace> HostVolumeSpace(const std::string& path);

} // namespace vemlo
