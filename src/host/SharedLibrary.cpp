/*
 * Owns at most one dlopen handle, null when nothing is open. Open and move assignment release a
 * held handle through Close before taking another, and a move leaves the source without one, so no
 * handle is closed twice.
 */
#include "host/SharedLibrary.h"

#include <dlfcn.h>
#include <utility>

namespace vemlo {

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool SharedLibrary::Open(const std::string& path) {
    Close();
    error_.clear();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = dlerror();
        error_ = reason ? reason : "cannot open " + path;
        return false;
    }
    return true;
}

void* SharedLibrary::Symbol(const std::string& name) {
    if (!handle_) return nullptr;
    // A symbol's address may itself be null, so failure is told by dlerror, which must first be
    // cleared of any older error.
    dlerror();
    void* address = dlsym(handle_, name.c_str());
    if (const char* reason = dlerror()) {
        error_ = reason;
        return nullptr;
    }
    return address;
}

void SharedLibrary::Close() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

} // namespace vemlo
