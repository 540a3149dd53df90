/*
 * Turns INI text into an ordered list of groups with their name and value pairs, and writes that
 * list back. Load reads the whole file and hands it to Parse; lookups find the group first, then
 * the entry, and take the first match. A repeated name in a group is therefore kept and saved, but
 * Value returns the earlier one. Comments and lines that Parse cannot place are not stored, so
 * loading and then saving drops them.
 */
#include "handheld/IniFile.h"

#include "handheld/FoldedPath.h"

#include <fstream>
#include <sstream>

namespace vemlo {

namespace {

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    // On blank text the search gives npos, and substr with that start would throw.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::optional<IniFile> IniFile::Load(const std::filesystem::path& file) {
    std::error_code error;
    // exists gives false both for a missing file and for a failed check; only the error code tells
    // the two apart.
    if (!std::filesystem::exists(file, error))
        return error ? std::nullopt : std::optional(IniFile{});
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return Parse(text.str());
}

IniFile IniFile::Parse(std::string_view text) {
    IniFile ini;
    Group* current = nullptr;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // After the last newline end is npos and substr takes the rest, so a final line without a
        // line end is still read.
        std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            // The pointer leads into groups_, whose growth can move the groups, so it is valid
            // only until the next header replaces it. A header repeated in another letter case
            // continues the earlier group.
            current = &ini.FindOrAddGroup(Trim(line.substr(1, line.size() - 2)));
            continue;
        }
        // The first '=' splits the line: "a=b=c" gives the name "a" and the value "b=c".
        const size_t equals = line.find('=');
        if (current == nullptr || equals == std::string_view::npos) continue;
        current->entries.emplace_back(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)));
    }
    return ini;
}

bool IniFile::Save(const std::filesystem::path& file) const {
    std::ostringstream text;
    for (const Group& group : groups_) {
        text << '[' << group.name << "]\n";
        for (const auto& [name, value] : group.entries)
            text << name << '=' << value << '\n';
        text << '\n';
    }
    // Written beside the file and renamed over it, so a failed write never
    // leaves half a registry behind.
    std::filesystem::path temporary = file;
    temporary += ".new";
    std::error_code error;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text.str();
        // Buffered text might otherwise fail to reach the file only after the stream was tested,
        // and the rename would already be done.
        out.flush();
        if (out) std::filesystem::rename(temporary, file, error);
        if (!out || error) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    return true;
}

const IniFile::Group* IniFile::FindGroup(std::string_view name) const {
    for (const Group& group : groups_) {
        if (EqualFolded(group.name, name)) return &group;
    }
    return nullptr;
}

// The returned reference holds only until another group is added.
IniFile::Group& IniFile::FindOrAddGroup(std::string_view name) {
    for (Group& group : groups_) {
        if (EqualFolded(group.name, name)) return group;
    }
    return groups_.emplace_back(Group{std::string(name), {}});
}

std::optional<std::string> IniFile::Value(std::string_view group, std::string_view name) const {
    const Group* found = FindGroup(group);
    if (found == nullptr) return std::nullopt;
    for (const auto& [entry, value] : found->entries) {
        if (EqualFolded(entry, name)) return value;
    }
    return std::nullopt;
}

void IniFile::SetValue(std::string_view group, std::string_view name, std::string_view value) {
    Group& target = FindOrAddGroup(group);
    // A match keeps its place and the spelling of its name; only the value changes.
    for (auto& [entry, old] : target.entries) {
        if (EqualFolded(entry, name)) {
            old = value;
            return;
        }
    }
    target.entries.emplace_back(name, value);
}

} // namespace vemlo
