// Files and folder searches on the handheld: device paths are placed under
// storage/ and never leave it.
#include "handheld/Connection.h"
#include "handheld/FoldedPath.h"
#include "handheld/RemoteInterface.h"
#include "handheld/WideText.h"

#include <algorithm>
#include <cstring>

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

std::optional<OpenDisposition> Disposition(DWORD disposition) {
    switch (disposition) {
    case CREATE_NEW:
        return OpenDisposition::CREATE_ONLY;
    case CREATE_ALWAYS:
        return OpenDisposition::CREATE_OR_TRUNCATE;
    case OPEN_EXISTING:
        return OpenDisposition::OPEN_ONLY;
    case OPEN_ALWAYS:
        return OpenDisposition::OPEN_OR_CREATE;
    case TRUNCATE_EXISTING:
        return OpenDisposition::TRUNCATE_ONLY;
    default:
        return std::nullopt;
    }
}

std::shared_ptr<HostFile> OpenedFile(HANDLE handle) {
    const std::optional<OpenObject> object = Connection::Instance().Find(handle);
    if (!object || !std::holds_alternative<OpenFile>(*object)) return nullptr;
    return std::get<OpenFile>(*object).file;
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
    const std::optional<OpenDisposition> disposition = Disposition(creationDisposition);
    if (!place || !disposition) return INVALID_HANDLE_VALUE;
    Result<HostFile> opened =
        HostFile::OpenRegular(place->string(), (desiredAccess & GENERIC_READ) != 0,
                              (desiredAccess & GENERIC_WRITE) != 0, *disposition);
    if (!opened) return INVALID_HANDLE_VALUE;
    return Connection::Instance().Add(
        OpenFile{std::make_shared<HostFile>(std::move(opened.value))});
}

BOOL PegWriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten,
                  void* /*overlapped*/) {
    if (bytesWritten != nullptr) *bytesWritten = 0;
    const std::shared_ptr<HostFile> open = OpenedFile(file);
    if (!open || (buffer == nullptr && bytesToWrite != 0)) return 0;
    const Result<size_t> wrote = open->Write(buffer, bytesToWrite);
    if (!wrote) return 0;
    if (bytesWritten != nullptr) *bytesWritten = static_cast<DWORD>(wrote.value);
    return 1;
}

BOOL PegReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead,
                 void* /*overlapped*/) {
    if (bytesRead != nullptr) *bytesRead = 0;
    const std::shared_ptr<HostFile> open = OpenedFile(file);
    if (!open || (buffer == nullptr && bytesToRead != 0)) return 0;
    // A short read at the end of the file still succeeds.
    const Result<size_t> got = open->Read(buffer, bytesToRead);
    if (!got) return 0;
    if (bytesRead != nullptr) *bytesRead = static_cast<DWORD>(got.value);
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
    if (!OpenedFile(object)) return 0;
    return Connection::Instance().Remove(object) ? 1 : 0;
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
