// Operand decoding by tables indexed by the whole ModR/M byte: one resolver per
// addressing form, and the register operands found in tables of the same byte.
#pragma once

#include "cpu/CpuMemory.h"

#include <array>
#include <optional>

namespace vemlo {

using OperandResolver = OperandRef (*)(CpuState&);

// Fetch the displacement the form needs and return the r/m operand.
extern const std::array<OperandResolver, 256> ByteOperandResolvers;
extern const std::array<OperandResolver, 256> WordOperandResolvers;

// The memory forms (mod 0-2) resolved and read or stored in one step: one
// call per operand instead of a helper calling a resolver. The write path is
// the usual one (Write8/Write16).
using ByteReader = uint8_t (*)(CpuState&);
using WordReader = uint16_t (*)(CpuState&);
using ByteWriter = void (*)(CpuState&, uint8_t);
using WordWriter = void (*)(CpuState&, uint16_t);
extern const std::array<ByteReader, 192> MemoryByteReaders;
extern const std::array<WordReader, 192> MemoryWordReaders;
extern const std::array<ByteWriter, 192> MemoryByteWriters;
extern const std::array<WordWriter, 192> MemoryWordWriters;

// Register named by the reg field: a byte offset into Words (bytes) or a word index.
inline constexpr std::array<uint8_t, 256> ByteRegisterByModRm = [] {
    std::array<uint8_t, 256> t{};
    for (int m = 0; m < 256; ++m)
        t[m] = ByteRegisterOffset[(m >> 3) & 7];
    return t;
}();
inline constexpr std::array<uint8_t, 256> WordRegisterByModRm = [] {
    std::array<uint8_t, 256> t{};
    for (int m = 0; m < 256; ++m)
        t[m] = (m >> 3) & 7;
    return t;
}();

// The base a memory form uses without an override (LEA subtracts it).
using BaseField = uint8_t* CpuState::*;
inline constexpr std::array<BaseField, 256> DefaultSegmentBaseByModRm = [] {
    std::array<BaseField, 256> t{};
    for (int m = 0; m < 256; ++m) {
        const int rm = m & 7, mod = m >> 6;
        const bool stack = rm == 2 || rm == 3 || (rm == 6 && mod != 0);
        t[m] = stack ? &CpuState::StackDataBase : &CpuState::DataBase;
    }
    return t;
}();

inline uint8_t& ByteRegister(CpuState& cpu, uint8_t offset) {
    return reinterpret_cast<uint8_t*>(cpu.Words)[offset];
}
inline uint8_t& RegByte(CpuState& cpu, uint8_t modrm) {
    return ByteRegister(cpu, ByteRegisterByModRm[modrm]);
}
inline uint16_t& RegWord(CpuState& cpu, uint8_t modrm) {
    return cpu.Words[WordRegisterByModRm[modrm]];
}
inline bool IsRegisterForm(uint8_t modrm) {
    return modrm >= 0xC0;
}
// The r/m operand as a register, for mod 3.
inline uint8_t& RmByteRegister(CpuState& cpu, uint8_t modrm) {
    return ByteRegister(cpu, ByteRegisterOffset[modrm & 7]);
}
inline uint16_t& RmWordRegister(CpuState& cpu, uint8_t modrm) {
    return cpu.Words[modrm & 7];
}

// Memory forms only (mod 0-2); both tables hold the same operation there.
inline OperandRef ResolveMemory(CpuState& cpu, uint8_t modrm) {
    return WordOperandResolvers[modrm](cpu);
}

// The second word of a far pointer or a bound pair; its offset wraps in the segment.
inline uint16_t SecondWord(const OperandRef& ref) {
    return LoadWord(ref.Base + uint16_t(ref.Offset + 2));
}

// The memory operand of an instruction that reads a pair of words (LES, LDS,
// BOUND). A register has no second word: the instruction is undefined there,
// so it raises invalid opcode with IP back at the opcode and gives nullopt.
inline std::optional<OperandRef> WordPairOperand(CpuState& cpu, uint8_t modrm) {
    if (IsRegisterForm(modrm)) {
        cpu.IP -= 2;
        EnterInterrupt(cpu, INVALID_OPCODE_VECTOR);
        return std::nullopt;
    }
    return ResolveMemory(cpu, modrm);
}

// The memory halves of the r/m helpers below stay out of line, so that the
// register forms compile to short handlers without register saves.
template <class F> [[gnu::noinline]] void ModifyMemoryByte(CpuState& cpu, uint8_t modrm, F f) {
    const OperandRef ref = ResolveMemory(cpu, modrm);
    Write8(cpu, ref, uint8_t(f(Read8(ref))));
}
template <class F> [[gnu::noinline]] void ModifyMemoryWord(CpuState& cpu, uint8_t modrm, F f) {
    const OperandRef ref = ResolveMemory(cpu, modrm);
    Write16(cpu, ref, uint16_t(f(Read16(ref))));
}
inline uint8_t ReadMemoryByte(CpuState& cpu, uint8_t modrm) {
    return MemoryByteReaders[modrm](cpu);
}
inline uint16_t ReadMemoryWord(CpuState& cpu, uint8_t modrm) {
    return MemoryWordReaders[modrm](cpu);
}
inline void WriteMemoryByte(CpuState& cpu, uint8_t modrm, uint8_t v) {
    MemoryByteWriters[modrm](cpu, v);
}
inline void WriteMemoryWord(CpuState& cpu, uint8_t modrm, uint16_t v) {
    MemoryWordWriters[modrm](cpu, v);
}

// Read-modify-write of the r/m operand: the register form stays inline, the
// memory form goes through its resolver and the write path.
template <class F> inline void ModifyRmByte(CpuState& cpu, uint8_t modrm, F f) {
    if (IsRegisterForm(modrm)) {
        uint8_t& r = RmByteRegister(cpu, modrm);
        r = uint8_t(f(r));
    } else {
        ModifyMemoryByte(cpu, modrm, f);
    }
}
template <class F> inline void ModifyRmWord(CpuState& cpu, uint8_t modrm, F f) {
    if (IsRegisterForm(modrm)) {
        uint16_t& r = RmWordRegister(cpu, modrm);
        r = uint16_t(f(r));
    } else {
        ModifyMemoryWord(cpu, modrm, f);
    }
}
inline uint8_t ReadRmByte(CpuState& cpu, uint8_t modrm) {
    return IsRegisterForm(modrm) ? RmByteRegister(cpu, modrm) : ReadMemoryByte(cpu, modrm);
}
inline uint16_t ReadRmWord(CpuState& cpu, uint8_t modrm) {
    return IsRegisterForm(modrm) ? RmWordRegister(cpu, modrm) : ReadMemoryWord(cpu, modrm);
}
inline void WriteRmByte(CpuState& cpu, uint8_t modrm, uint8_t v) {
    if (IsRegisterForm(modrm))
        RmByteRegister(cpu, modrm) = v;
    else
        WriteMemoryByte(cpu, modrm, v);
}
inline void WriteRmWord(CpuState& cpu, uint8_t modrm, uint16_t v) {
    if (IsRegisterForm(modrm))
        RmWordRegister(cpu, modrm) = v;
    else
        WriteMemoryWord(cpu, modrm, v);
}

} // namespace vemlo
