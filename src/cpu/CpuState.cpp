// The register file's set-up, segment loads, the flags word, and the slow
// halves of the write path.
#include "cpu/CpuState.h"

#include "cpu/CpuMemory.h"
#include "cpu/Decode.h"
#include "cpu/LazyFlags.h"

#include <cstddef>
#include <cstring>

namespace vemlo {

namespace {

// With no hooks installed the core behaves as flat, fully writable memory
// whose wrap area mirrors the first 64 KB.
void WriteLinear8(CpuState& cpu, uint32_t linear, uint8_t value) {
    if (linear < WRAP_AREA_SIZE || linear < cpu.WriteBoundary || !cpu.Hooks.Byte)
        StoreMirrored(cpu.GuestMemoryBase, linear, value);
    else
        cpu.Hooks.Byte(cpu.Hooks.Context, linear, value);
}

} // namespace

void WriteSlow8(CpuState& cpu, uint8_t* host, uint8_t value) {
    const uintptr_t linear = LinearOf(cpu, host);
    if (linear >= GUEST_MEMORY_SIZE) { // a register
        *host = value;
        return;
    }
    WriteLinear8(cpu, uint32_t(linear), value);
}

void WriteSlow16(CpuState& cpu, uint8_t* host, uint16_t value) {
    const uintptr_t linear = LinearOf(cpu, host);
    if (linear >= GUEST_MEMORY_SIZE) { // a register
        StoreWord(host, value);
        return;
    }
    // The low byte's address decides, as it does for the direct stores.
    if (linear >= WRAP_AREA_SIZE && linear >= cpu.WriteBoundary) {
        if (cpu.Hooks.Word) {
            cpu.Hooks.Word(cpu.Hooks.Context, uint32_t(linear), value);
        } else {
            WriteLinear8(cpu, uint32_t(linear), uint8_t(value));
            WriteLinear8(cpu, uint32_t(linear) + 1, uint8_t(value >> 8));
        }
        return;
    }
    StoreMirrored(cpu.GuestMemoryBase, uint32_t(linear), uint8_t(value));
    StoreMirrored(cpu.GuestMemoryBase, uint32_t(linear) + 1, uint8_t(value >> 8));
}

void MirrorStackWord(CpuState& cpu, uint32_t linear) {
    const uint8_t* host = cpu.GuestMemoryBase + linear;
    StoreMirrored(cpu.GuestMemoryBase, linear, host[0]);
    StoreMirrored(cpu.GuestMemoryBase, linear + 1, host[1]);
}

void FinishBlockStore(CpuState& cpu, uint32_t lowest, uint32_t highest) {
    MirrorUp(cpu.GuestMemoryBase, lowest, highest);
    if (lowest < cpu.WriteBoundary && highest < cpu.WriteBoundary) return;
    if (cpu.Hooks.Block)
        cpu.Hooks.Block(cpu.Hooks.Context, lowest, highest);
    else
        MirrorDown(cpu.GuestMemoryBase, lowest, highest);
}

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
    cpu.CF = cpu.PF = cpu.AF = cpu.ZF = cpu.SF = cpu.TF = cpu.IF = cpu.DF = cpu.OF = 0;
    cpu.LazyKind = LAZY_NONE;
    cpu.Halted = 0;
    cpu.PrefixDepth = 0;
    cpu.SingleStepping = 0;
    cpu.ChainRemaining = 0;
    cpu.ChainCut = 0;
}

void SetSegment(CpuState& cpu, SegmentIndex segment, uint16_t value) {
    *cpu.SegRegs[segment] = value;
    uint8_t* base = SegmentBase(cpu, value);
    switch (segment) {
    case SEG_ES:
        cpu.ExtraBase = base;
        break;
    case SEG_CS:
        cpu.CodeBase = base;
        break;
    case SEG_SS:
        cpu.StackBase = cpu.StackDataBase = base;
        break;
    case SEG_DS:
        cpu.DataBase = base;
        break;
    }
}

void UpdateFlags(CpuState& cpu) {
    FlagEvaluators[cpu.LazyKind](cpu);
}

uint16_t BuildFlagsWord(CpuState& cpu) {
    UpdateFlags(cpu);
    return uint16_t(FLAGS_ALWAYS_SET | (cpu.CF ? FLAG_CF : 0) | (cpu.PF ? FLAG_PF : 0) |
                    (cpu.AF ? FLAG_AF : 0) | (cpu.ZF ? FLAG_ZF : 0) | (cpu.SF ? FLAG_SF : 0) |
                    (cpu.TF ? FLAG_TF : 0) | (cpu.IF ? FLAG_IF : 0) | (cpu.DF ? FLAG_DF : 0) |
                    (cpu.OF ? FLAG_OF : 0));
}

void LoadFlagsWord(CpuState& cpu, uint16_t flags) {
    // CF, PF, ZF, TF, IF and DF are kept as 0 or 1; AF, SF and OF as their bit.
    cpu.CF = flags & FLAG_CF;
    cpu.PF = (flags & FLAG_PF) != 0;
    cpu.AF = flags & FLAG_AF;
    cpu.ZF = (flags & FLAG_ZF) != 0;
    cpu.SF = flags & FLAG_SF;
    cpu.TF = (flags & FLAG_TF) != 0;
    // Interrupts enabled change what the run loop looks at.
    if ((flags & FLAG_IF) && !cpu.IF) EndQuietRun(cpu);
    cpu.IF = (flags & FLAG_IF) != 0;
    cpu.DF = (flags & FLAG_DF) != 0;
    cpu.OF = flags & FLAG_OF;
    cpu.LazyKind = LAZY_NONE;
}

void Push(CpuState& cpu, uint16_t value) {
    PushWord(cpu, value);
}
uint16_t Pop(CpuState& cpu) {
    return PopWord(cpu);
}

uint8_t ReadByte(const CpuState& cpu, uint32_t linear) {
    return cpu.GuestMemoryBase[WrapIntoBlock(linear)];
}

uint16_t ReadWord(const CpuState& cpu, uint32_t linear) {
    return uint16_t(ReadByte(cpu, linear) | ReadByte(cpu, linear + 1) << 8);
}

void WriteByte(CpuState& cpu, uint32_t linear, uint8_t value) {
    WriteLinear8(cpu, WrapIntoBlock(linear), value);
}

void WriteWord(CpuState& cpu, uint32_t linear, uint16_t value) {
    linear = WrapIntoBlock(linear);
    if (linear + 1 < GUEST_MEMORY_SIZE) {
        WriteSlow16(cpu, cpu.GuestMemoryBase + linear, value);
    } else {
        WriteByte(cpu, linear, uint8_t(value));
        WriteByte(cpu, linear + 1, uint8_t(value >> 8));
    }
}

} // namespace vemlo
