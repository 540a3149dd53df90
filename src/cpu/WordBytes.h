// The two bytes of a 16-bit register that a device reaches a byte at a time
// (a divisor latch, a count, a CRTC address pair).
#pragma once

#include <cstdint>

namespace vemlo {

inline uint8_t LowByte(uint16_t word) {
    return uint8_t(word);
}
inline uint8_t HighByte(uint16_t word) {
    return uint8_t(word >> 8);
}
inline void SetLowByte(uint16_t& word, uint8_t value) {
    word = uint16_t((word & 0xFF00) | value);
}
inline void SetHighByte(uint16_t& word, uint8_t value) {
    word = uint16_t((word & 0x00FF) | value << 8);
}

} // namespace vemlo
