// The handheld link library, loaded by file name from the program's own
// directory only (never from the working directory or a search path), with
// its nine entry points. Absent unless the library and every name are there.
#pragma once

#include "host/SharedLibrary.h"
#include "linklib/Vemlopcrapi.h"

#include <optional>
#include <string>

namespace vemlo {

inline constexpr const char* LINK_LIBRARY_FILE = "libVemlopcrapi.so";

struct LinkLibraryEntries {
    VemloRapiInitFn RapiInit;
    VemloRapiUninitFn RapiUninit;
    VemloRegOpenKeyExFn RegOpenKeyEx;
    VemloRegEnumValueFn RegEnumValue;
    VemloRegCloseKeyFn RegCloseKey;
    VemloCreateFileFn CreateFile;
    VemloWriteFileFn WriteFile;
    VemloDeleteFileFn DeleteFile;
    VemloCloseHandleFn CloseHandle;
};

class LinkLibrary {
  public:
    // Loads LINK_LIBRARY_FILE from directory; false (and nothing held) when
    // the file or any of the nine names is missing.
    bool Load(const std::string& directory);
    bool Loaded() const { return entries_.has_value(); }
    const LinkLibraryEntries& Entries() const { return *entries_; }

  private:
    SharedLibrary library_;
    std::optional<LinkLibraryEntries> entries_;
};

} // namespace vemlo
