// The redirector's window on guest memory. Every address comes from the guest
// (far pointers in DOS structures, registers), so every access is bounded by
// the guest block: reads past its end give 0, stores past it are dropped and
// strings that would run past it are refused. Stores take the CPU's write
// path, so the wrap area and the devices behind high addresses stay right.
#pragma once

#include "cpu/CpuState.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vemlo {

class GuestView {
  public:
    explicit GuestView(CpuState& cpu) : cpu_(cpu) {}

    static bool Contains(uint32_t linear, uint32_t length) {
        return linear <= GUEST_MEMORY_SIZE && length <= GUEST_MEMORY_SIZE - linear;
    }

    uint8_t Byte(uint32_t linear) const;
    uint16_t Word(uint32_t linear) const;
    uint32_t Dword(uint32_t linear) const;
    // The linear address that the far pointer stored at linear points to.
    uint32_t FarPointer(uint32_t linear) const;

    void SetByte(uint32_t linear, uint8_t value);
    void SetWord(uint32_t linear, uint16_t value);
    void SetDword(uint32_t linear, uint32_t value);

    // False (and nothing copied) when the range leaves guest memory.
    bool Read(uint32_t linear, std::span<uint8_t> out) const;
    bool Write(uint32_t linear, std::span<const uint8_t> bytes);

    // The ASCIIZ string at linear, at most maxLength characters before its
    // terminator; nullopt when there is no terminator within that.
    std::optional<std::string> String(uint32_t linear, size_t maxLength) const;
    // The text and, with terminate, a zero byte after it.
    bool SetString(uint32_t linear, std::string_view text, bool terminate = true);

    CpuState& Cpu() const { return cpu_; }

  private:
    CpuState& cpu_;
};

} // namespace vemlo
