#include "handheld/Connection.h"

namespace vemlo {

Connection& Connection::Instance() {
    static Connection connection;
    return connection;
}

void Connection::UseSettings(const SettingsStore* settings) {
    std::lock_guard lock(mutex_);
    // Only the pointer is kept, so the store must live as long as Connect may read it.
    settings_ = settings;
}

HRESULT Connection::Connect() {
    std::lock_guard lock(mutex_);
    if (users_ == 0) {
        device_ = OpenDeviceFolder(DeviceRootName(settings_));
        // The count is still 0 here, so the next Connect tries to open the folder again.
        if (!device_) return E_FAIL;
    }
    ++users_;
    return S_OK;
}

HRESULT Connection::Disconnect() {
    std::lock_guard lock(mutex_);
    if (users_ == 0) return E_FAIL;
    if (--users_ == 0) {
        CloseAll();
        device_.reset();
    }
    return S_OK;
}

std::optional<DeviceFolder> Connection::Device() const {
    std::lock_guard lock(mutex_);
    return device_;
}

HANDLE Connection::Add(OpenObject object) {
    std::lock_guard lock(mutex_);
    if (!device_) return INVALID_HANDLE_VALUE;
    // Handles stay far below the predefined registry roots and the invalid value.
    while (objects_.contains(nextHandle_))
        nextHandle_ = nextHandle_ >= 0x7FFFFFFF ? 0x100 : nextHandle_ + 1;
    const HANDLE handle = nextHandle_++;
    objects_.emplace(handle, std::move(object));
    return handle;
}

// The copy of an OpenFile carries the same descriptor number, so it is usable only until the
// handle's file is closed.
std::optional<OpenObject> Connection::Find(HANDLE handle) const {
    std::lock_guard lock(mutex_);
    const auto it = objects_.find(handle);
    if (it == objects_.end()) return std::nullopt;
    return it->second;
}

std::optional<OpenObject> Connection::Remove(HANDLE handle) {
    std::lock_guard lock(mutex_);
    const auto it = objects_.find(handle);
    if (it == objects_.end()) return std::nullopt;
    OpenObject object = std::move(it->second);
    objects_.erase(it);
    return object;
}

void Connection::CloseAll() {
    objects_.clear();
}

} // namespace vemlo
