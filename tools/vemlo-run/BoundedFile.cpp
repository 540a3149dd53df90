/*
 * Collects a file in chunks until it ends or the vector reaches the limit.
 */
#include "vemlo-run/BoundedFile.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace vemlo {

bool ReadFileUpTo(const std::string& path, size_t limit, std::vector<uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    std::array<char, 4096> chunk;
    while (file && bytes.size() < limit) {
        file.read(chunk.data(), std::streamsize(std::min(chunk.size(), limit - bytes.size())));
        // The last read usually falls short and sets the fail state, yet gcount still counts its
        // bytes.
        bytes.insert(bytes.end(), chunk.data(), chunk.data() + file.gcount());
    }
    return (file.eof() || bytes.size() == limit) && !file.bad();
}

} // namespace vemlo
