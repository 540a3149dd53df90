// The hot memory paths of the core: instruction fetch, operand reads, the
// write path and the stack. Everything here is inline so that handlers reach
// guest memory with plain loads and stores; the rare cases (the boundary, the
// hooks, the mirror of the first 64 KB) leave through one out-of-line call.
#pragma once

#include "cpu/CpuState.h"

#include <bit>
#include <cstring>

namespace vemlo {

static_assert(std::endian::native == std::endian::little,
              "registers and guest words are stored little-endian");

// A register inside CpuState or a guest memory location (segment base plus a
// 16-bit offset). For a register Base points at it and Offset is 0.
struct OperandRef {
    uint8_t* Base;
    uint32_t Offset;
    uint8_t* Host() const { return Base + Offset; }
};

inline uint16_t LoadWord(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void StoreWord(uint8_t* p, uint16_t v) {
    std::memcpy(p, &v, 2);
}

inline uint8_t* SegmentBase(const CpuState& cpu, uint16_t value) {
    return cpu.GuestMemoryBase + (uint32_t(value) << 4);
}

// Offset of a host pointer inside the guest block; huge for a register.
inline uintptr_t LinearOf(const CpuState& cpu, const uint8_t* host) {
    return reinterpret_cast<uintptr_t>(host) - reinterpret_cast<uintptr_t>(cpu.GuestMemoryBase);
}

inline uint8_t Fetch8(CpuState& cpu) {
    const uint8_t v = cpu.CodeBase[cpu.IP];
    ++cpu.IP;
    return v;
}
inline uint16_t Fetch16(CpuState& cpu) {
    const uint16_t v = LoadWord(cpu.CodeBase + cpu.IP);
    cpu.IP += 2;
    return v;
}

inline uint8_t Read8(const OperandRef& ref) {
    return *ref.Host();
}
inline uint16_t Read16(const OperandRef& ref) {
    return LoadWord(ref.Host());
}

// The out-of-line halves of the write path: registers, the mirrored first
// 64 KB and everything at or above WriteBoundary.
void WriteSlow8(CpuState& cpu, uint8_t* host, uint8_t value);
void WriteSlow16(CpuState& cpu, uint8_t* host, uint16_t value);

// Direct stores cover [64 KB, WriteBoundary): one compare decides.
inline void Write8(CpuState& cpu, uint8_t* host, uint8_t value) {
    if (LinearOf(cpu, host) - WRAP_AREA_SIZE < uintptr_t(cpu.WriteBoundary - WRAP_AREA_SIZE))
        [[likely]]
        *host = value;
    else
        WriteSlow8(cpu, host, value);
}
inline void Write16(CpuState& cpu, uint8_t* host, uint16_t value) {
    if (LinearOf(cpu, host) - WRAP_AREA_SIZE < uintptr_t(cpu.WriteBoundary - WRAP_AREA_SIZE))
        [[likely]]
        StoreWord(host, value);
    else
        WriteSlow16(cpu, host, value);
}
inline void Write8(CpuState& cpu, const OperandRef& ref, uint8_t v) {
    Write8(cpu, ref.Host(), v);
}
inline void Write16(CpuState& cpu, const OperandRef& ref, uint16_t v) {
    Write16(cpu, ref.Host(), v);
}

// Stack words are stored directly; only the mirror of the first 64 KB (and
// of the wrap area back down) needs a second store.
void MirrorStackWord(CpuState& cpu, uint32_t linear);

inline void PushWord(CpuState& cpu, uint16_t value) {
    cpu.SP -= 2;
    uint8_t* host = cpu.StackBase + cpu.SP;
    StoreWord(host, value);
    if (LinearOf(cpu, host) - WRAP_AREA_SIZE >= ONE_MB - WRAP_AREA_SIZE - 1) [[unlikely]]
        MirrorStackWord(cpu, uint32_t(LinearOf(cpu, host)));
}
inline uint16_t PopWord(CpuState& cpu) {
    const uint16_t v = LoadWord(cpu.StackBase + cpu.SP);
    cpu.SP += 2;
    return v;
}

// Restores both override-able bases from DS and SS after a prefixed instruction.
inline void RestoreDataBases(CpuState& cpu) {
    cpu.DataBase = SegmentBase(cpu, cpu.SegmentRegisters[SEG_DS]);
    cpu.StackDataBase = SegmentBase(cpu, cpu.SegmentRegisters[SEG_SS]);
}

} // namespace vemlo
