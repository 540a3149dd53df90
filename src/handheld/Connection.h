// The one connection the desktop has to the handheld: which folder stands for
// it while connected, and the handles handed out for open files, registry
// keys and searches. The remote interface is a set of free calls, so this
// record is shared by all of them; every access takes its lock.
#pragma once

#include "handheld/DeviceFolder.h"
#include "handheld/HandheldTypes.h"
#include "host/HostFile.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace vemlo {

// Shared so that a call still using the file keeps it open while another
// thread closes the handle; the file closes with its last user.
struct OpenFile {
    std::shared_ptr<HostFile> file;
};
struct OpenKey {
    std::string path;
};
struct OpenSearch {};
using OpenObject = std::variant<OpenFile, OpenKey, OpenSearch>;

class Connection {
  public:
    static Connection& Instance();

    void UseSettings(const SettingsStore* settings);
    HRESULT Connect();
    HRESULT Disconnect();
    // nullopt while no handheld is connected.
    std::optional<DeviceFolder> Device() const;

    // INVALID_HANDLE_VALUE when nothing is connected.
    HANDLE Add(OpenObject object);
    std::optional<OpenObject> Find(HANDLE handle) const;
    // Forgets the handle and gives back what it stood for.
    std::optional<OpenObject> Remove(HANDLE handle);

  private:
    void CloseAll();

    mutable std::mutex mutex_;
    const SettingsStore* settings_ = nullptr;
    int users_ = 0;
    std::optional<DeviceFolder> device_;
    std::map<HANDLE, OpenObject> objects_;
    HANDLE nextHandle_ = 0x100;
};

} // namespace vemlo
