/*
 * Turns Windows-form paths into host paths below a given root. PlaceUnder splits the path into
 * names and walks down from the root, asking FindFolded for each name's real spelling until one is
 * missing. From there on the names are appended as written, so the result may name something still
 * to be created.
 */
#include "handheld/FoldedPath.h"

#include <algorithm>
#include <system_error>

namespace vemlo {

namespace fs = std::filesystem;

namespace {

char FoldAscii(char c) {
    // Done by hand so that the locale plays no part and the bytes of UTF-8 sequences stay as they
    // are.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool EqualFolded(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), FoldAscii);
    return out;
}

std::optional<std::vector<std::string>> SplitWindowsPath(std::string_view path) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view name = path.substr(start, end - start);
        // Refusing the whole path, not just skipping the name, keeps "a\..\..\b" from climbing out
        // of the root.
        if (name == ".." || name.find(':') != std::string_view::npos) return std::nullopt;
        if (!name.empty() && name != ".") names.emplace_back(name);
        start = end + 1;
    }
    return names;
}

std::optional<fs::path> FindFolded(const fs::path& dir, std::string_view name) {
    std::error_code error;
    if (fs::path exact = dir / name;
        fs::symlink_status(exact, error).type() != fs::file_type::not_found && !error) {
        return exact;
    }
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        if (EqualFolded(it->path().filename().string(), name)) return it->path();
    }
    return std::nullopt;
}

std::optional<fs::path> PlaceUnder(const fs::path& root, std::string_view windowsPath) {
    auto names = SplitWindowsPath(windowsPath);
    if (!names) return std::nullopt;
    fs::path place = root;
    bool exists = true;
    for (const std::string& name : *names) {
        std::optional<fs::path> found = exists ? FindFolded(place, name) : std::nullopt;
        if (found) {
            std::error_code error;
            if (fs::is_symlink(*found, error)) return std::nullopt;
            place = *found;
        } else {
            // Nothing can exist below a missing name, so the remaining lookups are skipped.
            exists = false;
            place /= name;
        }
    }
    return place;
}

} // namespace vemlo
