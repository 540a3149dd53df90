// The small INI files of the stand-in handheld (device.ini, registry.ini):
// "[group]" lines and "name=value" lines, groups and names matched without
// regard to letter case, order kept when written back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vemlo {

class IniFile {
  public:
    struct Group {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };

    // A missing file reads as an empty one; nullopt when it exists but cannot be read.
    static std::optional<IniFile> Load(const std::filesystem::path& file);
    static IniFile Parse(std::string_view text);
    bool Save(const std::filesystem::path& file) const;

    const Group* FindGroup(std::string_view name) const;
    Group& FindOrAddGroup(std::string_view name);
    std::optional<std::string> Value(std::string_view group, std::string_view name) const;
    void SetValue(std::string_view group, std::string_view name, std::string_view value);

  private:
    std::vector<Group> groups_;
};

} // namespace vemlo
