#include "host/SettingsStore.h"

namespace vemlo {

namespace {

// Takes the lock for one access when it exists; before machine startup and
// after shutdown there is none and the access goes unguarded.
class OptionalGuard {
public:
    explicit OptionalGuard(std::recursive_mutex* lock) : lock_(lock) {
        if (lock_) lock_->lock();
    }
    ~OptionalGuard() {
        if (lock_) lock_->unlock();
    }
    OptionalGuard(const OptionalGuard&) = delete;
    OptionalGuard& operator=(const OptionalGuard&) = delete;

private:
    std::recursive_mutex* lock_;
};

}  // namespace

SettingsStore::SettingsStore(std::unique_ptr<SettingsBackend> backend)
    : backend_(std::move(backend)) {}

int32_t SettingsStore::ReadInt(std::string_view section, std::string_view entry,
                               int32_t defaultValue) const {
    OptionalGuard guard(lock_.get());
    if (!backend_) return defaultValue;
    return backend_->ReadInt(section, entry).value_or(defaultValue);
}

std::string SettingsStore::ReadString(std::string_view section, std::string_view entry,
                                      std::string_view defaultValue) const {
    OptionalGuard guard(lock_.get());
    if (!backend_) return std::string(defaultValue);
    if (auto value = backend_->ReadString(section, entry)) return std::move(*value);
    return std::string(defaultValue);
}

bool SettingsStore::WriteInt(std::string_view section, std::string_view entry, int32_t value) {
    OptionalGuard guard(lock_.get());
    return backend_ && backend_->WriteInt(section, entry, value);
}

bool SettingsStore::WriteString(std::string_view section, std::string_view entry,
                                std::string_view value) {
    OptionalGuard guard(lock_.get());
    return backend_ && backend_->WriteString(section, entry, value);
}

void SettingsStore::CreateLock() {
    if (!lock_) lock_ = std::make_unique<std::recursive_mutex>();
}

void SettingsStore::DeleteLock() { lock_.reset(); }

}  // namespace vemlo
