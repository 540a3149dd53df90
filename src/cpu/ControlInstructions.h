// Control transfer, interrupts, the flag instructions, HLT/WAIT and port I/O.
#pragma once

#include "cpu/Decode.h"
#include "cpu/GroupTables.h"
#include "cpu/LazyFlags.h"

namespace vemlo {

// 70-7F, in opcode order; each works out only the flags it tests and leaves
// the pending record as it is.
enum class Condition { O, NO, B, AE, E, NE, BE, A, S, NS, P, NP, L, GE, LE, G };

// The condition is a template argument, so each instantiation keeps just its own test and no
// run-time switch on the opcode remains.
template <Condition C> inline bool Holds(CpuState& cpu) {
    using enum Condition;
    if constexpr (C == O) return CurrentOverflow(cpu) != 0;
    if constexpr (C == NO) return CurrentOverflow(cpu) == 0;
    if constexpr (C == B) return CurrentCarry(cpu) != 0;
    if constexpr (C == AE) return CurrentCarry(cpu) == 0;
    if constexpr (C == E) return CurrentZero(cpu);
    if constexpr (C == NE) return !CurrentZero(cpu);
    if constexpr (C == BE) return CurrentCarry(cpu) || CurrentZero(cpu);
    if constexpr (C == A) return !CurrentCarry(cpu) && !CurrentZero(cpu);
    if constexpr (C == S) return CurrentSign(cpu);
    if constexpr (C == NS) return !CurrentSign(cpu);
    if constexpr (C == P) return CurrentParity(cpu);
    if constexpr (C == NP) return !CurrentParity(cpu);
    if constexpr (C == L || C == GE || C == LE || C == G) {
        // Signed less-than is sign differing from overflow. Comparing bytes 80h (-128) and 01h
        // gives 7Fh: sign 0, overflow 1, so lt is true although the result looks positive.
        const bool lt = CurrentSign(cpu) != (CurrentOverflow(cpu) != 0);
        if constexpr (C == L) return lt;
        if constexpr (C == GE) return !lt;
        if constexpr (C == LE) return lt || CurrentZero(cpu);
        if constexpr (C == G) return !lt && !CurrentZero(cpu);
    }
}

template <Condition C> void JumpIf(CpuState& cpu) {
    // The displacement is fetched even when the jump is not taken, leaving IP at the next
    // instruction, which is also the base of the jump. With the opcode at 0100h and rel FEh (-2),
    // IP goes from 0102h back to 0100h.
    const int8_t rel = int8_t(Fetch8(cpu));
    if (Holds<C>(cpu)) cpu.IP = uint16_t(cpu.IP + rel);
}

inline void JmpRel8(CpuState& cpu) {
    const int8_t rel = int8_t(Fetch8(cpu));
    cpu.IP = uint16_t(cpu.IP + rel);
}
inline void JmpRel16(CpuState& cpu) {
    const uint16_t rel = Fetch16(cpu);
    // Unsigned addition modulo 64 KB also serves backward jumps: FFFDh acts as -3, and the target
    // stays inside the segment.
    cpu.IP = uint16_t(cpu.IP + rel);
}
inline void JmpFarImm(CpuState& cpu) {
    const uint16_t offset = Fetch16(cpu), segment = Fetch16(cpu);
    // Both words must be fetched by now, because SetSegment moves CodeBase, which Fetch16 reads
    // through.
    SetSegment(cpu, SEG_CS, segment);
    cpu.IP = offset;
}
inline void CallRel16(CpuState& cpu) {
    const uint16_t rel = Fetch16(cpu);
    // IP is already past the displacement here, so it is the return address.
    PushWord(cpu, cpu.IP);
    cpu.IP = uint16_t(cpu.IP + rel);
}
inline void CallFarImm(CpuState& cpu) {
    const uint16_t offset = Fetch16(cpu), segment = Fetch16(cpu);
    // CS goes first so that IP ends on top, the order in which RetFar pops them.
    PushWord(cpu, cpu.SegmentRegisters[SEG_CS]);
    PushWord(cpu, cpu.IP);
    SetSegment(cpu, SEG_CS, segment);
    cpu.IP = offset;
}

inline void RetNear(CpuState& cpu) {
    cpu.IP = PopWord(cpu);
}
inline void RetNearImm(CpuState& cpu) {
    // Fetched before the pop, since afterwards IP no longer points at the immediate. The release
    // is added on top of the popped word: SP 00F8h with RET 4 ends at 00FEh.
    const uint16_t release = Fetch16(cpu);
    cpu.IP = PopWord(cpu);
    cpu.SP += release;
}
inline void RetFar(CpuState& cpu) {
    cpu.IP = PopWord(cpu);
    SetSegment(cpu, SEG_CS, PopWord(cpu));
}
inline void RetFarImm(CpuState& cpu) {
    // Must precede RetFar, which replaces both CS and IP.
    const uint16_t release = Fetch16(cpu);
    RetFar(cpu);
    cpu.SP += release;
}

// E0-E3
inline void Loop(CpuState& cpu) {
    const int8_t rel = int8_t(Fetch8(cpu));
    // The decrement comes before the test, so CX = 0 wraps to FFFFh and loops 65536 times. Jcxz is
    // the guard against that.
    if (--cpu.CX != 0) cpu.IP = uint16_t(cpu.IP + rel);
}
template <bool WhileEqual> void LoopWhile(CpuState& cpu) {
    const int8_t rel = int8_t(Fetch8(cpu));
    // ZF is read directly below, so the pending flag record has to be settled first.
    ZeroEvaluators[cpu.LazyKind](cpu);
    if (--cpu.CX != 0 && (cpu.ZF != 0) == WhileEqual) cpu.IP = uint16_t(cpu.IP + rel);
}
inline void Jcxz(CpuState& cpu) {
    const int8_t rel = int8_t(Fetch8(cpu));
    if (cpu.CX == 0) cpu.IP = uint16_t(cpu.IP + rel);
}

// Group FF members beyond INC and DEC.
inline void CallRm(CpuState& cpu, uint8_t m) {
    // Read before the push, which changes SP and stack memory: a call through SP or through a word
    // near the stack top would otherwise get another target.
    const uint16_t target = ReadRmWord(cpu, m);
    PushWord(cpu, cpu.IP);
    cpu.IP = target;
}
inline void JmpRm(CpuState& cpu, uint8_t m) {
    cpu.IP = ReadRmWord(cpu, m);
}
// PUSH SP through the r/m form pushes the decremented value, as 54h does.
inline void PushRm(CpuState& cpu, uint8_t m) {
    // F4h is register form, /6, register 4 (SP). PushWord receives its value before it lowers SP,
    // so the 2 is subtracted here: SP 0100h stores 00FEh at 00FEh.
    if (m == 0xF4) return PushWord(cpu, uint16_t(cpu.SP - 2));
    PushWord(cpu, ReadRmWord(cpu, m));
}

// Far pointers need memory: a register operand is undefined.
inline void CallFarRm(CpuState& cpu, uint8_t m) {
    if (IsRegisterForm(m)) return InvalidGroupSlot(cpu, m);
    // The address is resolved before the pushes, so that IP is past any displacement when it is
    // saved.
    const OperandRef ref = ResolveMemory(cpu, m);
    PushWord(cpu, cpu.SegmentRegisters[SEG_CS]);
    PushWord(cpu, cpu.IP);
    // Read after the pushes, which may have overwritten the pointer.
    const uint16_t offset = Read16(ref), segment = SecondWord(ref);
    SetSegment(cpu, SEG_CS, segment);
    cpu.IP = offset;
}
inline void JmpFarRm(CpuState& cpu, uint8_t m) {
    if (IsRegisterForm(m)) return InvalidGroupSlot(cpu, m);
    const OperandRef ref = ResolveMemory(cpu, m);
    const uint16_t offset = Read16(ref), segment = SecondWord(ref);
    SetSegment(cpu, SEG_CS, segment);
    cpu.IP = offset;
}
template <bool Chained = false> void GroupFF(CpuState& cpu) {
    DispatchGroup<Chained>(cpu, GroupFFTable, Fetch8(cpu));
}

// Interrupts
inline void Int3(CpuState& cpu) {
    EnterInterrupt(cpu, BREAKPOINT_VECTOR);
}
// INT n with IP past it: a native service the watch takes, or the vector.
inline void SoftwareInterrupt(CpuState& cpu, uint8_t vector) {
    const InterruptWatch& watch = cpu.SoftwareInterrupts;
    if (watch.Run) {
        // Done before the service runs, and also when it then declines. A true result means the
        // interrupt is handled and the vector is not entered; false falls through to the guest's
        // own handler.
        EndQuietRun(cpu);
        if (watch.Run(watch.Context, cpu, vector)) return;
    }
    EnterInterrupt(cpu, vector);
}
inline void IntImm(CpuState& cpu) {
    SoftwareInterrupt(cpu, Fetch8(cpu));
}
inline void Into(CpuState& cpu) {
    // Settles OF from the pending record before it is tested.
    OverflowEvaluators[cpu.LazyKind](cpu);
    if (cpu.OF) EnterInterrupt(cpu, OVERFLOW_VECTOR);
}
inline void Iret(CpuState& cpu) {
    cpu.IP = PopWord(cpu);
    SetSegment(cpu, SEG_CS, PopWord(cpu));
    // The flags come off last, and TF is tested as just loaded, not as it was before the return.
    LoadFlagsWord(cpu, PopWord(cpu));
    if (cpu.TF) SingleStep(cpu);
}

// 62: BOUND r16, m16&16 (signed); a register operand is undefined.
inline void Bound(CpuState& cpu) {
    const uint8_t m = Fetch8(cpu);
    const std::optional<OperandRef> ref = WordPairOperand(cpu, m);
    // Without a memory operand there are no bounds to compare, so the instruction ends here.
    if (!ref) return;
    const int16_t lower = int16_t(Read16(*ref));
    const int16_t upper = int16_t(SecondWord(*ref));
    const int16_t v = int16_t(RegWord(cpu, m));
    // Both bounds are inclusive. With lower FFFFh (-1) and upper 10, -1 and 10 pass, while 11
    // raises the interrupt.
    if (v < lower || v > upper) EnterInterrupt(cpu, BOUND_VECTOR);
}

// Flags
inline void Pushf(CpuState& cpu) {
    PushWord(cpu, BuildFlagsWord(cpu));
}
inline void Popf(CpuState& cpu) {
    LoadFlagsWord(cpu, PopWord(cpu));
    if (cpu.TF) SingleStep(cpu);
}
inline void Clc(CpuState& cpu) {
    // Older flags are settled before CF is written, so that the new carry is not replaced by one
    // worked out later. Stc and Cmc keep the same order, and Cmc also needs the settled CF as its
    // input.
    EvaluateUnlessLogic(cpu);
    cpu.CF = 0;
}
inline void Stc(CpuState& cpu) {
    EvaluateUnlessLogic(cpu);
    cpu.CF = 1;
}
inline void Cmc(CpuState& cpu) {
    EvaluateUnlessLogic(cpu);
    cpu.CF = !cpu.CF;
}
inline void Cli(CpuState& cpu) {
    cpu.IF = 0;
}
inline void Sti(CpuState& cpu) {
    // Ends the quiet run just when IF goes from 0 to 1; a repeated STI changes nothing.
    if (!cpu.IF) EndQuietRun(cpu);
    cpu.IF = 1;
}
inline void Cld(CpuState& cpu) {
    cpu.DF = 0;
}
inline void Std(CpuState& cpu) {
    cpu.DF = 1;
}

// 90 and F0 (LOCK)
inline void Nop(CpuState&) {}
// 9B: without a coprocessor there is nothing to wait for.
inline void Wait(CpuState&) {}

// F4: stays on itself; the next delivered interrupt ends the halt.
inline void Hlt(CpuState& cpu) {
    // Steps back over the one-byte opcode, so IP 0101h returns to 0100h. CodeTranslator::Run
    // leaves its loop once it sees Halted.
    --cpu.IP;
    cpu.Halted = 1;
    EndQuietRun(cpu);
}

// Port I/O: a word is two byte accesses, port then port + 1.
inline uint8_t PortRead(CpuState& cpu, uint16_t port) {
    EndQuietRun(cpu);
    // With no read handler installed a port reads as FFh; PortWrite likewise drops the value when
    // it has no handler.
    return cpu.Ports.Read ? cpu.Ports.Read(cpu.Ports.Context, port) : 0xFF;
}
inline void PortWrite(CpuState& cpu, uint16_t port, uint8_t value) {
    EndQuietRun(cpu);
    if (cpu.Ports.Write) cpu.Ports.Write(cpu.Ports.Context, port, value);
}
inline void InByte(CpuState& cpu, uint16_t port) {
    cpu.AL() = PortRead(cpu, port);
}
inline void InWord(CpuState& cpu, uint16_t port) {
    cpu.AL() = PortRead(cpu, port);
    // Low byte first, as a device may react to each access. The cast wraps port FFFFh to 0 for the
    // high byte.
    cpu.AH() = PortRead(cpu, uint16_t(port + 1));
}
inline void OutByte(CpuState& cpu, uint16_t port) {
    PortWrite(cpu, port, cpu.AL());
}
inline void OutWord(CpuState& cpu, uint16_t port) {
    PortWrite(cpu, port, cpu.AL());
    PortWrite(cpu, uint16_t(port + 1), cpu.AH());
}
template <void (*Access)(CpuState&, uint16_t)> void PortImm(CpuState& cpu) {
    // An immediate port is a single byte and reaches 0 to FFh; PortDx covers the full 16-bit
    // range.
    Access(cpu, Fetch8(cpu));
}
template <void (*Access)(CpuState&, uint16_t)> void PortDx(CpuState& cpu) {
    Access(cpu, cpu.DX);
}

} // namespace vemlo
