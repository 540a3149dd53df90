/*
 * Searches the table in order; the first match is returned as a pointer into the table's own
 * storage, not a copy.
 */
#include "installer/core/ModuleResources.h"

#include <algorithm>

namespace vemlo {

const ModuleResource* FindModuleResource(ResourceTable table, std::string_view type, int id) {
    const auto found = std::ranges::find_if(table, [&](const ModuleResource& resource) {
        return resource.type == type && resource.id == id;
    });
    return found == table.end() ? nullptr : &*found;
}

} // namespace vemlo
