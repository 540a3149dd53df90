// The slow halves of the write path, the segment loads that set the bases
// the memory path works from, and the calls for host code.
#include "cpu/CpuMemory.h"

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
