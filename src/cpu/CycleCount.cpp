/*
 * Turns an instruction's bytes and its effect on the CPU into a clock count. ReadClocks walks the
 * prefixes, finds the timing row (through the reg field for group opcodes) and keeps the fixed
 * clocks beside the values that may still replace or extend them. CountClocks corrects that sum by
 * how the instruction ended. The CpuTiming selects the table column and the bus and address costs,
 * so both calls for one instruction need the same one.
 */
#include "cpu/CycleCount.h"

#include <algorithm>

namespace vemlo {

using enum OpcodeKind;

namespace {

// ip wraps within the segment, so without this limit a segment full of prefix bytes would keep the
// loop in ReadClocks running for ever.
constexpr int MAX_PREFIXES = 8;

// Base and index registers, then a displacement: each adds to the 8088's
// address computation ([BP+DI] and [BX+SI] are a clock quicker than the
// other two pairs).
uint8_t AddressClocks8088(uint8_t modRm) {
    static constexpr std::array<uint8_t, 8> NO_DISPLACEMENT = {7, 8, 8, 7, 5, 5, 6, 5};
    static constexpr std::array<uint8_t, 8> DISPLACEMENT = {11, 12, 12, 11, 9, 9, 9, 9};
    return (modRm >> 6) == 0 ? NO_DISPLACEMENT[modRm & 7] : DISPLACEMENT[modRm & 7];
}

// The 80286 computes an address for free but for base, index and displacement.
uint8_t AddressClocks80286(uint8_t modRm) {
    // Mod 3 passes this test too, so the caller must rule out register forms first, as ReadClocks
    // does.
    return (modRm >> 6) != 0 && (modRm & 7) < 4 ? 1 : 0;
}

const OpcodeTiming& GroupRow(uint8_t opcode, uint8_t modRm) {
    const int reg = (modRm >> 3) & 7;
    if (opcode <= 0x83) return GROUP_80_TIMING[reg];
    if (opcode == 0xF6) return GROUP_F6_TIMING[reg];
    if (opcode == 0xF7) return GROUP_F7_TIMING[reg];
    return GROUP_FF_TIMING[reg];
}

bool HasModRm(const OpcodeTiming& row, const OpcodeClocks& clocks) {
    return clocks.Mem != 0 || row.Kind == GRP || row.Kind == BYCL;
}

// The bytes of a ModR/M byte's displacement.
uint16_t DisplacementBytes(uint8_t modRm) {
    const int mod = modRm >> 6;
    if (mod == 0) return (modRm & 7) == 6 ? 2 : 0;
    return mod == 3 ? 0 : uint16_t(mod);
}

} // namespace

const CpuTiming TIMING_8088 = {&OpcodeTiming::I8088, 4772, 4, 4, 9, 71, AddressClocks8088};
const CpuTiming TIMING_80286 = {&OpcodeTiming::I80286, 8000, 0, 1, 5, 24, AddressClocks80286};

StaticClocks ReadClocks(const uint8_t* code, uint16_t ip, const CpuTiming& timing) {
    const uint16_t startIp = ip;
    StaticClocks s;
    uint32_t clocks = 0;
    const OpcodeTiming* row = &OPCODE_TIMING[code[ip]];
    for (int n = 0; row->Kind == PFX && n < MAX_PREFIXES; ++n) {
        clocks += (row->*timing.Column).Reg;
        s.Repeated |= code[ip] == 0xF2 || code[ip] == 0xF3;
        row = &OPCODE_TIMING[code[++ip]];
    }
    const uint8_t opcode = code[ip];
    const uint8_t modRm = code[uint16_t(ip + 1)];
    if (row->Kind == GRP) row = &GroupRow(opcode, modRm);
    const OpcodeClocks& c = row->*timing.Column;
    const bool memory = HasModRm(*row, c) && (modRm >> 6) != 3;
    clocks += memory ? c.Mem + timing.AddressClocks(modRm) + c.Words * timing.WordClocks : c.Reg;
    s.Clocks = uint16_t(clocks);
    s.Kind = row->Kind;
    s.Reg = c.Reg;
    s.Taken = c.Taken;
    s.PerUnit = c.PerUnit;
    // Each of these is two bytes but INTO, one.
    s.FallOn = uint8_t(uint16_t(ip - startIp) + (opcode == 0xCE ? 1 : 2));
    // C0 and C1 end with their count.
    s.ByCl = opcode >= 0xD2;
    // For C1 66 04 03, mod is 1: one displacement byte precedes the count, so 3 is read at ip + 3.
    if (s.Kind == BYCL && !s.ByCl) s.Count = code[uint16_t(ip + 2 + DisplacementBytes(modRm))];
    return s;
}

uint32_t CountClocks(const StaticClocks& s, const CpuTiming& timing, const ClockInputs& before,
                     const ClockOutcome& outcome) {
    uint32_t clocks = s.Clocks;
    switch (s.Kind) {
    case JCC:
        // A taken jump swaps the row's Reg clocks for Taken and keeps the prefix clocks. It
        // returns here because Moved is now a jump distance, not a length to charge fetches for.
        if (!outcome.SameSegment || outcome.Moved != s.FallOn) return clocks - s.Reg + s.Taken;
        break;
    case STR:
        if (s.Repeated) {
            // Repetitions leaves out the first pass, hence the + 1: CX = 5 run to its end adds 4
            // and gives 5. With CX = 0 no pass runs at all.
            const uint64_t done = before.Cx == 0 ? 0 : outcome.Repetitions - before.Repetitions + 1;
            return clocks - s.Reg + timing.RepBase + uint32_t(done * s.PerUnit);
        }
        break;
    case BYCL:
        // The 80186 uses five bits of the count.
        clocks += ((s.ByCl ? before.Cl : s.Count) & 31) * s.PerUnit;
        break;
    case XFER:
    case INT:
        return clocks;
    default:
        break;
    }
    if (!outcome.SameSegment) return clocks;
    // Fetching sets a minimum: at 4 clocks a byte, a three-byte instruction costs at least 12.
    return std::max<uint32_t>(clocks, uint32_t(outcome.Moved) * timing.FetchClocks);
}

uint32_t TimedStep(CpuState& cpu, const CpuTiming& timing) {
    // The bytes and registers must be read before Step, which may change CX, CL or the code
    // itself.
    const StaticClocks bytes = ReadClocks(cpu.CodeBase, cpu.IP, timing);
    const ClockInputs before = ClockInputs::Of(cpu);
    const uint16_t startIp = cpu.IP;
    const uint16_t startCs = cpu.CS();
    Step(cpu);
    return CountClocks(bytes, timing, before,
                       {cpu.CS() == startCs, uint16_t(cpu.IP - startIp), cpu.Repetitions});
}

} // namespace vemlo
