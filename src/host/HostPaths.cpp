/*
 * Turns Windows-style paths into host paths under a drive's root directory. ToNative and
 * GuestFolder sort out the special forms first, UnderHostDrive picks the root for the drive
 * letter, and ResolveUnderRoot walks the components from there. For a component other than ".."
 * FindEntry looks up the name on the host, and a link is accepted only if its target lies under
 * the root. A path with a leading slash skips all this in ToNative and comes back unchanged.
 */
#include "host/HostPaths.h"

#include "host/DirectoryNames.h"
#include "host/RealPath.h"
#include "host/SettingsTable.h"
#include "host/ShortNames.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace vemlo {

namespace {

// The parts are views into path, which must outlive them. Empty parts and "." vanish, so
// \WORK\.\FILE. gives WORK and FILE. A part such as "..." is stripped to nothing and dropped,
// while ".." is kept for the caller.
std::vector<std::string_view> SplitComponents(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        // Trailing dots and blanks are not part of a Windows name ("FILE." is FILE).
        if (part != "." && part != "..") {
            while (!part.empty() && (part.back() == '.' || part.back() == ' ')) {
                part.remove_suffix(1);
            }
        }
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

std::string Join(const std::string& directory, std::string_view name) {
    std::string out = directory;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

// The host name in directory that component stands for: the exact name, else
// one equal but for case, else the entry whose short name it is.
Result<std::string> FindEntry(const std::string& directory, std::string_view component,
                              AliasTable* aliases) {
    struct stat info {};
    std::string exact = Join(directory, component);
    // An exact match needs no listing. lstat also finds a link whose target is missing, which is
    // left for the caller to judge.
    if (lstat(exact.c_str(), &info) == 0) return std::string(component);
    auto names = ReadDirectoryNames(directory, aliases);
    if (!names) return names.error;
    // The whole list is tried by long name before any short name. It is sorted, so between README
    // and Readme the component readme picks README.
    for (const DirectoryName& name : names.value) {
        if (EqualsIgnoringCase(name.longName, component)) return name.longName;
    }
    // Short names are in DOS's characters and capitals.
    if (const std::optional<std::string> dos = HostNameToDos(component)) {
        const std::string upper = UpperDos(*dos);
        for (const DirectoryName& name : names.value) {
            if (name.shortName == upper) return name.longName;
        }
    }
    return FileError::FILE_NOT_FOUND;
}

} // namespace

Result<std::string> ResolveUnderRoot(const std::string& root, std::string_view dosPath, PathUse use,
                                     AliasTable* aliases) {
    auto realRoot = RealPath(root);
    if (!realRoot) return FileError::PATH_NOT_FOUND;
    std::vector<std::string_view> parts = SplitComponents(dosPath);
    for (std::string_view part : parts) {
        // A NUL would cut the path short at the system calls, and wildcards name no single file.
        if (part.find('\0') != std::string_view::npos ||
            part.find_first_of("*?") != std::string_view::npos) {
            return FileError::INVALID_ARGUMENT;
        }
    }

    // Real paths of the directories walked so far; ".." steps back along it.
    std::vector<std::string> walked{*realRoot};
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        // With root /r, DOCS\..\A.TXT grows the list to /r/DOCS, drops back to /r and ends at
        // /r/A.TXT. After a link, stepping back leads to the directory that holds the link, not to
        // its target's parent.
        if (parts[i] == "..") {
            if (walked.size() == 1) return FileError::ACCESS_DENIED;
            walked.pop_back();
            continue;
        }
        auto name = FindEntry(walked.back(), parts[i], aliases);
        if (!name) {
            if (name.error != FileError::FILE_NOT_FOUND) return name.error;
            if (!last) return FileError::PATH_NOT_FOUND;
            // Only the last component may be missing; a new file takes the spelling it was given.
            if (use == PathUse::CREATE) return Join(walked.back(), parts[i]);
            return FileError::FILE_NOT_FOUND;
        }
        std::string path = Join(walked.back(), name.value);
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) return FileErrorFromErrno(errno);
        if (S_ISLNK(info.st_mode)) {
            // A link that dangles could still create a file wherever it
            // points, so only links whose target exists inside the root pass.
            auto target = RealPath(path);
            if (!target || !IsWithinRoot(*realRoot, *target)) return FileError::ACCESS_DENIED;
            path = *target;
            // info still describes the link; the directory test below needs the target.
            if (stat(path.c_str(), &info) != 0) return FileErrorFromErrno(errno);
        }
        if (!last && !S_ISDIR(info.st_mode)) return FileError::PATH_NOT_FOUND;
        walked.push_back(std::move(path));
    }
    return walked.back();
}

Result<std::string> HostPathMap::ToNative(std::string_view hostPath, PathUse use) const {
    if (hostPath.empty() || hostPath.find('\0') != std::string_view::npos) {
        return FileError::INVALID_ARGUMENT;
    }
    if (hostPath.front() == '/') return std::string(hostPath);

    // Must come before the network test, since both forms start with two backslashes.
    if (hostPath.substr(0, 4) == "\\\\.\\") {
        std::string_view device = hostPath.substr(4);
        if (EqualsIgnoringCase(device, "A:")) return ReadSetting(store_, settings::HOST_FLOPPY_A);
        if (EqualsIgnoringCase(device, "B:")) return ReadSetting(store_, settings::HOST_FLOPPY_B);
        return FileError::PATH_NOT_FOUND;
    }
    // Network names have no meaning on this host.
    if (hostPath.substr(0, 2) == "\\\\") return FileError::PATH_NOT_FOUND;
    return UnderHostDrive(hostPath, use);
}

Result<std::string> HostPathMap::GuestFolder(std::string_view windowsPath) const {
    if (windowsPath.empty() || windowsPath.find('\0') != std::string_view::npos) {
        return FileError::INVALID_ARGUMENT;
    }
    if (windowsPath.front() == '/' || windowsPath.substr(0, 2) == "\\\\" ||
        windowsPath.substr(0, 2) == "//") {
        return FileError::ACCESS_DENIED;
    }
    // Only letters the user gave a folder, and C, whose folder the driver
    // shares by default.
    if (windowsPath.size() >= 2 && windowsPath[1] == ':') {
        // Upper case first, so that d: and D: both give index 3; the range test keeps other
        // characters from indexing the table.
        const char letter = UpperAscii(windowsPath.substr(0, 1)).front();
        if (letter >= 'A' && letter <= 'Z' && letter != 'C' &&
            ReadSetting(store_, settings::HOST_DRIVES[size_t(letter - 'A')]).empty()) {
            return FileError::ACCESS_DENIED;
        }
    }
    return UnderHostDrive(windowsPath, PathUse::EXISTING);
}

Result<std::string> HostPathMap::UnderHostDrive(std::string_view hostPath, PathUse use) const {
    // A path without a letter belongs to C. D:X and D:\X mean the same, as the walk starts at the
    // drive's root either way.
    char drive = 'C';
    std::string_view rest = hostPath;
    if (hostPath.size() >= 2 && hostPath[1] == ':') {
        drive = hostPath[0];
        rest = hostPath.substr(2);
    }
    auto root = settings::HostDriveDirectory(store_, drive);
    if (!root) return FileError::PATH_NOT_FOUND;
    // ResolveUnderRoot needs a root whose real path it can find, so the per-user directory is made
    // before something is created in it. If making it fails, the error shows up there.
    if (use == PathUse::CREATE && *root == settings::PerUserDataDirectory()) {
        std::error_code ignored;
        std::filesystem::create_directories(*root, ignored);
    }
    return ResolveUnderRoot(*root, rest, use);
}

} // namespace vemlo
