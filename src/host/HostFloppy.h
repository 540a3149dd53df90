// The host's own floppy drives: what the host driver says about the disk in one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vemlo {

struct HostFloppyGeometry {
    uint32_t heads;
    uint32_t cylinders;
    uint32_t sectors;
};

// The geometry of the disk in the floppy device at devicePath; none when the
// driver cannot tell (no disk, not a floppy device).
std::optional<HostFloppyGeometry> QueryHostFloppy(const std::string& devicePath);

} // namespace vemlo
