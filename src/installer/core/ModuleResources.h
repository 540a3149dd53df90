// Resources carried inside a deliverable. Each deliverable that holds the
// installer core links its own table (ThisModuleResources), so the core finds
// the load script in the module it runs from, not in whoever called it.
#pragma once

#include <span>
#include <string_view>

namespace vemlo {

struct ModuleResource {
    std::string_view type;
    int id;
    std::string_view data;
};

using ResourceTable = std::span<const ModuleResource>;

inline constexpr std::string_view LOAD_FILE_TYPE = "LOAD_FILE";
inline constexpr int LOAD_FILE_ID = 101;

// The resources of the module this is linked into.
ResourceTable ThisModuleResources();

// nullptr when the table has no resource of that type and identifier.
const ModuleResource* FindModuleResource(ResourceTable table, std::string_view type, int id);

} // namespace vemlo
