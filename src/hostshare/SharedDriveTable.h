// The drives that show host directories, by drive index (0 = A: .. 25 = Z:).
#pragma once

#include <array>
#include <optional>
#include <string>

namespace vemlo {

inline constexpr int SHARED_DRIVE_COUNT = 26;
inline constexpr size_t MAX_ROOT_PATH = 255;

struct SharedDriveSlot {
    // The host directory in Windows form, exactly as given (a trailing
    // backslash included); none while the slot is free.
    std::optional<std::string> rootPath;
    // Every operation that would change the host fails with access denied.
    bool readOnly = false;
    // Where the root is on the host, resolved when the drive was attached.
    std::string nativeRoot;

    bool Attached() const { return rootPath.has_value(); }
};

using SharedDriveTable = std::array<SharedDriveSlot, SHARED_DRIVE_COUNT>;

} // namespace vemlo
