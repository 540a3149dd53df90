/*
 * Lays a map of string entries over a stored backend. Reads look in the map first and fall through
 * to the backend; SetForRun changes the map alone, while the write methods pass the value on and
 * bring the map into line.
 */
#include "shell/run/RunSettings.h"

namespace vemlo {

RunSettingsBackend::RunSettingsBackend(std::unique_ptr<SettingsBackend> stored)
    : stored_(std::move(stored)) {}

void RunSettingsBackend::SetForRun(std::string_view section, std::string_view entry,
                                   std::string_view value) {
    // An empty value counts as set too: it hides the stored one, which is how a drive can be left
    // empty for a run.
    forRun_[MakeKey(section, entry)] = std::string(value);
}

bool RunSettingsBackend::IsSetForRun(std::string_view section, std::string_view entry) const {
    return forRun_.count(MakeKey(section, entry)) > 0;
}

bool RunSettingsBackend::IsStored(std::string_view section, std::string_view entry) {
    // Goes past the map and tries both types, since an entry may be stored as a string or as an
    // integer.
    return stored_->ReadString(section, entry) || stored_->ReadInt(section, entry);
}

std::optional<int32_t> RunSettingsBackend::ReadInt(std::string_view section,
                                                   std::string_view entry) {
    // Entries for the run are strings; an integer read of one finds none.
    if (IsSetForRun(section, entry)) return std::nullopt;
    return stored_->ReadInt(section, entry);
}

std::optional<std::string> RunSettingsBackend::ReadString(std::string_view section,
                                                          std::string_view entry) {
    if (auto found = forRun_.find(MakeKey(section, entry)); found != forRun_.end())
        return found->second;
    return stored_->ReadString(section, entry);
}

bool RunSettingsBackend::WriteInt(std::string_view section, std::string_view entry, int32_t value) {
    // An entry left in the map would hide the new integer, because ReadInt returns nothing for
    // such a key.
    forRun_.erase(MakeKey(section, entry));
    return stored_->WriteInt(section, entry, value);
}

bool RunSettingsBackend::WriteString(std::string_view section, std::string_view entry,
                                     std::string_view value) {
    // Only an entry already in the map is updated; others keep being read from the backend.
    if (auto found = forRun_.find(MakeKey(section, entry)); found != forRun_.end())
        found->second = std::string(value);
    return stored_->WriteString(section, entry, value);
}

} // namespace vemlo
