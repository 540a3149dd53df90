/*
 * Wraps one file descriptor, with -1 for closed, and turns host errors into FileError values.
 * Open, Create and OpenRegular hand out a HostFile that owns its descriptor, and moving passes
 * that ownership on. Read, Write, Seek and SetEnd share the kernel's file position, while ReadAt
 * and WriteAt leave it alone. Operations on the open file answer NOT_OPEN without a descriptor,
 * and those that change the contents also refuse a read-only file. Deleting and moving work on
 * paths alone, without a HostFile.
 */
#include "host/HostFile.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vemlo {

namespace {

// ENOENT says nothing about which component is missing; DOS callers need to
// know whether it was the file or a directory on the way.
FileError MissingOrPathError(const std::string& path, int error) {
    if (error != ENOENT) return FileErrorFromErrno(error);
    size_t slash = path.find_last_of('/');
    // With no slash the parent is the current directory, and with only a leading one it is the
    // root, so the missing part is taken to be the file. For /disks/a.img the parent looked up is
    // /disks.
    if (slash == std::string::npos || slash == 0) return FileError::FILE_NOT_FOUND;
    struct stat parent {};
    if (stat(path.substr(0, slash).c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode)) {
        return FileError::PATH_NOT_FOUND;
    }
    return FileError::FILE_NOT_FOUND;
}

bool IsPermissionError(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

FileTime FromTimespec(const timespec& ts) {
    return FileTime(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

} // namespace

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
HostFile::HostFile(HostFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), readOnly_(other.readOnly_) {}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        readOnly_ = other.readOnly_;
    }
    return *this;
}

Result<HostFile> HostFile::Open(const std::string& path, OpenAccess access) {
    // Non-blocking only while opening: a named pipe would otherwise wait
    // for a writer and stall the caller.
    constexpr int OPEN_FLAGS = O_CLOEXEC | O_NONBLOCK;
    bool readOnly = access == OpenAccess::READ_ONLY;
    int fd = open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | OPEN_FLAGS);
    // Only a refusal leads to the read-only retry; a missing file would just fail the same way
    // again.
    if (fd < 0 && access == OpenAccess::READ_WRITE_OR_READ_ONLY && IsPermissionError(errno)) {
        readOnly = true;
        fd = open(path.c_str(), O_RDONLY | OPEN_FLAGS);
    }
    if (fd < 0) return MissingOrPathError(path, errno);
    // From here the descriptor has an owner, so the early returns below close it.
    HostFile file(fd, readOnly);
    struct stat info {};
    if (fstat(fd, &info) != 0) return FileErrorFromErrno(errno);
    // A read-only open of a directory succeeds, so it has to be caught here.
    if (S_ISDIR(info.st_mode)) return FileError::IS_DIRECTORY;
    // Files and devices (disk images, floppy drives) only; pipes and sockets
    // are nothing a disk or a guest file can stand for.
    if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode) && !S_ISCHR(info.st_mode)) {
        return FileError::ACCESS_DENIED;
    }
    // Clears just the one flag and keeps the others, so later reads and writes wait as usual.
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        return FileErrorFromErrno(errno);
    }
    return file;
}

Result<HostFile> HostFile::Create(const std::string& path, uint64_t size, bool replaceExisting) {
    // off_t is signed, so a larger size would turn negative in the casts below.
    if (size > static_cast<uint64_t>(INT64_MAX)) return FileError::INVALID_ARGUMENT;
    // Only regular files are ever created or replaced: truncating or removing a
    // device node or a pipe that happens to sit at the path would be destructive.
    struct stat existing {};
    bool existed = stat(path.c_str(), &existing) == 0;
    if (existed && S_ISDIR(existing.st_mode)) return FileError::IS_DIRECTORY;
    if (existed && !S_ISREG(existing.st_mode)) return FileError::ACCESS_DENIED;
    // O_EXCL makes the open itself fail when something appears at the path after the stat above.
    // O_TRUNC empties an old file, so that growing it later gives zeros throughout.
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | (replaceExisting ? O_TRUNC : O_EXCL);
    int fd = open(path.c_str(), flags, 0666);
    if (fd < 0) return MissingOrPathError(path, errno);
    HostFile file(fd, false);
    struct stat opened {};
    // The path may name something else by now than it did at the stat, so the opened descriptor is
    // checked as well.
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) return FileError::ACCESS_DENIED;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto fail = [&](FileError error) -> Result<HostFile> {
        file.Close();
        // A file that was there before keeps its name; only our own new file goes.
        if (!existed) unlink(path.c_str());
        return error;
    };
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) return fail(FileErrorFromErrno(errno));
    // Reserving the blocks now turns a full disk into an error here rather
    // than a failed write in the middle of a guest's disk operation.
    if (size > 0) {
        // posix_fallocate returns its error instead of setting errno, and refuses a length of
        // zero. Codes other than these three, such as that of a file system that cannot reserve,
        // are passed over, and the file keeps its length without reserved blocks.
        int rc = posix_fallocate(fd, 0, static_cast<off_t>(size));
        if (rc == ENOSPC || rc == EDQUOT || rc == EFBIG) return fail(FileError::DISK_FULL);
    }
    return file;
}

Result<HostFile> HostFile::OpenRegular(const std::string& path, bool reads, bool writes,
                                       OpenDisposition disposition) {
    int flags = writes ? (reads ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (disposition) {
    case OpenDisposition::OPEN_ONLY:
        break;
    case OpenDisposition::CREATE_ONLY:
        flags |= O_CREAT | O_EXCL;
        break;
    case OpenDisposition::CREATE_OR_TRUNCATE:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OpenDisposition::OPEN_OR_CREATE:
        flags |= O_CREAT;
        break;
    case OpenDisposition::TRUNCATE_ONLY:
        // Truncating needs write access; POSIX leaves O_TRUNC with O_RDONLY undefined.
        if (!writes) return FileError::INVALID_ARGUMENT;
        flags |= O_TRUNC;
        break;
    }
    // O_NOFOLLOW makes open fail with ELOOP when the last component is a link, which becomes
    // ACCESS_DENIED below; links earlier in the path are still followed. O_NONBLOCK keeps a named
    // pipe from stalling the open before its type can be checked.
    const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) return errno == ELOOP ? FileError::ACCESS_DENIED : MissingOrPathError(path, errno);
    HostFile file(fd, !writes);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return FileError::ACCESS_DENIED;
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        return FileErrorFromErrno(errno);
    }
    return file;
}

// May be called repeatedly, as the destructor does after an explicit Close; the -1 prevents
// closing a descriptor number that the host has since given to another file.
void HostFile::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    readOnly_ = false;
}

Result<size_t> HostFile::Read(void* buffer, size_t count) {
    if (fd_ < 0) return FileError::NOT_OPEN;
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    // read may return less than asked, so the loop runs until the buffer is full or the file ends:
    // 100 bytes wanted with 60 left gives 60, then 0, and the result is 60. An error after some
    // bytes reports only the error, though the position has moved.
    while (done < count) {
        ssize_t n = read(fd_, out + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FileErrorFromErrno(errno);
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

Result<size_t> HostFile::Write(const void* buffer, size_t count) {
    if (fd_ < 0) return FileError::NOT_OPEN;
    if (readOnly_) return FileError::ACCESS_DENIED;
    const auto* in = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = write(fd_, in + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FileErrorFromErrno(errno);
        // A write that takes nothing would otherwise be repeated without end.
        if (n == 0) return FileError::DISK_FULL;
        done += static_cast<size_t>(n);
    }
    return done;
}

Result<size_t> HostFile::ReadAt(uint64_t offset, void* buffer, size_t count) {
    if (fd_ < 0) return FileError::NOT_OPEN;
    if (offset > static_cast<uint64_t>(INT64_MAX)) return FileError::INVALID_ARGUMENT;
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        // pread takes its own offset, so after 512 bytes of a read at 1024 the next try is at
        // 1536.
        ssize_t n = pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FileErrorFromErrno(errno);
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

Result<size_t> HostFile::WriteAt(uint64_t offset, const void* buffer, size_t count) {
    if (fd_ < 0) return FileError::NOT_OPEN;
    if (readOnly_) return FileError::ACCESS_DENIED;
    if (offset > static_cast<uint64_t>(INT64_MAX)) return FileError::INVALID_ARGUMENT;
    const auto* in = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = pwrite(fd_, in + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FileErrorFromErrno(errno);
        if (n == 0) return FileError::DISK_FULL;
        done += static_cast<size_t>(n);
    }
    return done;
}

Result<uint64_t> HostFile::Seek(int64_t offset, SeekFrom from) {
    if (fd_ < 0) return FileError::NOT_OPEN;
    int whence = from == SeekFrom::BEGIN     ? SEEK_SET
                 : from == SeekFrom::CURRENT ? SEEK_CUR
                                             : SEEK_END;
    off_t position = lseek(fd_, static_cast<off_t>(offset), whence);
    if (position < 0) return FileErrorFromErrno(errno);
    return static_cast<uint64_t>(position);
}

Result<uint64_t> HostFile::Size() const {
    if (fd_ < 0) return FileError::NOT_OPEN;
    struct stat info {};
    if (fstat(fd_, &info) != 0) return FileErrorFromErrno(errno);
    if (S_ISREG(info.st_mode)) return static_cast<uint64_t>(info.st_size);
    // A device reports no size in its status; its end does.
    off_t here = lseek(fd_, 0, SEEK_CUR);
    off_t end = here < 0 ? -1 : lseek(fd_, 0, SEEK_END);
    if (end < 0) return FileErrorFromErrno(errno);
    // Puts the position back, since Read, Write and SetEnd depend on it.
    lseek(fd_, here, SEEK_SET);
    return static_cast<uint64_t>(end);
}

FileError HostFile::SetEnd() {
    if (fd_ < 0) return FileError::NOT_OPEN;
    if (readOnly_) return FileError::ACCESS_DENIED;
    off_t position = lseek(fd_, 0, SEEK_CUR);
    if (position < 0) return FileErrorFromErrno(errno);
    if (ftruncate(fd_, position) != 0) return FileErrorFromErrno(errno);
    return FileError::NONE;
}

FileError HostFile::Flush() {
    if (fd_ < 0) return FileError::NOT_OPEN;
    // fsync gives EINVAL for descriptors that do not support syncing; that counts as done.
    if (fsync(fd_) != 0 && errno != EINVAL) return FileErrorFromErrno(errno);
    return FileError::NONE;
}

Result<FileTime> HostFile::LastWriteTime() const {
    if (fd_ < 0) return FileError::NOT_OPEN;
    struct stat info {};
    if (fstat(fd_, &info) != 0) return FileErrorFromErrno(errno);
    return FromTimespec(info.st_mtim);
}

FileError HostFile::SetLastWriteTime(FileTime time) {
    if (fd_ < 0) return FileError::NOT_OPEN;
    auto since = time.time_since_epoch();
    // Rounding down, not towards zero, keeps the nanoseconds between 0 and 999,999,999 as futimens
    // needs. A time 0.25 s before 1970 becomes -1 s and 750,000,000 ns. UTIME_OMIT leaves the
    // access time as it is.
    auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(seconds.count()), static_cast<long>((since - seconds).count())}};
    if (futimens(fd_, times) != 0) return FileErrorFromErrno(errno);
    return FileError::NONE;
}

FileError DeleteHostFile(const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself, so a link to a directory is deleted like a file and its
    // target stays.
    if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return FileError::IS_DIRECTORY;
    if (unlink(path.c_str()) != 0) return MissingOrPathError(path, errno);
    return FileError::NONE;
}

namespace {

// A missing source is its own error; with the source present, a missing
// name can only be the destination's directory.
FileError MoveError(const std::string& from, int error) {
    if (error != ENOENT) return FileErrorFromErrno(error);
    struct stat info {};
    if (lstat(from.c_str(), &info) != 0) return MissingOrPathError(from, ENOENT);
    return FileError::PATH_NOT_FOUND;
}

} // namespace

FileError MoveHostFile(const std::string& from, const std::string& to, bool replaceExisting) {
    if (replaceExisting) {
        if (rename(from.c_str(), to.c_str()) != 0) return MoveError(from, errno);
        return FileError::NONE;
    }
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return FileError::NONE;
    }
    int error = errno;
    if (error == EEXIST) return FileError::ALREADY_EXISTS;
    if (error != EINVAL && error != ENOSYS) return MoveError(from, error);
    // A file system without the no-replace rename: a hard link cannot
    // replace, so link and unlink give the same guarantee.
    if (link(from.c_str(), to.c_str()) != 0) return MoveError(from, errno);
    // Comes after the link, so the file keeps at least one name throughout; for a moment it has
    // both.
    unlink(from.c_str());
    return FileError::NONE;
}

} // namespace vemlo
