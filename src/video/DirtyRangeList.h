// Which bytes of the 16 KB video window changed since the last flush.
#pragma once

#include <array>
#include <cstdint>

namespace vemlo {

struct DirtyRange {
    uint16_t Offset = 0;
    uint16_t Length = 0;
};

struct DirtyRangeList {
    static constexpr int CAPACITY = 128;
    std::array<DirtyRange, CAPACITY> Entries{};
    int Last = 0; // index of the last entry in use; entry 0 of length 0 = empty
    uint16_t MergeSlack = 2;

    bool Empty() const { return Last == 0 && Entries[0].Length == 0; }
    void Clear() {
        Last = 0;
        Entries[0] = {};
    }
};

} // namespace vemlo
