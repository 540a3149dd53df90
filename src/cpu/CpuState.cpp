// The register file's set-up.
#include "cpu/CpuState.h"

namespace vemlo {

// The tables point into this same object, which is why CpuState cannot be copied.
CpuState::CpuState() : Words{} {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(Words);
    for (int r = 0; r < 8; ++r)
        ByteRegs[r] = bytes + ByteRegisterOffset[r];
    for (int s = 0; s < 4; ++s)
        SegRegs[s] = &SegmentRegisters[s];
}

void InitCpu(CpuState& cpu, uint8_t* guestMemory, uint32_t baseMemorySizeKb) {
    cpu.GuestMemoryBase = guestMemory;
    // Below 64 KB the core's own mirror logic needs the boundary at least there.
    const uint32_t boundary = baseMemorySizeKb * 1024;
    cpu.WriteBoundary = boundary < WRAP_AREA_SIZE ? WRAP_AREA_SIZE : boundary;
    for (uint16_t& w : cpu.Words)
        w = 0;
    for (int s = 0; s < 4; ++s)
        SetSegment(cpu, SegmentIndex(s), 0x0070);
    cpu.IP = 0x0100;
    LoadFlagsWord(cpu, 0);
    cpu.Halted = 0;
    cpu.PrefixDepth = 0;
    cpu.SingleStepping = 0;
    cpu.ChainRemaining = 0;
    cpu.ChainCut = 0;
}

} // namespace vemlo
