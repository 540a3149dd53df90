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

    // The SettingsLock exists from machine startup to shutdown; while it does,
    // every access is serialised by it.
    void CreateLock();
    void DeleteLock();

  private:
    std::unique_ptr<SettingsBackend> backend_;
    mutable std::unique_ptr<std::recursive_mutex> lock_;
};

} // namespace vemlo
