/*
 * Classifies a path by the status stat gives; any failure, such as a refused directory, counts as
 * MISSING.
 */
#include "host/FileKind.h"

#include <sys/stat.h>

namespace vemlo {

FileKind KindOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return FileKind::MISSING;
    if (S_ISREG(info.st_mode)) return FileKind::REGULAR;
    if (S_ISCHR(info.st_mode)) return FileKind::CHARACTER_DEVICE;
    return FileKind::OTHER;
}

} // namespace vemlo
