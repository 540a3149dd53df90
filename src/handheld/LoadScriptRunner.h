// Carries out a load script against the connected handheld's folder.
#pragma once

#include "handheld/DeviceFolder.h"
#include "handheld/HandheldTypes.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vemlo {

struct LoadRequest {
    std::string processor;         // suffix of processor-specific desktop files
    std::string installFolder;     // handheld path, "%P" in the script
    std::filesystem::path desktop; // where relative desktop paths start
};

// LOAD_SUCCESS, or the code of the first command that failed; the commands
// before it stay done.
DWORD RunLoadScript(const DeviceFolder& device, const LoadRequest& request,
                    std::string_view script);

} // namespace vemlo
