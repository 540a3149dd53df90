/*
 * Keeps settings in one map keyed by section and entry, each value holding either an integer or a
 * string. A read answers only when the stored type is the one asked for, and a write replaces
 * whatever was there. The class takes no lock itself; SettingsStore serialises the calls made
 * through it.
 */
#include "host/MemorySettingsBackend.h"

namespace vemlo {

std::optional<int32_t> MemorySettingsBackend::ReadInt(std::string_view section,
                                                      std::string_view entry) {
    // Keys compare byte by byte, so names that differ in case are different entries.
    auto it = values_.find(Key{std::string(section), std::string(entry)});
    if (it == values_.end()) return std::nullopt;
    if (const auto* value = std::get_if<int32_t>(&it->second)) return *value;
    return std::nullopt;
}

std::optional<std::string> MemorySettingsBackend::ReadString(std::string_view section,
                                                             std::string_view entry) {
    auto it = values_.find(Key{std::string(section), std::string(entry)});
    if (it == values_.end()) return std::nullopt;
    if (const auto* value = std::get_if<std::string>(&it->second)) return *value;
    return std::nullopt;
}

bool MemorySettingsBackend::WriteInt(std::string_view section, std::string_view entry,
                                     int32_t value) {
    // Writing over a string changes the entry's type, after which ReadString gives nullopt for it.
    values_[Key{std::string(section), std::string(entry)}] = value;
    return true;
}

bool MemorySettingsBackend::WriteString(std::string_view section, std::string_view entry,
                                        std::string_view value) {
    values_[Key{std::string(section), std::string(entry)}] = std::string(value);
    return true;
}

} // namespace vemlo
