/*
 * Stateless wrappers that turn the results of POSIX calls into FileError or a plain answer. The
 * checks use stat, which follows symbolic links, so a link to a directory counts as a directory.
 */
#include "host/HostDirectories.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vemlo {

FileError CreateHostDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0777) != 0) {
        // For mkdir, ENOENT means a missing parent, since the new name is not expected to exist.
        return errno == ENOENT ? FileError::PATH_NOT_FOUND : FileErrorFromErrno(errno);
    }
    return FileError::NONE;
}

FileError RemoveHostDirectory(const std::string& path) {
    if (!IsHostDirectory(path)) return FileError::PATH_NOT_FOUND;
    if (rmdir(path.c_str()) != 0) {
        // POSIX allows either number for a directory that still has entries.
        return errno == ENOTEMPTY || errno == EEXIST ? FileError::NOT_EMPTY
                                                     : FileErrorFromErrno(errno);
    }
    return FileError::NONE;
}

bool IsHostDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsHostFile(const std::string& path) {
    struct stat info {};
    // A missing path is neither file nor directory: this and IsHostDirectory both return false.
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

FileError SetHostReadOnly(const std::string& path, bool readOnly) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return FileErrorFromErrno(errno);
    mode_t mode = info.st_mode & 07777;
    // Not a full undo: 0664 becomes 0444 when set and 0644 when cleared, as the group's bit is not
    // remembered.
    mode = readOnly ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
    if (chmod(path.c_str(), mode) != 0) return FileErrorFromErrno(errno);
    return FileError::NONE;
}

Result<VolumeSpace> HostVolumeSpace(const std::string& path) {
    struct statvfs info {};
    if (statvfs(path.c_str(), &info) != 0) return FileErrorFromErrno(errno);
    VolumeSpace space;
    // Block counts are in units of f_frsize; widening first keeps the product in 64 bits.
    space.totalBytes = uint64_t(info.f_blocks) * info.f_frsize;
    space.freeBytes = uint64_t(info.f_bavail) * info.f_frsize;
    return space;
}

} // namespace vemlo
