// Settings kept in memory only: the backend of tests and of runs that must
// leave the user's own settings untouched.
#pragma once

#include "host/SettingsStore.h"

#include <map>
#include <string>
#include <utility>
#include <variant>

namespace vemlo {

class MemorySettingsBackend : public SettingsBackend {
  public:
    std::optional<int32_t> ReadInt(std::string_view section, std::string_view entry) override;
    std::optional<std::string> ReadString(std::string_view section,
                                          std::string_view entry) override;
    bool WriteInt(std::string_view section, std::string_view entry, int32_t value) override;
    bool WriteString(std::string_view section, std::string_view entry,
                     std::string_view value) override;

    // Number of stored entries, so tests can tell that nothing was written.
    size_t Size() const { return values_.size(); }

  private:
    using Key = std::pair<std::string, std::string>;
    std::map<Key, std::variant<int32_t, std::string>, std::less<>> values_;
};

} // namespace vemlo
