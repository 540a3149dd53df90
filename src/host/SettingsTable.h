// Every section and entry of the persistent settings, with its default and
// the limit its readers apply. Subsystems read through these rows rather than
// spelling names and defaults themselves, so a default lives in one place:
//
//     int32_t kb = ReadSetting(store, settings::BASE_MEMORY_SIZE);
//     std::string image = ReadSetting(store, settings::DRIVE_A);
#pragma once

#include "host/SettingsStore.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemlo {

// Maps a stored value to the value its readers use.
using ReadLimit = int32_t (*)(int32_t stored);

struct IntSetting {
    std::string_view section;
    std::string_view entry;
    int32_t defaultValue;
    ReadLimit limit = nullptr; // nullptr: read as stored
};

struct StringSetting {
    std::string_view section;
    std::string_view entry;
    std::string_view defaultValue;
};

// "Section/Entry", as messages to the user name a setting.
template <class Setting> std::string SettingName(const Setting& setting) {
    return std::string(setting.section) + "/" + std::string(setting.entry);
}

int32_t ReadSetting(const SettingsStore& store, const IntSetting& setting);
std::string ReadSetting(const SettingsStore& store, const StringSetting& setting);
bool WriteSetting(SettingsStore& store, const IntSetting& setting, int32_t value);
bool WriteSetting(SettingsStore& store, const StringSetting& setting, std::string_view value);

namespace settings {

// Base memory beyond what fits below the video memory, or too little to boot,
// falls back to the largest size.
constexpr int32_t LimitBaseMemorySize(int32_t kb) {
    return kb > 736 || kb < 64 ? 736 : kb;
}
constexpr int32_t LimitUmbMemorySize(int32_t kb) {
    return kb > 192 ? 192 : kb;
}
constexpr int32_t LimitDisplayRefreshTicks(int32_t ms) {
    return ms >= 500 ? 500 : ms;
}
constexpr int32_t LimitSpeedLimit(int32_t kips) {
    return kips < 0 ? 0 : kips;
}
constexpr int32_t LimitSoundVolume(int32_t percent) {
    return percent < 0 ? 0 : percent > 100 ? 100 : percent;
}
// Only 2, 4 and 8 bits per pixel exist; anything else is the full-colour depth.
constexpr int32_t LimitSurfaceDepth(int32_t bits) {
    return bits == 2 || bits == 4 || bits == 8 ? bits : 8;
}

inline constexpr IntSetting BASE_MEMORY_SIZE{"Hardware", "BaseMemorySize", 736,
                                             LimitBaseMemorySize};
inline constexpr IntSetting UMB_MEMORY_SIZE{"Hardware", "UMBMemorySize", 192, LimitUmbMemorySize};
inline constexpr IntSetting HARDWARE_REFRESH_TICKS{"Hardware", "HardwareRefreshTicks", 55};
inline constexpr IntSetting TRANSLATE_CODE{"Hardware", "TranslateCode", 1}; // 0: interpreter only
// Runs of a translated block before it is made into host code (at least 1).
constexpr int32_t LimitHostCodeAfterRuns(int32_t runs) {
    return runs < 1 ? 64 : runs;
}
inline constexpr IntSetting HOST_CODE_AFTER_RUNS{"Hardware", "HostCodeAfterRuns", 64,
                                                 LimitHostCodeAfterRuns};
// Thousands of guest instructions per second; 0: as fast as the host allows.
inline constexpr IntSetting SPEED_LIMIT{"Hardware", "SpeedLimit", 0, LimitSpeedLimit};
// The speaker through the host's sound: volume in percent, and a mute.
inline constexpr IntSetting SOUND_VOLUME{"Hardware", "SoundVolume", 100, LimitSoundVolume};
inline constexpr IntSetting SOUND_MUTE{"Hardware", "SoundMute", 0};
// A speed preset's name ("xt", "at"): the guest is paced by that processor's
// clocks and SpeedLimit is not used. Empty or unknown: SpeedLimit applies.
inline constexpr StringSetting SPEED_PRESET{"Hardware", "SpeedPreset", ""};
// 1: guest time follows the instruction count (see GuestClock), so that a run
// repeats exactly; the speed limit and preset then pace nothing.
inline constexpr IntSetting DETERMINISTIC{"Hardware", "Deterministic", 0};

inline constexpr IntSetting USE_DIRECT_UPDATE{"Display", "UseDirectUpdate", 1};
inline constexpr IntSetting USE_GDI_ACCELERATION{"Display", "UseGDIAcceleration", 0};
inline constexpr IntSetting DISPLAY_REFRESH_TICKS{"Display", "RefreshTicks", 100,
                                                  LimitDisplayRefreshTicks};
inline constexpr IntSetting CURSOR_BLINK_TICKS{"Display", "CursorBlinkTicks", 250};
inline constexpr IntSetting USE_DIRECT_LORES{"Display", "UseDirectLores", 0};
// Written by the display page and read by nobody; the default only serves the page.
inline constexpr IntSetting STRETCH_LORES{"Display", "StretchLores", 0};
inline constexpr IntSetting SURFACE_DEPTH{"Display", "SurfaceDepth", 8, LimitSurfaceDepth};
// How the window picture fills a window of any size (0 the shape of a 4:3
// monitor, 1 whole multiples, 2 stretched) and whether it is smoothed.
inline constexpr IntSetting PICTURE_SCALING{"Display", "Scaling", 0};
inline constexpr IntSetting SMOOTH_SCALING{"Display", "SmoothScaling", 0};
inline constexpr IntSetting SHOW_STATUS_LINE{"Display", "StatusLine", 1};

// LPT1 exists only when enabled; its jobs become files in the folder (empty:
// the "Printer" folder in the per-user data directory).
inline constexpr IntSetting PRINTER_ENABLED{"Printer", "Enabled", 0};
inline constexpr StringSetting PRINTER_FOLDER{"Printer", "Folder", ""};

inline constexpr IntSetting ZOOM_FOLLOW_CURSOR{"Zoom", "FollowCursor", 1};

inline constexpr StringSetting DRIVE_A{"Disks", "DriveA", "\\DriveA.dsk"};
inline constexpr StringSetting DRIVE_B{"Disks", "DriveB", "\\DriveB.dsk"};
inline constexpr StringSetting DRIVE_C{"Disks", "DriveC", ""};
inline constexpr StringSetting DRIVE_D{"Disks", "DriveD", ""};
inline constexpr StringSetting CURRENT_DIR{"Disks", "CurrentDir", "\\"};
inline constexpr IntSetting BOOT_ORDER{"Disks", "BootOrder", 0};
inline constexpr IntSetting CHECK_BOOT_SECTOR{"Disks", "CheckBootSector", 1};
inline constexpr StringSetting HOST_FLOPPY_A{"Disks", "HostFloppyA", "/dev/fd0"};
inline constexpr StringSetting HOST_FLOPPY_B{"Disks", "HostFloppyB", "/dev/fd1"};

// The images last used in the desktop program, most recent first.
inline constexpr std::array<StringSetting, 8> RECENT_FLOPPIES{{
    {"Recent", "Floppy1", ""},
    {"Recent", "Floppy2", ""},
    {"Recent", "Floppy3", ""},
    {"Recent", "Floppy4", ""},
    {"Recent", "Floppy5", ""},
    {"Recent", "Floppy6", ""},
    {"Recent", "Floppy7", ""},
    {"Recent", "Floppy8", ""},
}};
inline constexpr std::array<StringSetting, 8> RECENT_HARD_DISKS{{
    {"Recent", "HardDisk1", ""},
    {"Recent", "HardDisk2", ""},
    {"Recent", "HardDisk3", ""},
    {"Recent", "HardDisk4", ""},
    {"Recent", "HardDisk5", ""},
    {"Recent", "HardDisk6", ""},
    {"Recent", "HardDisk7", ""},
    {"Recent", "HardDisk8", ""},
}};

// Empty: no handheld connected.
inline constexpr StringSetting HANDHELD_DEVICE_ROOT{"Handheld", "DeviceRoot", ""};

// The host's major version decides whether its palette fault needs working around.
constexpr IntSetting CorrectPalletteBugSetting(int hostMajorVersion) {
    return {"Display", "CorrectPalletteBug", hostMajorVersion < 2 ? 1 : 0};
}

// Zoom factor per video mode 0..6; entry 7 is the host graphics mode.
inline constexpr std::array<IntSetting, 8> ZOOM{{
    {"Zoom", "00", 0},
    {"Zoom", "01", 0},
    {"Zoom", "02", 0},
    {"Zoom", "03", 0},
    {"Zoom", "04", 0},
    {"Zoom", "05", 0},
    {"Zoom", "06", 0},
    {"Zoom", "07", 0},
}};

inline constexpr std::array<IntSetting, 6> COLOUR{{
    {"Colour", "00", 0},
    {"Colour", "01", 0},
    {"Colour", "02", 0},
    {"Colour", "03", 0},
    {"Colour", "04", 0},
    {"Colour", "05", 0},
}};

// Host COM port number behind guest COM1 and COM2; 0 = not connected.
inline constexpr std::array<IntSetting, 2> COM_PORT{{
    {"Communications", "COM1", 0},
    {"Communications", "COM2", 0},
}};

// Host device of host COM port n (index n - 1).
inline constexpr std::array<StringSetting, 10> HOST_COM_DEVICE{{
    {"Communications", "Device1", "/dev/ttyS0"},
    {"Communications", "Device2", "/dev/ttyS1"},
    {"Communications", "Device3", "/dev/ttyS2"},
    {"Communications", "Device4", "/dev/ttyS3"},
    {"Communications", "Device5", "/dev/ttyS4"},
    {"Communications", "Device6", "/dev/ttyS5"},
    {"Communications", "Device7", "/dev/ttyS6"},
    {"Communications", "Device8", "/dev/ttyS7"},
    {"Communications", "Device9", "/dev/ttyS8"},
    {"Communications", "Device10", "/dev/ttyS9"},
}};

// Host directory a drive letter of a Windows-form host path stands for. The
// stored default is empty because the real default, the per-user data
// directory, is only known at run time: read it through HostDriveDirectory.
inline constexpr std::array<StringSetting, 26> HOST_DRIVES{{
    {"HostDrives", "A", ""}, {"HostDrives", "B", ""}, {"HostDrives", "C", ""},
    {"HostDrives", "D", ""}, {"HostDrives", "E", ""}, {"HostDrives", "F", ""},
    {"HostDrives", "G", ""}, {"HostDrives", "H", ""}, {"HostDrives", "I", ""},
    {"HostDrives", "J", ""}, {"HostDrives", "K", ""}, {"HostDrives", "L", ""},
    {"HostDrives", "M", ""}, {"HostDrives", "N", ""}, {"HostDrives", "O", ""},
    {"HostDrives", "P", ""}, {"HostDrives", "Q", ""}, {"HostDrives", "R", ""},
    {"HostDrives", "S", ""}, {"HostDrives", "T", ""}, {"HostDrives", "U", ""},
    {"HostDrives", "V", ""}, {"HostDrives", "W", ""}, {"HostDrives", "X", ""},
    {"HostDrives", "Y", ""}, {"HostDrives", "Z", ""},
}};

// Palette entry 0..15 of the palette for a surface depth of 2, 4 or 8 bits;
// the default is the built-in entry, which the caller owns. nullopt for a
// depth or index that has no palette entry.
std::optional<IntSetting> PalletteSetting(int depthBits, int index, int32_t builtinEntry);

// Host directory of drive letter 'A'..'Z' (either case): the "HostDrives"
// entry, or the per-user data directory when it is empty or absent. nullopt
// for anything that is not a drive letter.
std::optional<std::string> HostDriveDirectory(const SettingsStore& store, char letter);

// The stand-in handheld's folder: $VEMLO_HANDHELD when set and not empty,
// else the "Handheld"/"DeviceRoot" entry. Empty: no handheld connected.
std::string HandheldDeviceRoot(const SettingsStore& store);

// $XDG_DATA_HOME/VemloCE/Vemlo-PC, or ~/.local/share/VemloCE/Vemlo-PC.
std::string PerUserDataDirectory();

// The settings whose readers hold them to a range.
inline constexpr std::array<IntSetting, 5> LIMITED_SETTINGS{
    BASE_MEMORY_SIZE, UMB_MEMORY_SIZE, DISPLAY_REFRESH_TICKS, SPEED_LIMIT, SURFACE_DEPTH};

// One line for each stored value that its reader does not use as it is:
// "Hardware/BaseMemorySize = 1000 is out of range; 736 is used".
std::vector<std::string> OutOfRangeSettings(const SettingsStore& store);

} // namespace settings
} // namespace vemlo
