/*
 * Takes a snapshot of a directory's names in Start and walks it with Next, which reads a matching
 * entry's status only when it gets there. position_ indexes two parallel lists of long and short
 * names, so an entry added to one must be added to the other. DescribeHostEntry fills in
 * attributes, size and time, and Next then puts in the names from the lists.
 */
#include "host/DirectorySearch.h"

#include "host/DirectoryNames.h"
#include "host/RealPath.h"

#include <sys/stat.h>

namespace vemlo {

Result<DirectorySearch> DirectorySearch::Start(const std::string& directory,
                                               std::string_view pattern,
                                               const SearchOptions& options) {
    auto names = ReadDirectoryNames(directory, options.aliases);
    if (!names) {
        return names.error == FileError::FILE_NOT_FOUND ? FileError::PATH_NOT_FOUND : names.error;
    }
    DirectorySearch search;
    search.directory_ = directory;
    search.pattern_ = ToFcbName(pattern);
    // The dot entries take positions 0 and 1, so the first listed name is at 2; a resumed search
    // needs the same withDotEntries setting for its position to fit.
    if (options.withDotEntries) {
        search.longNames_ = {".", ".."};
        search.shortNames_ = {".", ".."};
    }
    for (DirectoryName& name : names.value) {
        search.longNames_.push_back(std::move(name.longName));
        search.shortNames_.push_back(std::move(name.shortName));
    }
    if (!options.confineTo.empty()) {
        auto realRoot = RealPath(options.confineTo);
        if (!realRoot) return FileError::PATH_NOT_FOUND;
        search.realRoot_ = std::move(*realRoot);
    }
    search.position_ = options.position;
    return search;
}

std::optional<DirectoryEntry> DirectorySearch::Next() {
    while (position_ < longNames_.size()) {
        // Moving on before the tests makes skipped entries count too, so a resumed search does not
        // start on them again.
        const size_t index = position_++;
        if (!MatchesFcbPattern(pattern_, ToFcbName(shortNames_[index]))) continue;
        const std::string& name = longNames_[index];
        std::string path = directory_ + "/" + name;
        struct stat link {};
        // An entry that vanished since the listing, or a link to nowhere, is skipped.
        if (lstat(path.c_str(), &link) != 0) continue;
        // Links are resolved only under confineTo. DescribeHostEntry follows them, so the entry
        // shows the target's size and time.
        if (S_ISLNK(link.st_mode) && !realRoot_.empty()) {
            auto target = RealPath(path);
            if (!target || !IsWithinRoot(realRoot_, *target)) continue;
        }
        std::optional<DirectoryEntry> entry = DescribeHostEntry(path);
        if (!entry) continue;
        entry->longName = name;
        entry->shortName = shortNames_[index];
        return entry;
    }
    return std::nullopt;
}

std::optional<DirectoryEntry> DescribeHostEntry(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    DirectoryEntry entry;
    const size_t slash = path.find_last_of('/');
    entry.longName = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string& name = entry.longName;
    if (S_ISDIR(info.st_mode)) {
        entry.attributes |= dos_attribute::DIRECTORY;
    } else {
        entry.size = static_cast<uint64_t>(info.st_size);
    }
    if ((info.st_mode & S_IWUSR) == 0) entry.attributes |= dos_attribute::READ_ONLY;
    // Makes .profile hidden, but not "." or "..".
    if (name.size() > 1 && name[0] == '.' && name != "..") {
        entry.attributes |= dos_attribute::HIDDEN;
    }
    entry.lastWrite = FileTime(std::chrono::seconds(info.st_mtim.tv_sec) +
                               std::chrono::nanoseconds(info.st_mtim.tv_nsec));
    return entry;
}

} // namespace vemlo
