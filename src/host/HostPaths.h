// Paths in their Windows form, as settings and the guest hold them, mapped
// to native host paths in this one place.
//
//   "X:\dir\file"   the "HostDrives" directory of X, then dir/file
//   "\dir\file"     the same under drive C (so do names without a drive)
//   "\\.\A:"        the host floppy device of "Disks"/"HostFloppyA" (B: alike)
//   "/native/path"  used as it is (file dialogs give these)
//
// Below a drive directory each component is matched without regard to case,
// or by its 8.3 alias, and the result never leaves that directory: ".."
// above it and symbolic links out of it are refused with ACCESS_DENIED.
#pragma once

#include "host/FileError.h"
#include "host/SettingsStore.h"
#include "host/ShortNames.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vemlo {

enum class PathUse : uint8_t {
    EXISTING, // the named file or directory must exist
    CREATE,   // the last component may be absent (its directory must exist)
};

// Resolves dosPath (components separated by '\' or '/', a leading separator
// optional) under root. A missing last component is FILE_NOT_FOUND, a missing
// or non-directory one on the way PATH_NOT_FOUND, a NUL or a wildcard in a
// component INVALID_ARGUMENT. The result is the real path of what was found,
// or of its directory plus the name as given when PathUse::CREATE found
// nothing. With aliases, the aliases that the table gave before stay.
Result<std::string> ResolveUnderRoot(const std::string& root, std::string_view dosPath, PathUse use,
                                     AliasTable* aliases = nullptr);

class HostPathMap {
  public:
    explicit HostPathMap(const SettingsStore& store) : store_(store) {}

    // For PathUse::CREATE under a drive that has no "HostDrives" entry, the
    // per-user data directory is created when it does not exist yet.
    Result<std::string> ToNative(std::string_view hostPath, PathUse use) const;

    // A folder that the guest names to be shared: only "X:\dir" (or "\dir",
    // on C), resolved below the "HostDrives" folder of X, which the settings
    // must name (C has the default folder too). Native paths, network names
    // and devices are the user's to give, never the guest's: they, other
    // letters and names that climb or link out of the folder are ACCESS_DENIED.
    Result<std::string> GuestFolder(std::string_view windowsPath) const;

    const SettingsStore& Store() const { return store_; }

  private:
    Result<std::string> UnderHostDrive(std::string_view windowsPath, PathUse use) const;

    const SettingsStore& store_;
};

} // namespace vemlo
