/*
 * Turns a handheld's processor type, screen width and Windows CE version into the names and code
 * that pick a build. The processor comes from a fixed table, the device class from the width
 * alone. VersionCode needs that class, so DeviceClassFor has to run first.
 */
#include "installer/core/DeviceProfile.h"

#include <array>

namespace vemlo {

namespace {

struct ProcessorEntry {
    DWORD type;
    ProcessorName name;
};

constexpr ProcessorName SH3{"SH3", "Hitachi SH3"};
constexpr ProcessorName SH4{"SH4", "Hitachi SH4"};
constexpr ProcessorName ARM{"ARM", "ARM"};
constexpr ProcessorName MIPS{"MIPS", "MIPS"};

constexpr std::array<ProcessorEntry, 11> PROCESSORS{{
    {103, SH3},
    {10003, SH3},
    {10004, SH3},
    {104, SH4},
    {10005, SH4},
    {1824, ARM},
    {2080, ARM},
    {2336, ARM},
    {2577, ARM},
    {70001, ARM},
    {4000, MIPS},
}};

} // namespace

// The pointer leads into the constant table, so it stays valid and must not be freed.
const ProcessorName* FindProcessor(DWORD processorType) {
    for (const ProcessorEntry& entry : PROCESSORS) {
        if (entry.type == processorType) return &entry.name;
    }
    return nullptr;
}

std::string_view DeviceClassFor(int horizontalResolution) {
    return horizontalResolution >= HANDHELD_PC_MIN_WIDTH ? HANDHELD_PC : PALM_SIZE_PC;
}

// Minor version 11 gives 211 on a handheld PC but 201 on a palm-size one.
int VersionCode(DWORD majorVersion, DWORD minorVersion, std::string_view deviceClass) {
    const bool handheldPc = deviceClass == HANDHELD_PC;
    switch (majorVersion) {
    case 1:
        return 100;
    case 2:
        if (minorVersion == 1 || minorVersion == 10) return 201;
        if (minorVersion == 11) return handheldPc ? 211 : 201;
        return 200;
    default:
        return handheldPc ? 211 : 300;
    }
}

} // namespace vemlo
