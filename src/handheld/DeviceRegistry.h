// The handheld's registry in registry.ini: one group per key, named by its
// full path ("HKEY_CURRENT_USER\SOFTWARE\VemloCE"), one line per value.
// Strings are stored in double quotes, numbers as "dword:" and eight hex
// digits; an unquoted text reads as a string, so the file is easy to write
// by hand. The file is read for every call and replaced whole on a change,
// so what a test finds in it is what the handheld holds.
#pragma once

#include "handheld/HandheldTypes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemlo {

std::optional<std::string> RootKeyName(HKEY root);
std::optional<HKEY> RootKeyFromName(std::string_view name);

// "HKEY_CURRENT_USER" + "\Software\X\" -> "HKEY_CURRENT_USER\Software\X";
// nullopt for a path the file cannot hold.
std::optional<std::string> JoinKeyPath(std::string_view base, std::string_view subKey);

struct RegistryValue {
    std::string name;
    DWORD type = REG_SZ;
    std::string text; // REG_SZ
    DWORD number = 0; // REG_DWORD
};

class DeviceRegistry {
  public:
    explicit DeviceRegistry(std::filesystem::path file) : file_(std::move(file)) {}

    bool KeyExists(std::string_view keyPath) const;
    // Creates the key and every key above it. False when the file cannot be written.
    bool CreateKey(std::string_view keyPath);
    // Creates the key when needed.
    bool SetString(std::string_view keyPath, std::string_view name, std::string_view text);
    // nullopt when the key does not exist.
    std::optional<std::vector<RegistryValue>> Values(std::string_view keyPath) const;

  private:
    std::filesystem::path file_;
};

} // namespace vemlo
