// Guest memory as host code reaches it below the write hooks: the bounds of
// the block, byte and word access by linear address, and the one rule that
// keeps the wrap area equal to the first 64 KB.
//
// The block is 1 MB plus 64 KB, so that every real-mode address (at most
// 10FFEFh) is a plain offset into it. An address past 1 MB names the same
// byte as the one 1 MB lower, and the block shows that by keeping its last
// 64 KB a copy of its first: whatever stores into one copy stores into the
// other too. The CPU's write path does so for guest stores; host code that
// stores directly uses the calls here.
#pragma once

#include <cstdint>
#include <cstring>

namespace vemlo {

inline constexpr uint32_t ONE_MB = 0x100000;
inline constexpr uint32_t WRAP_AREA_SIZE = 0x10000; // above 1 MB, mirroring the first 64 KB
inline constexpr uint32_t GUEST_MEMORY_SIZE = ONE_MB + WRAP_AREA_SIZE;

// Any linear address, brought into the block.
inline uint32_t WrapIntoBlock(uint32_t linear) {
    return linear < GUEST_MEMORY_SIZE ? linear : linear & (ONE_MB - 1);
}

// Stores a byte at linear (inside the block) and at its copy across the wrap.
inline void StoreMirrored(uint8_t* memory, uint32_t linear, uint8_t value) {
    memory[linear] = value;
    if (linear < WRAP_AREA_SIZE)
        memory[linear + ONE_MB] = value;
    else if (linear >= ONE_MB)
        memory[linear - ONE_MB] = value;
}

// After a direct store into [lowest, highest]: the part below 64 KB copied up
// into the wrap area.
inline void MirrorUp(uint8_t* memory, uint32_t lowest, uint32_t highest) {
    if (lowest >= WRAP_AREA_SIZE) return;
    const uint32_t end = highest < WRAP_AREA_SIZE ? highest : WRAP_AREA_SIZE - 1;
    std::memcpy(memory + ONE_MB + lowest, memory + lowest, end - lowest + 1);
}

// After a direct store into [lowest, highest]: the part in the wrap area
// copied down to the first 64 KB.
inline void MirrorDown(uint8_t* memory, uint32_t lowest, uint32_t highest) {
    if (highest < ONE_MB) return;
    if (highest >= GUEST_MEMORY_SIZE) highest = GUEST_MEMORY_SIZE - 1;
    const uint32_t from = lowest > ONE_MB ? lowest : ONE_MB;
    if (from > highest) return;
    std::memcpy(memory + from - ONE_MB, memory + from, highest - from + 1);
}

inline uint8_t PeekByte(const uint8_t* memory, uint32_t linear) {
    return memory[WrapIntoBlock(linear)];
}
inline uint16_t PeekWord(const uint8_t* memory, uint32_t linear) {
    return uint16_t(PeekByte(memory, linear) | PeekByte(memory, linear + 1) << 8);
}
inline void PokeByte(uint8_t* memory, uint32_t linear, uint8_t value) {
    StoreMirrored(memory, WrapIntoBlock(linear), value);
}
inline void PokeWord(uint8_t* memory, uint32_t linear, uint16_t value) {
    PokeByte(memory, linear, uint8_t(value));
    PokeByte(memory, linear + 1, uint8_t(value >> 8));
}

} // namespace vemlo
