/*
 * Passes each read and write to the single backend under one lock, and replaces an absent value
 * with the caller's default. A store built with a null backend still works: reads give the
 * defaults and writes return false.
 */
#include "host/SettingsStore.h"

namespace vemlo {

SettingsStore::SettingsStore(std::unique_ptr<SettingsBackend> backend)
    : backend_(std::move(backend)) {}

int32_t SettingsStore::ReadInt(std::string_view section, std::string_view entry,
                               int32_t defaultValue) const {
    // The lock is held across the backend call, and being recursive it lets the same thread enter
    // again.
    std::lock_guard guard(lock_);
    if (!backend_) return defaultValue;
    return backend_->ReadInt(section, entry).value_or(defaultValue);
}

std::string SettingsStore::ReadString(std::string_view section, std::string_view entry,
                                      std::string_view defaultValue) const {
    std::lock_guard guard(lock_);
    if (!backend_) return std::string(defaultValue);
    // A stored empty string is a value and is returned as such, not replaced by the default.
    if (auto value = backend_->ReadString(section, entry)) return std::move(*value);
    return std::string(defaultValue);
}

bool SettingsStore::WriteInt(std::string_view section, std::string_view entry, int32_t value) {
    std::lock_guard guard(lock_);
    return backend_ && backend_->WriteInt(section, entry, value);
}

bool SettingsStore::WriteString(std::string_view section, std::string_view entry,
                                std::string_view value) {
    std::lock_guard guard(lock_);
    return backend_ && backend_->WriteString(section, entry, value);
}

} // namespace vemlo
