// Reading a file the user named without trusting its size: a device that
// never ends or a huge file costs no more than the limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vemlo {

// Reads at most limit bytes; a read error (a directory, say) fails like a
// missing file. A file with more to give than the limit (a device that never
// ends, a huge image) stops there, so the caller sees it is too long.
bool ReadFileUpTo(const std::string& path, size_t limit, std::vector<uint8_t>& bytes);

} // namespace vemlo
