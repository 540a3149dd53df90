// Settings kept with QSettings: the per-user native store of the host
// (organisation "VemloCE", application "Vemlo-PC"), or a given INI file for
// runs that bring their own settings.
#pragma once

#include "host/SettingsStore.h"

#include <QSettings>
#include <QString>

#include <memory>
#include <mutex>

namespace vemlo {

class QtSettingsBackend : public SettingsBackend {
  public:
    // The per-user store.
    QtSettingsBackend();
    // An INI file at iniPath.
    explicit QtSettingsBackend(const QString& iniPath);
    ~QtSettingsBackend() override;

    std::optional<int32_t> ReadInt(std::string_view section, std::string_view entry) override;
    std::optional<std::string> ReadString(std::string_view section,
                                          std::string_view entry) override;
    bool WriteInt(std::string_view section, std::string_view entry, int32_t value) override;
    bool WriteString(std::string_view section, std::string_view entry,
                     std::string_view value) override;

    // Where the values live (a file path on this host).
    QString Location() const;

  private:
    std::optional<QVariant> Read(std::string_view section, std::string_view entry);
    bool Write(std::string_view section, std::string_view entry, const QVariant& value);
    void Open();
    bool SetDamagedFileAside();

    // One QSettings object must not be used by two threads at once, and the
    // store's own lock does not exist before machine startup.
    std::mutex mutex_;
    QString iniPath_; // empty: the per-user native store
    std::unique_ptr<QSettings> settings_;
    // A file that could not be read or parsed reads as empty. It is never
    // rewritten in place: the first write moves a damaged file aside and
    // starts afresh, so the user can still change settings and nothing of
    // the old file is destroyed.
    bool unreadable_ = false;
};

} // namespace vemlo
