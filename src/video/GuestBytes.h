// Byte and word access to guest memory for the native video services. Every
// address is wrapped into the guest block, and stores below 64 KB keep the
// wrap area above 1 MB equal to them (and the other way round).
#pragma once

#include "../cpu/CpuState.h"

#include <cstdint>

namespace vemlo {

inline uint32_t WrapLinear(uint32_t linear) {
    return linear % GUEST_MEMORY_SIZE;
}

inline uint8_t PeekByte(const uint8_t* memory, uint32_t linear) {
    return memory[WrapLinear(linear)];
}
inline uint16_t PeekWord(const uint8_t* memory, uint32_t linear) {
    return uint16_t(PeekByte(memory, linear) | PeekByte(memory, linear + 1) << 8);
}
inline void PokeByte(uint8_t* memory, uint32_t linear, uint8_t value) {
    linear = WrapLinear(linear);
    memory[linear] = value;
    if (linear < 0x10000)
        memory[linear + 0x100000] = value;
    else if (linear >= 0x100000)
        memory[linear - 0x100000] = value;
}
inline void PokeWord(uint8_t* memory, uint32_t linear, uint16_t value) {
    PokeByte(memory, linear, uint8_t(value));
    PokeByte(memory, linear + 1, uint8_t(value >> 8));
}

// BIOS data area fields kept by the video BIOS.
inline constexpr uint32_t BDA = 0x400;
inline constexpr uint32_t BDA_EQUIPMENT = BDA + 0x10;
inline constexpr uint32_t BDA_VIDEO_MODE = BDA + 0x49;
inline constexpr uint32_t BDA_COLUMNS = BDA + 0x4A;
inline constexpr uint32_t BDA_PAGE_SIZE = BDA + 0x4C;
inline constexpr uint32_t BDA_PAGE_OFFSET = BDA + 0x4E;
inline constexpr uint32_t BDA_CURSOR_POS = BDA + 0x50; // 8 pages: column, row
inline constexpr uint32_t BDA_CURSOR_END = BDA + 0x60;
inline constexpr uint32_t BDA_CURSOR_START = BDA + 0x61;
inline constexpr uint32_t BDA_ACTIVE_PAGE = BDA + 0x62;
inline constexpr uint32_t BDA_CRTC_BASE = BDA + 0x63;
inline constexpr uint32_t BDA_MODE_CONTROL = BDA + 0x65;
inline constexpr uint32_t BDA_COLOUR_SELECT = BDA + 0x66;
inline constexpr uint32_t BDA_ROWS_MINUS_ONE = BDA + 0x84;
inline constexpr uint32_t BDA_CHAR_HEIGHT = BDA + 0x85;

} // namespace vemlo
