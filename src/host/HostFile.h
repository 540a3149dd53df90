// An open host file (or device), with the few operations the machine's disks,
// the shared drives and the tools need. Every failure is a FileError value.
#pragma once

#include "host/FileError.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vemlo {

using FileTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

enum class OpenAccess : uint8_t {
    READ_ONLY,
    READ_WRITE,
    // Read-write when allowed, else read-only; IsReadOnly tells which it got.
    READ_WRITE_OR_READ_ONLY,
};

enum class SeekFrom : uint8_t { BEGIN, CURRENT, END };

// What opening a plain file does when the file is there or not.
enum class OpenDisposition : uint8_t {
    OPEN_ONLY,          // fails when missing
    CREATE_ONLY,        // fails when present
    CREATE_OR_TRUNCATE, // creates, or cuts an existing file to nothing
    OPEN_OR_CREATE,     // opens, or creates when missing
    TRUNCATE_ONLY,      // cuts an existing file to nothing; fails when missing
};

class HostFile {
  public:
    HostFile() = default;
    ~HostFile() { Close(); }
    HostFile(HostFile&& other) noexcept;
    HostFile& operator=(HostFile&& other) noexcept;
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;

    // Opens an existing file; a directory is refused with IS_DIRECTORY.
    static Result<HostFile> Open(const std::string& path, OpenAccess access);
    // Creates a file of exactly size bytes (zero-filled, space reserved where
    // the host can). replaceExisting false: an existing file is ALREADY_EXISTS.
    static Result<HostFile> Create(const std::string& path, uint64_t size, bool replaceExisting);
    // A regular file reached without following a symbolic link at its last
    // component, for callers that place outside names under a root of their own;
    // anything else at the path is ACCESS_DENIED. Neither reads nor writes opens
    // it for reading only.
    static Result<HostFile> OpenRegular(const std::string& path, bool reads, bool writes,
                                        OpenDisposition disposition);

    bool IsOpen() const { return fd_ >= 0; }
    bool IsReadOnly() const { return readOnly_; }
    void Close();

    // At the current position, which they advance. Read returns fewer bytes
    // only at the end of the file; Write writes all or fails.
    Result<size_t> Read(void* buffer, size_t count);
    Result<size_t> Write(const void* buffer, size_t count);
    // At an absolute offset, leaving the current position alone.
    Result<size_t> ReadAt(uint64_t offset, void* buffer, size_t count);
    Result<size_t> WriteAt(uint64_t offset, const void* buffer, size_t count);

    // The new position from the start of the file.
    Result<uint64_t> Seek(int64_t offset, SeekFrom from);
    Result<uint64_t> Size() const;
    // Cuts or extends the file to end at the current position.
    FileError SetEnd();
    FileError Flush();

    Result<FileTime> LastWriteTime() const;
    FileError SetLastWriteTime(FileTime time);

  private:
    HostFile(int fd, bool readOnly) : fd_(fd), readOnly_(readOnly) {}
    int fd_ = -1;
    bool readOnly_ = false;
};

FileError DeleteHostFile(const std::string& path);
// replaceExisting false: an existing destination is ALREADY_EXISTS and stays.
FileError MoveHostFile(const std::string& from, const std::string& to, bool replaceExisting);

} // namespace vemlo
