// The operand resolvers: one per addressing form, selected by the whole
// ModR/M byte. Offsets are summed in 16 bits; disp8 is sign-extended.
#include "cpu/Decode.h"

#include <utility>

namespace vemlo {

namespace {

// Base register sum of each rm value (mod 0-2); rm 6 with mod 0 is disp16 alone.
template <int Rm> uint16_t BaseOffset(const CpuState& cpu) {
    if constexpr (Rm == 0) return uint16_t(cpu.BX + cpu.SI);
    if constexpr (Rm == 1) return uint16_t(cpu.BX + cpu.DI);
    if constexpr (Rm == 2) return uint16_t(cpu.BP + cpu.SI);
    if constexpr (Rm == 3) return uint16_t(cpu.BP + cpu.DI);
    if constexpr (Rm == 4) return cpu.SI;
    if constexpr (Rm == 5) return cpu.DI;
    if constexpr (Rm == 6) return cpu.BP;
    if constexpr (Rm == 7) return cpu.BX;
}

// Mod and Rm are template arguments, so each instance holds just one form's work. The stack test
// must agree with the one in DefaultSegmentBaseByModRm, because LEA subtracts the base found
// there. The 16-bit sum wraps within the segment: BP = 0002h with disp8 FCh (-4) gives offset
// FFFEh.
template <int Mod, int Rm> OperandRef ResolveMemoryForm(CpuState& cpu) {
    constexpr bool stack = Rm == 2 || Rm == 3 || (Rm == 6 && Mod != 0);
    uint8_t* base = stack ? cpu.StackDataBase : cpu.DataBase;
    uint16_t offset;
    // This case must come before the general mod 0 case, which would add BP and leave the two
    // displacement bytes unfetched, to be run as the next instruction.
    if constexpr (Mod == 0 && Rm == 6)
        offset = Fetch16(cpu);
    else if constexpr (Mod == 0)
        offset = BaseOffset<Rm>(cpu);
    else if constexpr (Mod == 1)
        offset = uint16_t(BaseOffset<Rm>(cpu) + int8_t(Fetch8(cpu)));
    else
        offset = uint16_t(BaseOffset<Rm>(cpu) + Fetch16(cpu));
    return {base, offset};
}

// The base points into Words instead of guest memory, with offset 0, so a register can be used
// through the same OperandRef. Rm 4 (AH) is byte 1, the high half of AX on a little-endian host.
template <int Rm> OperandRef ResolveByteRegister(CpuState& cpu) {
    return {reinterpret_cast<uint8_t*>(cpu.Words) + ByteRegisterOffset[Rm], 0};
}

template <int Rm> OperandRef ResolveWordRegister(CpuState& cpu) {
    return {reinterpret_cast<uint8_t*>(&cpu.Words[Rm]), 0};
}

// The reg bits of M are ignored, so 00h and 38h both give the [BX+SI] resolver. Word matters for
// mod 3 alone.
template <bool Word, size_t M> constexpr OperandResolver ResolverFor() {
    constexpr int mod = int(M >> 6), rm = int(M & 7);
    if constexpr (mod == 3)
        return Word ? &ResolveWordRegister<rm> : &ResolveByteRegister<rm>;
    else
        return &ResolveMemoryForm<mod, rm>;
}

template <size_t M> uint8_t ReadByteForm(CpuState& cpu) {
    return Read8(ResolveMemoryForm<int(M >> 6), int(M & 7)>(cpu));
}
template <size_t M> uint16_t ReadWordForm(CpuState& cpu) {
    return Read16(ResolveMemoryForm<int(M >> 6), int(M & 7)>(cpu));
}
// The displacement is fetched inside this call, when v is already known. An instruction whose
// immediate follows the displacement (C6, C7) must therefore resolve its operand first and store
// separately.
template <size_t M> void WriteByteForm(CpuState& cpu, uint8_t v) {
    Write8(cpu, ResolveMemoryForm<int(M >> 6), int(M & 7)>(cpu), v);
}
template <size_t M> void WriteWordForm(CpuState& cpu, uint16_t v) {
    Write16(cpu, ResolveMemoryForm<int(M >> 6), int(M & 7)>(cpu), v);
}

// 192 is C0h, the first register form, so M covers just mod 0 to 2. An index from C0h up would run
// past the table; the r/m helpers test IsRegisterForm before they use it.
template <class Entry, template <size_t> class Form, size_t... M>
constexpr std::array<Entry, 192> MakeMemoryForms(std::index_sequence<M...>) {
    return {Form<M>::Run...};
}
// These structs exist because a function template cannot be passed as a template template
// argument, while a class template with a constant pointer inside can.
template <size_t M> struct ByteReadForm { static constexpr ByteReader Run = &ReadByteForm<M>; };
template <size_t M> struct WordReadForm { static constexpr WordReader Run = &ReadWordForm<M>; };
template <size_t M> struct ByteWriteForm { static constexpr ByteWriter Run = &WriteByteForm<M>; };
template <size_t M> struct WordWriteForm { static constexpr WordWriter Run = &WriteWordForm<M>; };

template <bool Word, size_t... M>
constexpr std::array<OperandResolver, 256> MakeResolvers(std::index_sequence<M...>) {
    return {ResolverFor<Word, M>()...};
}

} // namespace

// constinit makes the compiler reject a table that would need start-up code, so static
// initialisers elsewhere can already use it. The extern declarations in the header give these
// const arrays external linkage.
constinit const std::array<OperandResolver, 256> ByteOperandResolvers =
    MakeResolvers<false>(std::make_index_sequence<256>{});
constinit const std::array<OperandResolver, 256> WordOperandResolvers =
    MakeResolvers<true>(std::make_index_sequence<256>{});

// Indexed by the whole byte without masking out reg: 9Fh is mod 2, rm 7, and reads at BX + disp16
// from DataBase.
constinit const std::array<ByteReader, 192> MemoryByteReaders =
    MakeMemoryForms<ByteReader, ByteReadForm>(std::make_index_sequence<192>{});
constinit const std::array<WordReader, 192> MemoryWordReaders =
    MakeMemoryForms<WordReader, WordReadForm>(std::make_index_sequence<192>{});
constinit const std::array<ByteWriter, 192> MemoryByteWriters =
    MakeMemoryForms<ByteWriter, ByteWriteForm>(std::make_index_sequence<192>{});
constinit const std::array<WordWriter, 192> MemoryWordWriters =
    MakeMemoryForms<WordWriter, WordWriteForm>(std::make_index_sequence<192>{});

} // namespace vemlo
