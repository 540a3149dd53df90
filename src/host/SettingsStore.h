// Persistent configuration: integer and string entries grouped in sections,
// per user. The store is the one access path; its backend (QSettings in the
// programs, memory in tests) is installed by whoever builds the store.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vemlo {

class SettingsBackend {
  public:
    virtual ~SettingsBackend() = default;
    // Absent, unreadable or of the other type: nullopt.
    virtual std::optional<int32_t> ReadInt(std::string_view section, std::string_view entry) = 0;
    virtual std::optional<std::string> ReadString(std::string_view section,
                                                  std::string_view entry) = 0;
    virtual bool WriteInt(std::string_view section, std::string_view entry, int32_t value) = 0;
    virtual bool WriteString(std::string_view section, std::string_view entry,
                             std::string_view value) = 0;
};

class SettingsStore {
  public:
    explicit SettingsStore(std::unique_ptr<SettingsBackend> backend);

    int32_t ReadInt(std::string_view section, std::string_view entry, int32_t defaultValue) const;
    std::string ReadString(std::string_view section, std::string_view entry,
                           std::string_view defaultValue) const;
    bool WriteInt(std::string_view section, std::string_view entry, int32_t value);
    bool WriteString(std::string_view section, std::string_view entry, std::string_view value);

    // Machine startup creates the SettingsLock and shutdown deletes it. The
    // lock here lives as long as the store and serialises every access
    // whether or not it is "created": a lock that appeared and vanished while
    // another thread might be inside an access would itself be a race. The
    // calls mark the machine's lifetime and may be made in any order.
    void CreateLock() {}
    void DeleteLock() {}

  private:
    std::unique_ptr<SettingsBackend> backend_;
    mutable std::recursive_mutex lock_;
};

} // namespace vemlo
