/*
 * Turns the rows of the settings table into reads and writes of the store, and works out the
 * values that also depend on the process environment, such as the data directory. Limits are
 * applied on reading alone, so the store keeps what was written and a separate check can report
 * the values that readers replace. Nothing is cached here: each call asks the store or the
 * environment again.
 */
#include "host/SettingsTable.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace vemlo {

int32_t ReadSetting(const SettingsStore& store, const IntSetting& setting) {
    // An absent entry yields the default, which then passes through the limit like a stored value.
    int32_t value = store.ReadInt(setting.section, setting.entry, setting.defaultValue);
    return setting.limit ? setting.limit(value) : value;
}

std::string ReadSetting(const SettingsStore& store, const StringSetting& setting) {
    return store.ReadString(setting.section, setting.entry, setting.defaultValue);
}

bool WriteSetting(SettingsStore& store, const IntSetting& setting, int32_t value) {
    // The value goes in unlimited: a BaseMemorySize of 1000 is handed over as 1000 and becomes 736
    // when read.
    return store.WriteInt(setting.section, setting.entry, value);
}

bool WriteSetting(SettingsStore& store, const StringSetting& setting, std::string_view value) {
    return store.WriteString(setting.section, setting.entry, value);
}

namespace settings {

namespace {

constexpr std::array<std::string_view, 16> PALLETTE_ENTRIES{
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"};

std::optional<std::string_view> PalletteSection(int depthBits) {
    switch (depthBits) {
    case 2:
        return "Pallette_2";
    case 4:
        return "Pallette_4";
    case 8:
        return "Pallette_8";
    default:
        return std::nullopt;
    }
}

std::string HomeDirectory() {
    // An empty HOME counts as unset.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

} // namespace

std::optional<IntSetting> PalletteSetting(int depthBits, int index, int32_t builtinEntry) {
    auto section = PalletteSection(depthBits);
    if (!section || index < 0 || index >= static_cast<int>(PALLETTE_ENTRIES.size())) {
        return std::nullopt;
    }
    // The views in the row point at string literals, so the row stays valid after the call.
    return IntSetting{*section, PALLETTE_ENTRIES[static_cast<size_t>(index)], builtinEntry};
}

std::optional<std::string> HostDriveDirectory(const SettingsStore& store, char letter) {
    // Folding comes before the range check, so 'c' becomes 'C' and picks row 2.
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return std::nullopt;
    std::string directory = ReadSetting(store, HOST_DRIVES[static_cast<size_t>(letter - 'A')]);
    if (directory.empty()) return PerUserDataDirectory();
    return directory;
}

std::string HandheldDeviceRoot(const SettingsStore& store) {
    if (const char* root = std::getenv("VEMLO_HANDHELD"); root && *root) return root;
    return ReadSetting(store, HANDHELD_DEVICE_ROOT);
}

std::vector<std::string> OutOfRangeSettings(const SettingsStore& store) {
    std::vector<std::string> problems;
    for (const IntSetting& setting : LIMITED_SETTINGS) {
        const int32_t stored = store.ReadInt(setting.section, setting.entry, setting.defaultValue);
        // Called without a null test, so a row added to LIMITED_SETTINGS must have a limit.
        const int32_t used = setting.limit(stored);
        if (used == stored) continue;
        problems.push_back(SettingName(setting) + " = " + std::to_string(stored) +
                           " is out of range; " + std::to_string(used) + " is used");
    }
    return problems;
}

std::string PerUserDataDirectory() {
    // A relative XDG_DATA_HOME is invalid by the base-directory rules and ignored.
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        base = HomeDirectory();
        // A HOME of /home/u gives /home/u/.local/share. The emptiness test guards back(), since a
        // password entry may hold an empty directory.
        if (base.empty() || base.back() != '/') base += '/';
        base += ".local/share";
    }
    if (base.back() != '/') base += '/';
    return base + "VemloCE/Vemlo-PC";
}

} // namespace settings
} // namespace vemlo
