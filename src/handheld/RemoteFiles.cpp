// Files and folder searches on the handheld: device paths are placed under
// storage/ and never leave it.
#include "handheld/Connection.h"
#include "handheld/FoldedPath.h"
#include "handheld/RemoteInterface.h"
#include "handheld/WideText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vemlo {

namespace fs = std::filesystem;

namespace {

// The connection is asked anew on each call, so a path gets no place once no handheld is
// connected.
std::optional<fs::path> DevicePlace(std::string_view devicePath) {
    const std::optional<DeviceFolder> device = Connection::Instance().Device();
    if (!device) return std::nullopt;
    return PlaceUnder(device->Storage(), devicePath);
}

// Maps the Windows-style request to open() flags: read and write access with CREATE_NEW gives
// O_RDWR | O_CREAT | O_EXCL, which fails if the file exists. Without either access bit the file is
// opened for reading.
std::optional<int> OpenFlags(DWORD access, DWORD disposition) {
    const bool reads = (access & GENERIC_READ) != 0;
    const bool writes = (access & GENERIC_WRITE) != 0;
    int flags = writes ? (reads ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW:
        return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS:
        return flags | O_CREAT | O_TRUNC;
    case OPEN_EXISTING:
        return flags;
    case OPEN_ALWAYS:
        return flags | O_CREAT;
    case TRUNCATE_EXISTING:
        // Truncating needs write access; without it the request is refused before the file is
        // touched.
        return writes ? std::optional(flags | O_TRUNC) : std::nullopt;
    default:
        return std::nullopt;
    }
}

// Handles for files, searches and keys share the connection's table, so the kind is checked before
// std::get, which would throw on a wrong one. The caller only borrows the descriptor; it stays
// tied to its handle.
std::optional<int> FileDescriptor(HANDLE file) {
    const std::optional<OpenObject> object = Connection::Instance().Find(file);
    if (!object || !std::holds_alternative<OpenFile>(*object)) return std::nullopt;
    return std::get<OpenFile>(*object).descriptor;
}

// Matches recursively, and the pattern and name must run out together. For "*.txt" and "a.txt",
// the star first takes nothing and ".txt" fails against "a.txt"; then it takes "a" and the rest
// matches.
bool MatchesWildcard(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) return name.empty();
    if (pattern.front() == '*') {
        // The upper bound includes the full length so that a star can take all that is left, or
        // nothing at the end: "a*" matches "a".
        for (size_t skip = 0; skip <= name.size(); ++skip) {
            if (MatchesWildcard(pattern.substr(1), name.substr(skip))) return true;
        }
        return false;
    }
    return !name.empty() &&
           (pattern.front() == '?' || EqualFolded(pattern.substr(0, 1), name.substr(0, 1))) &&
           MatchesWildcard(pattern.substr(1), name.substr(1));
}

void FillFindData(const fs::directory_entry& entry, PegFindData* data) {
    std::memset(data, 0, sizeof *data);
    std::error_code error;
    const bool directory = entry.is_directory(error);
    const std::uintmax_t size = directory ? 0 : entry.file_size(error);
    data->fileAttributes = directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    // The size is split into two 32-bit halves: 0x140000000 bytes gives high 1 and low 0x40000000.
    // A size that cannot be read is reported as 0.
    data->fileSizeHigh = static_cast<DWORD>(error ? 0 : size >> 32);
    data->fileSizeLow = static_cast<DWORD>(error ? 0 : size);
    const std::u16string name = WideFromNarrow(entry.path().filename().string());
    // Copying at most MAX_PATH - 1 characters into the zeroed structure leaves a terminating zero
    // even after a long name is cut.
    std::copy_n(name.begin(), std::min<size_t>(name.size(), MAX_PATH - 1), data->fileName);
}

} // namespace

HANDLE PegCreateFile(const WCHAR* fileName, DWORD desiredAccess, DWORD /*shareMode*/,
                     void* /*securityAttributes*/, DWORD creationDisposition,
                     DWORD /*flagsAndAttributes*/, HANDLE /*templateFile*/) {
    const std::optional<fs::path> place = DevicePlace(NarrowFromWide(fileName));
    const std::optional<int> flags = OpenFlags(desiredAccess, creationDisposition);
    if (!place || !flags) return INVALID_HANDLE_VALUE;
    // O_NOFOLLOW makes the open fail when the last name is a link. The mode matters only when the
    // file is created.
    const int descriptor = ::open(place->c_str(), *flags | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor < 0) return INVALID_HANDLE_VALUE;
    struct stat status {};
    // Checking the open descriptor rather than the path judges exactly what was opened; a folder,
    // which can be opened for reading, is turned away here.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE handle = Connection::Instance().Add(OpenFile{descriptor});
    // Without a handle nothing else would know the descriptor, and it would stay open.
    if (handle == INVALID_HANDLE_VALUE) ::close(descriptor);
    return handle;
}

BOOL PegWriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten,
                  void* /*overlapped*/) {
    if (bytesWritten != nullptr) *bytesWritten = 0;
    const std::optional<int> descriptor = FileDescriptor(file);
    if (!descriptor || (buffer == nullptr && bytesToWrite != 0)) return 0;
    const auto* bytes = static_cast<const char*>(buffer);
    DWORD done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped and repeats
    // a call interrupted by a signal. If it ends early the call fails, but bytesWritten still
    // tells how much went out.
    while (done < bytesToWrite) {
        const ssize_t wrote = ::write(*descriptor, bytes + done, bytesToWrite - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += static_cast<DWORD>(wrote);
    }
    if (bytesWritten != nullptr) *bytesWritten = done;
    return done == bytesToWrite ? 1 : 0;
}

BOOL PegReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead,
                 void* /*overlapped*/) {
    if (bytesRead != nullptr) *bytesRead = 0;
    const std::optional<int> descriptor = FileDescriptor(file);
    if (!descriptor || (buffer == nullptr && bytesToRead != 0)) return 0;
    auto* bytes = static_cast<char*>(buffer);
    DWORD done = 0;
    while (done < bytesToRead) {
        const ssize_t got = ::read(*descriptor, bytes + done, bytesToRead - done);
        if (got < 0 && errno == EINTR) continue;
        // After an error the count stays 0, even if earlier rounds already filled part of the
        // buffer.
        if (got < 0) return 0;
        if (got == 0) break; // end of file: a short read that still succeeds
        done += static_cast<DWORD>(got);
    }
    if (bytesRead != nullptr) *bytesRead = done;
    return 1;
}

BOOL PegDeleteFile(const WCHAR* fileName) {
    const std::optional<fs::path> place = DevicePlace(NarrowFromWide(fileName));
    std::error_code error;
    // symlink_status looks at the entry itself, so links are refused; so are folders, which
    // fs::remove would delete when empty.
    if (!place || fs::symlink_status(*place, error).type() != fs::file_type::regular) return 0;
    return fs::remove(*place, error) && !error ? 1 : 0;
}

BOOL PegCloseHandle(HANDLE object) {
    // Keys and searches are refused here and stay open. This check also lets std::get below rely
    // on finding a file.
    if (!FileDescriptor(object)) return 0;
    // The handle leaves the table before the descriptor is closed, so it cannot lead to a
    // descriptor number the system has since reused.
    const std::optional<OpenObject> removed = Connection::Instance().Remove(object);
    return removed && ::close(std::get<OpenFile>(*removed).descriptor) == 0 ? 1 : 0;
}

// The last name is the pattern and the names before it form the folder: "\Docs\*.txt" searches
// "\Docs" for "*.txt". Wildcards in the folder part are not expanded.
HANDLE PegFindFirstFile(const WCHAR* fileName, PegFindData* findData) {
    const std::string pattern = NarrowFromWide(fileName);
    const std::optional<std::vector<std::string>> names = SplitWindowsPath(pattern);
    if (findData == nullptr || !names || names->empty()) return INVALID_HANDLE_VALUE;
    std::string parentPath;
    for (size_t i = 0; i + 1 < names->size(); ++i)
        parentPath += '\\' + (*names)[i];
    const std::optional<fs::path> parent = DevicePlace(parentPath);
    if (!parent) return INVALID_HANDLE_VALUE;
    std::error_code error;
    for (fs::directory_iterator it(*parent, error), end; !error && it != end; it.increment(error)) {
        // Links are passed over, as PegCreateFile would not open them either.
        if (it->is_symlink(error) ||
            !MatchesWildcard(names->back(), it->path().filename().string())) {
            continue;
        }
        FillFindData(*it, findData);
        // The first match in the order the host lists the folder is the whole result; the search
        // object receives neither pattern nor position, and the handle is there for PegFindClose.
        return Connection::Instance().Add(OpenSearch{});
    }
    return INVALID_HANDLE_VALUE;
}

// Accepts search handles only; a file handle must go to PegCloseHandle, which also closes its
// descriptor.
BOOL PegFindClose(HANDLE find) {
    const std::optional<OpenObject> object = Connection::Instance().Find(find);
    if (!object || !std::holds_alternative<OpenSearch>(*object)) return 0;
    return Connection::Instance().Remove(find) ? 1 : 0;
}

} // namespace vemlo
