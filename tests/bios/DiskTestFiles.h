// Scratch image files for the disk tests: a private directory per test, files
// of any size (sparse) or filled with a pattern that names each sector.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vemlo::test {

class ScratchDirectory {
  public:
    ScratchDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vemlo-disk-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
    }
    ~ScratchDirectory() {
        for (const auto& path : immutable_)
            SetImmutable(path, false);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::string Path(const std::string& name) const { return (root_ / name).string(); }

    std::string File(const std::string& name, uint64_t size) const {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary).close();
        std::filesystem::resize_file(path, size);
        return path;
    }

    // Every 512-byte sector starts with its own number (LBA) as 32 bits, the
    // rest holds a byte derived from it, so a misplaced sector shows at once.
    std::string PatternFile(const std::string& name, uint64_t size) const {
        const std::string path = Path(name);
        std::ofstream out(path, std::ios::binary);
        std::vector<uint8_t> sector(512);
        for (uint64_t at = 0; at < size; at += 512) {
            SectorPattern(uint32_t(at / 512), sector.data());
            out.write(reinterpret_cast<const char*>(sector.data()),
                      std::streamsize(std::min<uint64_t>(512, size - at)));
        }
        return path;
    }

    // True when the file can no longer be opened for writing, even by root.
    bool MakeReadOnly(const std::string& path) {
        chmod(path.c_str(), 0444);
        if (!Writable(path)) return true;
        if (SetImmutable(path, true)) immutable_.push_back(path);
        return !Writable(path);
    }

    static void SectorPattern(uint32_t lba, uint8_t* sector) {
        for (int i = 0; i < 512; ++i)
            sector[i] = uint8_t(lba * 7 + i);
        for (int i = 0; i < 4; ++i)
            sector[i] = uint8_t(lba >> (8 * i));
    }
    static uint32_t SectorNumber(const uint8_t* sector) {
        return sector[0] | sector[1] << 8 | sector[2] << 16 | uint32_t(sector[3]) << 24;
    }

    static std::vector<uint8_t> Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  private:
    static bool Writable(const std::string& path) {
        const int fd = open(path.c_str(), O_RDWR);
        if (fd >= 0) close(fd);
        return fd >= 0;
    }
    static bool SetImmutable(const std::string& path, bool on) {
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        close(fd);
        return done;
    }

    std::filesystem::path root_;
    std::vector<std::string> immutable_;
};

} // namespace vemlo::test
