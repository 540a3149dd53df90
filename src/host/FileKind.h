// What a host path names, as the host's file status tells it (links
// followed): nothing that can be looked at, a plain file, a character device
// (a serial port, a terminal) or anything else.
#pragma once

#include <string>

namespace vemlo {

enum class FileKind { MISSING, REGULAR, CHARACTER_DEVICE, OTHER };

FileKind KindOf(const std::string& path);

} // namespace vemlo
