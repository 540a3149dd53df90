#include "Block.h"

#include <cstring>

namespace vemlo {

namespace {

template <class Change> void ForEachPage(const TranslatedBlock& block, const Change& change) {
    for (uint32_t page = block.FoldedLinear >> CODE_PAGE_BITS;
         page <= (block.FoldedLinear + block.CodeSize) >> CODE_PAGE_BITS && page < CODE_PAGES;
         ++page)
        change(page);
}

} // namespace

void MarkPages(const TranslatedBlock& block, CodeMarks& marks) {
    ForEachPage(block, [&](uint32_t page) {
        if (marks.Pages[page] != CodeMarks::MOST) ++marks.Pages[page];
    });
}

void UnmarkPages(const TranslatedBlock& block, CodeMarks& marks) {
    ForEachPage(block, [&](uint32_t page) {
        if (marks.Pages[page] != CodeMarks::MOST) --marks.Pages[page];
    });
}

bool CodeUnchanged(const CpuState& cpu, const TranslatedBlock& block) {
    const uint8_t* guest = cpu.GuestMemoryBase + block.Linear;
    const uint8_t* kept = block.Code.data();
    const uint32_t size = block.CodeSize;
    uint64_t a, b;
    if (size < 8) {
        std::memcpy(&a, guest, 8);
        std::memcpy(&b, kept, 8);
        return ((a ^ b) & ((uint64_t(1) << (size * 8)) - 1)) == 0;
    }
    uint64_t differ = 0;
    for (uint32_t i = 0; i + 8 < size; i += 8) {
        std::memcpy(&a, guest + i, 8);
        std::memcpy(&b, kept + i, 8);
        differ |= a ^ b;
    }
    std::memcpy(&a, guest + size - 8, 8);
    std::memcpy(&b, kept + size - 8, 8);
    return (differ | (a ^ b)) == 0;
}

} // namespace vemlo
