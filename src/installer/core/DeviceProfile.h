// What the installer makes of the handheld: its processor's names, its device
// class and the version code that picks the matching build of Vemlo-CE.
#pragma once

#include "handheld/HandheldTypes.h"

#include <string_view>

namespace vemlo {

struct ProcessorName {
    std::string_view shortName; // file names and the loader's argument
    std::string_view longName;  // messages
};

// nullptr: the handheld's processor is not supported.
const ProcessorName* FindProcessor(DWORD processorType);

inline constexpr std::string_view HANDHELD_PC = "HPC";
inline constexpr std::string_view PALM_SIZE_PC = "PPC";
inline constexpr int HANDHELD_PC_MIN_WIDTH = 320;

std::string_view DeviceClassFor(int horizontalResolution);
int VersionCode(DWORD majorVersion, DWORD minorVersion, std::string_view deviceClass);

} // namespace vemlo
