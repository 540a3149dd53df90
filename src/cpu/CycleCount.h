// The clocks an instruction takes on the processor of a CpuTiming (see
// CycleTables.h), counted in two parts: what its bytes give (ReadClocks,
// before it runs) and what running it decided (CountClocks: a jump taken or
// not, the repetitions of a string instruction, a shift's count in CL, how
// far IP moved). The interpreter counts one instruction at a time
// (TimedStep); the translation tier reads the bytes once, as it translates a
// block, and counts the rest at the block's end.
#pragma once

#include "cpu/CpuState.h"
#include "cpu/CycleTables.h"

namespace vemlo {

// What an instruction's bytes say of its clocks.
struct StaticClocks {
    uint16_t Clocks = 0; // its prefixes and its row's form, with address and bus clocks
    OpcodeKind Kind = OpcodeKind::SEQ;
    uint8_t Reg = 0;       // the row's register form, which a jump taken or a REP replaces
    uint8_t Taken = 0;     // a jump that jumps
    uint8_t PerUnit = 0;   // each repetition or bit shifted
    uint8_t FallOn = 0;    // JCC: how far IP moves when it does not jump
    uint8_t Count = 0;     // C0, C1: the immediate count
    bool Repeated = false; // a REP prefix
    bool ByCl = false;     // D2, D3: the count is CL
    // Its clocks depend on the state it starts from, not only on where it ends.
    bool DependsOnData() const {
        return (Kind == OpcodeKind::STR && Repeated) || (Kind == OpcodeKind::BYCL && ByCl);
    }
};

// The state a data-dependent count reads, taken before the instruction runs.
struct ClockInputs {
    uint16_t Cx = 0;
    uint8_t Cl = 0;
    uint64_t Repetitions = 0;
    static ClockInputs Of(CpuState& cpu) { return {cpu.CX, cpu.CL(), cpu.Repetitions}; }
};

// How the instruction ended.
struct ClockOutcome {
    bool SameSegment = true;
    uint16_t Moved = 0;       // how far IP moved
    uint64_t Repetitions = 0; // CpuState::Repetitions after it
};

// The instruction at code[ip] (code a segment's base: IP wraps within it).
StaticClocks ReadClocks(const uint8_t* code, uint16_t ip, const CpuTiming& timing);
uint32_t CountClocks(const StaticClocks& bytes, const CpuTiming& timing, const ClockInputs& before,
                     const ClockOutcome& outcome);

// Steps one instruction and returns its clocks.
uint32_t TimedStep(CpuState& cpu, const CpuTiming& timing);

} // namespace vemlo
