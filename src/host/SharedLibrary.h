// A host shared library opened by path, its symbols looked up by name.
#pragma once

#include <string>

namespace vemlo {

class SharedLibrary {
  public:
    SharedLibrary() = default;
    ~SharedLibrary() { Close(); }
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Closes any library held, then opens the one at path. False on failure,
    // with the host's reason in Error().
    bool Open(const std::string& path);
    // nullptr when the library is not open or has no such symbol.
    void* Symbol(const std::string& name);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    const std::string& Error() const { return error_; }

  private:
    void* handle_ = nullptr;
    std::string error_;
};

} // namespace vemlo
