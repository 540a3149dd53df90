/*
 * Translates between the host's error numbers and FileError, and gives each value a fixed text.
 * Several numbers share one FileError, so a round trip can change the number: EPERM becomes
 * ACCESS_DENIED and comes back as EACCES.
 */
#include "host/FileError.h"

#include <cerrno>

namespace vemlo {

std::string_view FileErrorText(FileError error) {
    switch (error) {
    case FileError::NONE:
        return "no error";
    case FileError::FILE_NOT_FOUND:
        return "file not found";
    case FileError::PATH_NOT_FOUND:
        return "path not found";
    case FileError::ACCESS_DENIED:
        return "access denied";
    case FileError::ALREADY_EXISTS:
        return "already exists";
    case FileError::IS_DIRECTORY:
        return "is a directory";
    case FileError::NOT_EMPTY:
        return "directory not empty";
    case FileError::DISK_FULL:
        return "disk full";
    case FileError::TOO_MANY_OPEN:
        return "too many open files";
    case FileError::INVALID_ARGUMENT:
        return "invalid argument";
    case FileError::NOT_OPEN:
        return "file not open";
    case FileError::IO_ERROR:
        return "input/output error";
    }
    // Reached only by a value outside the enumeration. Without a default case, compilers can warn
    // when a new enumerator is not handled.
    return "unknown error";
}

long FileErrorNumber(FileError error) {
    switch (error) {
    case FileError::NONE:
        return 0;
    case FileError::FILE_NOT_FOUND:
        return ENOENT;
    // ENOTDIR keeps this apart from FILE_NOT_FOUND, which has ENOENT, and FileErrorFromErrno maps
    // it back to PATH_NOT_FOUND.
    case FileError::PATH_NOT_FOUND:
        return ENOTDIR;
    case FileError::ACCESS_DENIED:
        return EACCES;
    case FileError::ALREADY_EXISTS:
        return EEXIST;
    case FileError::IS_DIRECTORY:
        return EISDIR;
    case FileError::NOT_EMPTY:
        return ENOTEMPTY;
    case FileError::DISK_FULL:
        return ENOSPC;
    case FileError::TOO_MANY_OPEN:
        return EMFILE;
    case FileError::INVALID_ARGUMENT:
        return EINVAL;
    case FileError::NOT_OPEN:
        return EBADF;
    case FileError::IO_ERROR:
        return EIO;
    }
    return EIO;
}

FileError FileErrorFromErrno(int error) {
    switch (error) {
    case 0:
        return FileError::NONE;
    case ENOENT:
        return FileError::FILE_NOT_FOUND;
    case ENOTDIR:
    // An overlong name or a loop of links also means that the path could not be followed.
    case ENAMETOOLONG:
    case ELOOP:
        return FileError::PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    // A read-only file system, a running program or a busy object counts as a refusal, like
    // missing permissions.
    case EROFS:
    case ETXTBSY:
    case EBUSY:
        return FileError::ACCESS_DENIED;
    case EEXIST:
        return FileError::ALREADY_EXISTS;
    case EISDIR:
        return FileError::IS_DIRECTORY;
    case ENOTEMPTY:
        return FileError::NOT_EMPTY;
    case ENOSPC:
    // An exhausted quota or a file over the size limit is reported as a full disk too.
    case EDQUOT:
    case EFBIG:
        return FileError::DISK_FULL;
    case EMFILE:
    case ENFILE:
        return FileError::TOO_MANY_OPEN;
    case EINVAL:
        return FileError::INVALID_ARGUMENT;
    case EBADF:
        return FileError::NOT_OPEN;
    // Other numbers lose their identity here: EINTR, for example, becomes IO_ERROR, which
    // FileErrorNumber shows as EIO.
    default:
        return FileError::IO_ERROR;
    }
}

} // namespace vemlo
