// Interrupt entry and the few ways native services enter and leave guest code.
#include "cpu/CpuMemory.h"
#include "cpu/LazyFlags.h"

namespace vemlo {

void EnterInterruptFromService(CpuState& cpu, uint8_t vector) {
    // The halt ends at the first delivered interrupt, which returns past the HLT.
    if (cpu.Halted) {
        ++cpu.IP;
        cpu.Halted = 0;
    }
    PushWord(cpu, BuildFlagsWord(cpu));
    PushWord(cpu, cpu.SegmentRegisters[SEG_CS]);
    PushWord(cpu, cpu.IP);
    const uint8_t* entry = cpu.GuestMemoryBase + uint32_t(vector) * 4;
    cpu.IP = LoadWord(entry);
    SetSegment(cpu, SEG_CS, LoadWord(entry + 2));
    cpu.IF = 0;
    cpu.TF = 0;
}

void EnterInterrupt(CpuState& cpu, uint8_t vector) {
    UpdateFlags(cpu);
    EnterInterruptFromService(cpu, vector);
}

void ReturnFromServiceInterrupt(CpuState& cpu) {
    cpu.IP = PopWord(cpu);
    SetSegment(cpu, SEG_CS, PopWord(cpu));
    cpu.SP += 2;
    cpu.IF = 1;
}

void CallGuestFar(CpuState& cpu, uint16_t segment, uint16_t offset) {
    PushWord(cpu, cpu.SegmentRegisters[SEG_CS]);
    PushWord(cpu, cpu.IP);
    SetSegment(cpu, SEG_CS, segment);
    cpu.IP = offset;
}

void SingleStep(CpuState& cpu) {
    // A POPF or IRET inside the traced instruction needs no trap of its own:
    // the one below follows it.
    if (cpu.SingleStepping) return;
    cpu.SingleStepping = 1;
    // A POPF or IRET under a segment prefix must not lend its override to the
    // traced instruction.
    RestoreDataBases(cpu);
    // The traced instruction counts beyond its chain's steps: the chain ends
    // after it, where the run loop would look when stepping.
    EndQuietRun(cpu);
    Step(cpu);
    ++cpu.InstructionCount;
    cpu.SingleStepping = 0;
    EnterInterrupt(cpu, SINGLE_STEP_VECTOR);
}

void RaiseInvalidOpcode(CpuState& cpu) {
    --cpu.IP;
    EnterInterrupt(cpu, INVALID_OPCODE_VECTOR);
}

} // namespace vemlo
