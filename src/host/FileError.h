// Why a host file operation failed. Callers turn these into the status codes
// of their own interfaces; nothing in the host layer throws.
#pragma once

#include <cstdint>
#include <string_view>

namespace vemlo {

enum class FileError : uint8_t {
    NONE,
    FILE_NOT_FOUND, // the last component does not exist
    PATH_NOT_FOUND, // a directory on the way does not exist, or is no directory
    ACCESS_DENIED,  // refused by permissions, read-only media, or the root confinement
    ALREADY_EXISTS,
    IS_DIRECTORY, // a file operation named a directory
    NOT_EMPTY,
    DISK_FULL,
    TOO_MANY_OPEN,
    INVALID_ARGUMENT,
    NOT_OPEN,
    IO_ERROR,
};

std::string_view FileErrorText(FileError error);
// The host's error number for the failure, as messages to the user show it.
long FileErrorNumber(FileError error);

// The host error number as a FileError. ENOENT maps to FILE_NOT_FOUND; callers
// that know the parent is missing report PATH_NOT_FOUND instead.
FileError FileErrorFromErrno(int error);

// A value, or the reason there is none.
template <typename T> struct Result {
    T value{};
    FileError error = FileError::NONE;

    Result() = default;
    Result(T v) : value(std::move(v)) {}
    Result(FileError e) : error(e) {}
    bool Ok() const { return error == FileError::NONE; }
    explicit operator bool() const { return Ok(); }
};

} // namespace vemlo
