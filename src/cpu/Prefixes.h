// Prefixes run the instruction they prefix themselves, by recursion; plus the
// trap opcode into the native BIOS, undefined opcodes and coprocessor escapes.
#pragma once

#include "cpu/Decode.h"
#include "cpu/LazyFlags.h"
#include "cpu/StringInstructions.h"

namespace vemlo {

// A guest can present any number of prefixes; past this depth a prefix ends
// like a one-byte instruction and the run loop's next step goes on from there,
// so the host stack stays bounded.
inline constexpr uint32_t MAX_PREFIX_NESTING = 64;

// A prefix counts its instruction once more. Inside a chain that count is
// taken from the chain's remaining length, so a chain ends where the run
// loop's checks would fall when stepping one instruction at a time.
inline void CountPrefixedInstruction(CpuState& cpu) {
    if (cpu.ChainRemaining > 1)
        --cpu.ChainRemaining;
    else
        ++cpu.InstructionCount;
}

template <SegmentIndex Seg> inline void ApplyOverride(CpuState& cpu) {
    if constexpr (Seg == SEG_ES) cpu.DataBase = cpu.StackDataBase = cpu.ExtraBase;
    if constexpr (Seg == SEG_CS) cpu.DataBase = cpu.StackDataBase = cpu.CodeBase;
    if constexpr (Seg == SEG_SS) cpu.DataBase = cpu.StackDataBase;
    if constexpr (Seg == SEG_DS) cpu.StackDataBase = cpu.DataBase;
}

template <SegmentIndex Seg> void SegmentOverride(CpuState& cpu) {
    if (cpu.PrefixDepth >= MAX_PREFIX_NESTING) return;
    ++cpu.PrefixDepth;
    ApplyOverride<Seg>(cpu);
    Step(cpu);
    CountPrefixedInstruction(cpu);
    RestoreDataBases(cpu);
    --cpu.PrefixDepth;
}

template <uint32_t Mode> void RepeatPrefix(CpuState& cpu) {
    if (cpu.PrefixDepth >= MAX_PREFIX_NESTING) return;
    ++cpu.PrefixDepth;
    const uint8_t next = Fetch8(cpu);
    RepeatTable[next](cpu, Mode);
    --cpu.PrefixDepth;
}

// RepeatTable entries for a segment prefix inside a repeat prefix.
template <SegmentIndex Seg> void RepeatOverride(CpuState& cpu, uint32_t mode) {
    if (cpu.PrefixDepth >= MAX_PREFIX_NESTING) return;
    ++cpu.PrefixDepth;
    ApplyOverride<Seg>(cpu);
    const uint8_t next = Fetch8(cpu);
    RepeatTable[next](cpu, mode);
    RestoreDataBases(cpu);
    --cpu.PrefixDepth;
}

// Any other byte after F2/F3: the prefix is ignored.
inline void RepeatIgnored(CpuState& cpu, uint32_t) {
    --cpu.IP;
    Step(cpu);
    CountPrefixedInstruction(cpu);
}

// 0F, 63-67, D6
inline void UndefinedOpcode(CpuState& cpu) {
    RaiseInvalidOpcode(cpu);
}

// D8-DF: the operand (with its displacement) is consumed, then interrupt 7.
inline void CoprocessorEscape(CpuState& cpu) {
    const uint8_t m = Fetch8(cpu);
    ByteOperandResolvers[m](cpu);
    EnterInterrupt(cpu, COPROCESSOR_VECTOR);
}

// F1 91 14 nn calls native service nn; any other sequence is undefined.
inline void BiosTrapOpcode(CpuState& cpu) {
    const uint16_t after = cpu.IP;
    if (Fetch8(cpu) != 0x91 || Fetch8(cpu) != 0x14) {
        cpu.IP = after;
        RaiseInvalidOpcode(cpu);
        return;
    }
    const uint8_t service = Fetch8(cpu);
    EvaluateFlags(cpu);
    if (cpu.Services) {
        const BiosService& s = (*cpu.Services)[service];
        EndQuietRun(cpu);
        if (s.Run) s.Run(s.Context, cpu);
    }
}

} // namespace vemlo
