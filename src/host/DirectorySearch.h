// Searching one host directory for a DOS pattern, entry by entry, as a
// file-system redirector answers find-first and find-next. Entries are
// matched by their short names and come in the stable order of
// ReadDirectoryNames, so a search can be resumed from a saved position.
#pragma once

#include "host/DosPattern.h"
#include "host/FileError.h"
#include "host/HostFile.h"
#include "host/ShortNames.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemlo {

namespace dos_attribute {
inline constexpr uint8_t READ_ONLY = 0x01;
inline constexpr uint8_t HIDDEN = 0x02;
inline constexpr uint8_t DIRECTORY = 0x10;
} // namespace dos_attribute

struct DirectoryEntry {
    std::string longName;
    std::string shortName;
    uint8_t attributes = 0; // dos_attribute bits
    uint64_t size = 0;      // 0 for directories
    FileTime lastWrite;
};

// What a host file or directory looks like as a DOS directory entry (the
// long name is the path's last component; no short name); nullopt when
// nothing is there.
std::optional<DirectoryEntry> DescribeHostEntry(const std::string& path);

struct SearchOptions {
    // "." and ".." first, as DOS lists them in every directory but a root.
    bool withDotEntries = false;
    // Where to resume: a Position() of an earlier search of the same directory.
    uint32_t position = 0;
    // When set, symbolic links that lead outside this directory (or nowhere)
    // are left out, as they could not be opened anyway.
    std::string confineTo;
    // When set, the aliases it gave before stay (see AliasTable).
    AliasTable* aliases = nullptr;
};

class DirectorySearch {
  public:
    DirectorySearch() = default;

    // PATH_NOT_FOUND when directory does not exist or is not a directory.
    static Result<DirectorySearch> Start(const std::string& directory, std::string_view pattern,
                                         const SearchOptions& options = {});

    // The next matching entry; nullopt when there are no more.
    std::optional<DirectoryEntry> Next();

    // The position just after the entry last returned.
    uint32_t Position() const { return position_; }

  private:
    std::string directory_;
    FcbName pattern_{};
    std::vector<std::string> longNames_;
    std::vector<std::string> shortNames_;
    std::string realRoot_;
    uint32_t position_ = 0;
};

} // namespace vemlo
