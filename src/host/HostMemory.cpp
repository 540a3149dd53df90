#include "host/HostMemory.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace vemlo {

uint8_t* ReserveHostBlock(size_t bytes) {
    // Anonymous memory reads zero and is committed page by page as it is touched.
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return block == MAP_FAILED ? nullptr : static_cast<uint8_t*>(block);
}

void ZeroHostBlock(uint8_t* block, size_t bytes) {
    // Dropping the pages gives them back to the host; they read zero afterwards.
    if (block && madvise(block, bytes, MADV_DONTNEED) != 0) std::memset(block, 0, bytes);
}

void ReleaseHostBlock(uint8_t* block, size_t bytes) {
    if (block) munmap(block, bytes);
}

uint64_t HostAvailableMemory() {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return 0;
    return uint64_t(pages) * uint64_t(size);
}

} // namespace vemlo
