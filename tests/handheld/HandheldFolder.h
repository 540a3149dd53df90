// A stand-in handheld made for one test: a temporary folder with device.ini,
// storage/ and registry.ini, named by VEMLO_HANDHELD while the object lives.
// Tests also get a temporary desktop folder that is the current directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vemlo::test {

struct DeviceKind {
    uint32_t processorType = 10003;
    uint32_t majorVersion = 2;
    uint32_t minorVersion = 11;
    int horizontalResolution = 640;
    std::optional<uint64_t> storageBytes;
};

// A fresh empty folder, removed with the object.
class TemporaryFolder {
  public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

class HandheldFolder {
  public:
    explicit HandheldFolder(const DeviceKind& kind = {});
    ~HandheldFolder();

    const std::filesystem::path& Root() const { return folder_.Path(); }
    std::filesystem::path Storage() const { return Root() / "storage"; }
    std::filesystem::path RegistryFile() const { return Root() / "registry.ini"; }

  private:
    TemporaryFolder folder_;
    std::optional<std::string> previous_;
};

// Makes a temporary folder the current directory while it lives.
class DesktopFolder {
  public:
    DesktopFolder();
    ~DesktopFolder();
    const std::filesystem::path& Path() const { return folder_.Path(); }

  private:
    std::filesystem::path previous_;
    TemporaryFolder folder_;
};

void WriteText(const std::filesystem::path& file, const std::string& text);
// The whole file, or nullopt when it cannot be read.
std::optional<std::string> ReadText(const std::filesystem::path& file);

} // namespace vemlo::test
