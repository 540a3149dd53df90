/*
 * Finds the host folder that stands for the handheld and reads what the device reports about
 * itself. DeviceRootName chooses the folder, and OpenDeviceFolder accepts it only with a
 * device.ini that has a [Device] group and a storage directory, which it creates if needed.
 */
#include "handheld/DeviceFolder.h"

#include "handheld/IniFile.h"
#include "host/SettingsStore.h"
#include "host/SettingsTable.h"

#include <charconv>
#include <cstdlib>

namespace vemlo {

namespace {

template <typename Number>
Number ReadNumber(const IniFile& ini, std::string_view name, Number fallback) {
    const std::optional<std::string> text = ini.Value("Device", name);
    Number value{};
    if (!text) return fallback;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // Text left over after the number counts as malformed: "12" gives 12, while "12 MB" and values
    // too large for Number give the fallback.
    return error == std::errc{} && end == text->data() + text->size() ? value : fallback;
}

} // namespace

std::string DeviceRootName(const SettingsStore* store) {
    // A variable that is set but empty counts as unset, so the settings still decide.
    if (const char* forced = std::getenv("VEMLO_HANDHELD"); forced != nullptr && *forced != 0) {
        return forced;
    }
    return store != nullptr ? ReadSetting(*store, settings::HANDHELD_DEVICE_ROOT) : std::string{};
}

std::optional<DeviceFolder> OpenDeviceFolder(const std::filesystem::path& root) {
    std::error_code error;
    if (root.empty() || !std::filesystem::is_regular_file(root / "device.ini", error)) {
        return std::nullopt;
    }
    const std::optional<IniFile> ini = IniFile::Load(root / "device.ini");
    if (!ini || ini->FindGroup("Device") == nullptr) return std::nullopt;
    DeviceFolder folder{root, {}};
    folder.info.processorType = ReadNumber<DWORD>(*ini, "ProcessorType", 0);
    folder.info.majorVersion = ReadNumber<DWORD>(*ini, "MajorVersion", 0);
    folder.info.minorVersion = ReadNumber<DWORD>(*ini, "MinorVersion", 0);
    folder.info.horizontalResolution = ReadNumber<int>(*ini, "HorizontalResolution", 0);
    // A missing entry leaves storageBytes empty, meaning unlimited, but an entry that is not a
    // number becomes 0, meaning no free space.
    if (ini->Value("Device", "StorageBytes")) {
        folder.info.storageBytes = ReadNumber<std::uint64_t>(*ini, "StorageBytes", 0);
    }
    std::filesystem::create_directories(folder.Storage(), error);
    // This test also covers a failed creation, whose error is not looked at.
    if (!std::filesystem::is_directory(folder.Storage(), error)) return std::nullopt;
    return folder;
}

} // namespace vemlo
