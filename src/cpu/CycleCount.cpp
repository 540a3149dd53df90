#include "cpu/CycleCount.h"

#include <algorithm>

namespace vemlo {

namespace {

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

} // namespace

const CpuTiming TIMING_8088 = {&OpcodeTiming::I8088, 4772, 4, 4, 9, 71, AddressClocks8088};
const CpuTiming TIMING_80286 = {&OpcodeTiming::I80286, 8000, 0, 1, 5, 24, AddressClocks80286};

uint32_t TimedStep(CpuState& cpu, const CpuTiming& timing) {
    const uint8_t* code = cpu.CodeBase;
    const uint16_t startIp = cpu.IP;
    const uint16_t startCs = cpu.CS();
    uint16_t ip = startIp;
    uint32_t clocks = 0;
    bool repeated = false;
    const OpcodeTiming* row = &OPCODE_TIMING[code[ip]];
    for (int n = 0; row->Kind == PFX && n < MAX_PREFIXES; ++n) {
        clocks += (row->*timing.Column).Reg;
        repeated |= code[ip] == 0xF2 || code[ip] == 0xF3;
        row = &OPCODE_TIMING[code[++ip]];
    }
    const uint8_t opcode = code[ip];
    const uint8_t modRm = code[uint16_t(ip + 1)];
    if (row->Kind == GRP) row = &GroupRow(opcode, modRm);
    const OpcodeClocks& c = row->*timing.Column;
    const bool memory = HasModRm(*row, c) && (modRm >> 6) != 3;
    clocks += memory ? c.Mem + timing.AddressClocks(modRm) + c.Words * timing.WordClocks : c.Reg;

    const uint16_t cx = cpu.CX;
    const uint8_t cl = cpu.CL();
    const uint64_t repetitions = cpu.Repetitions;
    Step(cpu);
    const bool sameSegment = cpu.CS() == startCs;
    const uint16_t length = uint16_t(cpu.IP - startIp);
    switch (row->Kind) {
    case JCC:
        // Each of these is two bytes but INTO, one.
        if (!sameSegment || length != uint16_t(ip - startIp + (opcode == 0xCE ? 1 : 2)))
            return clocks - c.Reg + c.Taken;
        break;
    case STR:
        if (repeated) {
            const uint64_t done = cx == 0 ? 0 : cpu.Repetitions - repetitions + 1;
            return clocks - c.Reg + timing.RepBase + uint32_t(done * c.PerUnit);
        }
        break;
    case BYCL: {
        // C0 and C1 end with their count; the 80186 uses five bits of it.
        const uint8_t count = opcode <= 0xC1 ? code[uint16_t(cpu.IP - 1)] : cl;
        clocks += (count & 31) * c.PerUnit;
        break;
    }
    case XFER:
    case INT:
        return clocks;
    default:
        break;
    }
    if (!sameSegment) return clocks;
    return std::max<uint32_t>(clocks, uint32_t(length) * timing.FetchClocks);
}

} // namespace vemlo
