# Writes OUTPUT, a source that gives its module the resource table holding
# the base load script INPUT ("LOAD_FILE" 101) byte for byte, with the
# terminating zero the core reads up to.
file(READ "${INPUT}" bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}; do not edit.
#include \"installer/core/ModuleResources.h\"

#include <array>

namespace vemlo {

namespace {

constexpr char LOAD_FILE_TEXT[] = {${bytes}'\\0'};

constexpr std::array<ModuleResource, 1> RESOURCES{{
    {LOAD_FILE_TYPE, LOAD_FILE_ID, std::string_view(LOAD_FILE_TEXT, sizeof LOAD_FILE_TEXT)},
}};

}  // namespace

ResourceTable ThisModuleResources() { return RESOURCES; }

}  // namespace vemlo
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
