// Requests that other threads and devices leave for the run loop. The loop
// looks at the word after every instruction, so a set bit makes it serve the
// requests at once instead of at its next 16-instruction check.
#pragma once

#include <cstdint>

namespace vemlo {

inline constexpr uint16_t PENDING_REFRESH = 0x0001;
inline constexpr uint16_t PENDING_REPROTECT_WRAP = 0x0002;
inline constexpr uint16_t PENDING_SLEEP = 0x0004;
inline constexpr uint16_t PENDING_DEFERRED_IRQ = 0x0008;
inline constexpr uint16_t PENDING_SERIAL_POLL = 0x0010;
inline constexpr uint16_t PENDING_CLOSE = 0x0020;
inline constexpr uint16_t PENDING_SUSPEND_WAIT = 0x0040;
inline constexpr uint16_t PENDING_RESTART = 0x0080;
inline constexpr uint16_t PENDING_ZOOM = 0x0100;
inline constexpr uint16_t PENDING_CALL = 0x0200; // Machine::CallBetweenInstructions

} // namespace vemlo
