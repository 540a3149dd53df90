/*
 * Maps registry keys and values onto the groups and entries of an INI file. Callers turn a root
 * handle into a name, extend it with JoinKeyPath and pass the full path to DeviceRegistry. The
 * object holds nothing but the file's path: each change loads the file, edits it in memory and
 * saves it, so an edit counts only once Save succeeds. The four root keys exist even when the file
 * has no group for them.
 */
#include "handheld/DeviceRegistry.h"

#include "handheld/IniFile.h"

#include <array>
#include <charconv>
#include <utility>

namespace vemlo {

namespace {

constexpr std::array<std::pair<HKEY, std::string_view>, 4> ROOT_KEYS{{
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
    {HKEY_USERS, "HKEY_USERS"},
}};

constexpr std::string_view DWORD_PREFIX = "dword:";

// What one INI line can hold: no line breaks.
bool Storable(std::string_view text) {
    return text.find_first_of("\r\n") == std::string_view::npos;
}

std::string Quoted(std::string_view text) {
    // Inner quotes are not escaped; Decoded strips just the outermost pair, so a text with quotes
    // in it comes back intact.
    return '"' + std::string(text) + '"';
}

RegistryValue Decoded(const std::string& name, std::string_view stored) {
    RegistryValue value{name, REG_SZ, {}, 0};
    // The length test keeps a lone quote, which is both first and last character, from being taken
    // for a pair.
    if (stored.size() >= 2 && stored.front() == '"' && stored.back() == '"') {
        value.text = stored.substr(1, stored.size() - 2);
    } else if (stored.starts_with(DWORD_PREFIX)) {
        stored.remove_prefix(DWORD_PREFIX.size());
        value.type = REG_DWORD;
        // Hexadecimal without a 0x prefix: "dword:0000001f" gives 31. With no valid digits, or too
        // many for 32 bits, number stays 0.
        std::from_chars(stored.data(), stored.data() + stored.size(), value.number, 16);
    } else {
        value.text = stored;
    }
    return value;
}

// Every key from the root down to keyPath, shortest first.
std::vector<std::string_view> KeyChain(std::string_view keyPath) {
    std::vector<std::string_view> chain;
    for (size_t slash = keyPath.find('\\'); slash != std::string_view::npos;
         slash = keyPath.find('\\', slash + 1)) {
        chain.push_back(keyPath.substr(0, slash));
    }
    chain.push_back(keyPath);
    chain.erase(chain.begin()); // the root key always exists
    return chain;
}

} // namespace

std::optional<std::string> RootKeyName(HKEY root) {
    for (const auto& [key, name] : ROOT_KEYS) {
        if (key == root) return std::string(name);
    }
    return std::nullopt;
}

std::optional<HKEY> RootKeyFromName(std::string_view name) {
    for (const auto& [key, known] : ROOT_KEYS) {
        if (known == name) return key;
    }
    return std::nullopt;
}

std::optional<std::string> JoinKeyPath(std::string_view base, std::string_view subKey) {
    // Key paths become group names written in brackets, so a bracket inside one would confuse the
    // header line.
    if (!Storable(subKey) || subKey.find_first_of("[]") != std::string_view::npos) {
        return std::nullopt;
    }
    std::optional<std::string> path{std::string(base)};
    size_t start = 0;
    while (start < subKey.size()) {
        size_t end = subKey.find('\\', start);
        // Without this, adding 1 to npos below would wrap start to 0 and the loop would never end.
        if (end == std::string_view::npos) end = subKey.size();
        // Empty pieces are dropped, so leading, trailing and doubled backslashes leave no trace in
        // the path.
        if (end > start) *path += '\\' + std::string(subKey.substr(start, end - start));
        start = end + 1;
    }
    return path;
}

bool DeviceRegistry::KeyExists(std::string_view keyPath) const {
    // A path without a backslash can only be a root key, which needs no group in the file.
    if (keyPath.find('\\') == std::string_view::npos) return RootKeyFromName(keyPath).has_value();
    const std::optional<IniFile> ini = IniFile::Load(file_);
    return ini && ini->FindGroup(keyPath) != nullptr;
}

bool DeviceRegistry::CreateKey(std::string_view keyPath) {
    std::optional<IniFile> ini = IniFile::Load(file_);
    if (!ini) return false;
    for (std::string_view key : KeyChain(keyPath))
        ini->FindOrAddGroup(key);
    return ini->Save(file_);
}

bool DeviceRegistry::SetString(std::string_view keyPath, std::string_view name,
                               std::string_view text) {
    // A '=' in the name would shift where the value begins, and a leading '[' would look like a
    // group header. The text may hold both, since it follows the '=' in quotes.
    if (!Storable(name) || !Storable(text) || name.find('=') != std::string_view::npos ||
        name.starts_with('[')) {
        return false;
    }
    std::optional<IniFile> ini = IniFile::Load(file_);
    if (!ini) return false;
    for (std::string_view key : KeyChain(keyPath))
        ini->FindOrAddGroup(key);
    // The unnamed value is stored as "@"; Values turns that back into an empty name.
    ini->SetValue(keyPath, name.empty() ? "@" : name, Quoted(text));
    return ini->Save(file_);
}

std::optional<std::vector<RegistryValue>> DeviceRegistry::Values(std::string_view keyPath) const {
    const std::optional<IniFile> ini = IniFile::Load(file_);
    if (!ini) return std::nullopt;
    const IniFile::Group* group = ini->FindGroup(keyPath);
    if (group == nullptr) {
        // A root key without a group is an existing key with no values, so the answer is an empty
        // list, not nullopt.
        if (keyPath.find('\\') == std::string_view::npos && RootKeyFromName(keyPath)) {
            return std::vector<RegistryValue>{};
        }
        return std::nullopt;
    }
    std::vector<RegistryValue> values;
    for (const auto& [name, stored] : group->entries) {
        values.push_back(Decoded(name == "@" ? std::string{} : name, stored));
    }
    return values;
}

} // namespace vemlo
