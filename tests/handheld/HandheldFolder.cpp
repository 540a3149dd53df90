/*
 * Builds the temporary folders the handheld tests run on and undoes their process-wide effects
 * afterwards. A handheld fills its folder and points VEMLO_HANDHELD at it, while a desktop folder
 * becomes the current directory. Both save the earlier state and restore it on destruction, so
 * nested objects must go in reverse order.
 */
#include "handheld/HandheldFolder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vemlo::test {

namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder() {
    // mkdtemp replaces the X characters in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "vemlo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code error;
    fs::remove_all(path_, error);
}

HandheldFolder::HandheldFolder(const DeviceKind& kind) {
    std::ostringstream ini;
    ini << "[Device]\nProcessorType=" << kind.processorType
        << "\nMajorVersion=" << kind.majorVersion << "\nMinorVersion=" << kind.minorVersion
        << "\nHorizontalResolution=" << kind.horizontalResolution << '\n';
    if (kind.storageBytes) ini << "StorageBytes=" << *kind.storageBytes << '\n';
    WriteText(Root() / "device.ini", ini.str());
    fs::create_directories(Storage());
    if (const char* old = std::getenv("VEMLO_HANDHELD")) previous_ = old;
    ::setenv("VEMLO_HANDHELD", Root().c_str(), 1);
}

HandheldFolder::~HandheldFolder() {
    if (previous_) {
        ::setenv("VEMLO_HANDHELD", previous_->c_str(), 1);
    } else {
        ::unsetenv("VEMLO_HANDHELD");
    }
}

DesktopFolder::DesktopFolder() : previous_(fs::current_path()) {
    fs::current_path(folder_.Path());
}

DesktopFolder::~DesktopFolder() {
    // This runs before folder_ is destroyed, so the directory is left before it is removed.
    fs::current_path(previous_);
}

void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::optional<std::string> ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace vemlo::test
