// The settings as one run of the program sees them: the stored settings,
// with the entries given for this run (the drives named on the command line)
// in place of the stored ones. A write of such an entry goes to both, so a
// drive the user binds during the run is the one the run's next restart
// opens and the one kept for the next start.
#pragma once

#include "host/SettingsStore.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace vemlo {

class RunSettingsBackend final : public SettingsBackend {
  public:
    explicit RunSettingsBackend(std::unique_ptr<SettingsBackend> stored);

    // For this run only; the stored value is left as it is.
    void SetForRun(std::string_view section, std::string_view entry, std::string_view value);
    bool IsSetForRun(std::string_view section, std::string_view entry) const;
    // The stored settings hold the entry (it is not a default).
    bool IsStored(std::string_view section, std::string_view entry);

    std::optional<int32_t> ReadInt(std::string_view section, std::string_view entry) override;
    std::optional<std::string> ReadString(std::string_view section,
                                          std::string_view entry) override;
    bool WriteInt(std::string_view section, std::string_view entry, int32_t value) override;
    bool WriteString(std::string_view section, std::string_view entry,
                     std::string_view value) override;

  private:
    using Key = std::pair<std::string, std::string>;
    static Key MakeKey(std::string_view section, std::string_view entry) {
        return {std::string(section), std::string(entry)};
    }

    std::unique_ptr<SettingsBackend> stored_;
    std::map<Key, std::string> forRun_;
};

} // namespace vemlo
