// The runner's settings file: an INI-like text, one section per "[Section]"
// line and one "Entry=value" line per setting. A value that is a decimal
// integer is stored as an integer; a value in double quotes is a string with
// C escapes (\\ and \"); anything else is the string as written. Lines
// starting with ';' or '#' are comments.
//
//     [Hardware]
//     BaseMemorySize=640
//     [Disks]
//     DriveA=\DriveA.dsk
#pragma once

#include "host/SettingsStore.h"

#include <string>
#include <string_view>

namespace vemlo {

// Stores one value as the file format reads it.
bool WriteSettingValue(SettingsBackend& backend, std::string_view section, std::string_view entry,
                       std::string_view value);

// Reads the whole file into backend; on failure error names the line.
bool LoadSettingsFile(const std::string& path, SettingsBackend& backend, std::string& error);

// "Section/Entry=value", as the --set option takes it.
bool ApplySettingOverride(std::string_view text, SettingsBackend& backend, std::string& error);

} // namespace vemlo
