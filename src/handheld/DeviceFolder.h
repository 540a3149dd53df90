// A connected handheld, as the stand-in keeps it: a host folder holding
// device.ini (what the handheld reports about itself), storage/ (its file
// system, "\" being storage/) and registry.ini (its registry).
#pragma once

#include "handheld/HandheldTypes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vemlo {

class SettingsStore;

struct DeviceInfo {
    DWORD processorType = 0;
    DWORD majorVersion = 0;
    DWORD minorVersion = 0;
    int horizontalResolution = 0;
    std::optional<std::uint64_t> storageBytes; // free space; none = unlimited
};

struct DeviceFolder {
    std::filesystem::path root;
    DeviceInfo info;

    std::filesystem::path Storage() const { return root / "storage"; }
    std::filesystem::path RegistryFile() const { return root / "registry.ini"; }
};

// The handheld's folder: VEMLO_HANDHELD when set, else "Handheld"/"DeviceRoot"
// from the settings (none given: no setting). Empty means no handheld.
std::string DeviceRootName(const SettingsStore* store);

// nullopt when there is no such folder or it has no readable device.ini:
// nothing is connected.
std::optional<DeviceFolder> OpenDeviceFolder(const std::filesystem::path& root);

} // namespace vemlo
