// Data movement and the stack: MOV, XCHG, LEA, LES/LDS, XLAT, CBW/CWD,
// PUSH/POP in all their forms, PUSHA/POPA, ENTER/LEAVE, LAHF/SAHF.
#pragma once

#include "cpu/Decode.h"
#include "cpu/GroupTables.h"
#include "cpu/LazyFlags.h"

namespace vemlo {

// 88-8B
inline void MovRmReg8(CpuState& cpu) {
    const uint8_t m = Fetch8(cpu);
    WriteRmByte(cpu, m, RegByte(cpu, m));
}
inline void MovRmReg16(CpuState& cpu) {
    const uint8_t m = Fetch8(cpu);
    WriteRmWord(cpu, m, RegWord(cpu, m));
}
inline void MovRegRm8(CpuState& cpu) {
    const uint8_t m = Fetch8(cpu);
    RegByte(cpu, m) = ReadRmByte(cpu, m);
}
inline void MovRegRm16(CpuState& cpu) {
    const uint8_t m = Fetch8(cpu);
    RegWord(cpu, m) = ReadRmWord(cpu, m);
}

// B0-B7, B8-BF
template <int Reg> void MovRegImm8(CpuState& cpu) {
    ByteRegister(cpu, ByteRegisterOffset[Reg]) = Fetch8(cpu);
}
template <int Reg> void MovRegImm16(CpuState& cpu) {
    cpu.Words[Reg] = Fetch16(cpu);
}

// C6, C7: the reg field is ignored; the immediate follows the displacement.
inline void MovRmImm8(CpuState& cpu) {
    const uint8_t m = Fetch8(cpu);
    if (IsRegisterForm(m)) {
        RmByteRegister(cpu, m) = Fetch8(cpu);
    } else {
        const OperandRef ref = ResolveMemory(cpu, m);
        Write8(cpu, ref, Fetch8(cpu));
    }
}
inline void MovRmImm16(CpuState& cpu) {
    const uint8_t m = Fetch8(cpu);
    if (IsRegisterForm(m)) {
        RmWordRegister(cpu, m) = Fetch16(cpu);
    } else {
        const OperandRef ref = ResolveMemory(cpu, m);
        Write16(cpu, ref, Fetch16(cpu));
    }
}

// A0-A3: the direct offset addresses DataBase, so a prefix overrides it.
inline void MovAccMoffs8(CpuState& cpu) {
    cpu.AL() = cpu.DataBase[Fetch16(cpu)];
}
inline void MovAccMoffs16(CpuState& cpu) {
    cpu.AX = LoadWord(cpu.DataBase + Fetch16(cpu));
}
inline void MovMoffsAcc8(CpuState& cpu) {
    Write8(cpu, cpu.DataBase + Fetch16(cpu), cpu.AL());
}
inline void MovMoffsAcc16(CpuState& cpu) {
    Write16(cpu, cpu.DataBase + Fetch16(cpu), cpu.AX);
}

// 8C: reg 4-7 are undefined, found after the operand has been resolved.
inline void MovRmSreg(CpuState& cpu) {
    const uint8_t m = Fetch8(cpu);
    const uint8_t reg = (m >> 3) & 7;
    if (reg > 3) {
        if (!IsRegisterForm(m)) ResolveMemory(cpu, m);
        RaiseInvalidOpcode(cpu);
        return;
    }
    WriteRmWord(cpu, m, *cpu.SegRegs[reg]);
}

// Group 8E: MOV sreg, r/m16 (loading CS transfers control)
template <SegmentIndex Seg> void MovSregRm(CpuState& cpu, uint8_t m) {
    SetSegment(cpu, Seg, ReadRmWord(cpu, m));
}
template <bool Chained = false> void Group8E(CpuState& cpu) {
    DispatchGroup<Chained>(cpu, Group8ETable, Fetch8(cpu));
}

// 86, 87, 91-97
inline void XchgRmReg8(CpuState& cpu) {
    const uint8_t m = Fetch8(cpu);
    uint8_t& reg = RegByte(cpu, m);
    ModifyRmByte(cpu, m, [&](uint8_t v) {
        const uint8_t old = reg;
        reg = v;
        return old;
    });
}
inline void XchgRmReg16(CpuState& cpu) {
    const uint8_t m = Fetch8(cpu);
    uint16_t& reg = RegWord(cpu, m);
    ModifyRmWord(cpu, m, [&](uint16_t v) {
        const uint16_t old = reg;
        reg = v;
        return old;
    });
}
template <int Reg> void XchgAccReg(CpuState& cpu) {
    const uint16_t t = cpu.AX;
    cpu.AX = cpu.Words[Reg];
    cpu.Words[Reg] = t;
}

// 8D: the effective offset. A register operand has no address; it stores the
// register's own value, which is as good as any.
inline void Lea(CpuState& cpu) {
    const uint8_t m = Fetch8(cpu);
    if (IsRegisterForm(m)) {
        RegWord(cpu, m) = RmWordRegister(cpu, m);
        return;
    }
    const OperandRef ref = ResolveMemory(cpu, m);
    RegWord(cpu, m) = uint16_t(ref.Host() - cpu.*DefaultSegmentBaseByModRm[m]);
}

// C4, C5: a register operand has no second word and is undefined.
template <SegmentIndex Seg> void LoadFarPointer(CpuState& cpu) {
    const uint8_t m = Fetch8(cpu);
    const std::optional<OperandRef> ref = WordPairOperand(cpu, m);
    if (!ref) return;
    const uint16_t offset = Read16(*ref), segment = SecondWord(*ref);
    RegWord(cpu, m) = offset;
    SetSegment(cpu, Seg, segment);
}

// D7: the table offset BX + AL wraps within the segment.
inline void Xlat(CpuState& cpu) {
    cpu.AL() = cpu.DataBase[uint16_t(cpu.BX + cpu.AL())];
}

inline void Cbw(CpuState& cpu) {
    cpu.AX = uint16_t(int16_t(int8_t(cpu.AL())));
}
inline void Cwd(CpuState& cpu) {
    cpu.DX = (cpu.AX & 0x8000) ? 0xFFFF : 0;
}

// 50-57: PUSH SP pushes the value after the decrement.
template <int Reg> void PushReg(CpuState& cpu) {
    if constexpr (Reg == REG_SP) {
        PushWord(cpu, uint16_t(cpu.SP - 2));
    } else {
        PushWord(cpu, cpu.Words[Reg]);
    }
}
template <int Reg> void PopReg(CpuState& cpu) {
    const uint16_t v = PopWord(cpu);
    cpu.Words[Reg] = v;
}

template <SegmentIndex Seg> void PushSreg(CpuState& cpu) {
    PushWord(cpu, cpu.SegmentRegisters[Seg]);
}
template <SegmentIndex Seg> void PopSreg(CpuState& cpu) {
    SetSegment(cpu, Seg, PopWord(cpu));
}

inline void PushImm16(CpuState& cpu) {
    PushWord(cpu, Fetch16(cpu));
}
inline void PushImm8(CpuState& cpu) {
    PushWord(cpu, uint16_t(int8_t(Fetch8(cpu))));
}

// 8F: pop first, then store through the write path.
inline void PopRm(CpuState& cpu) {
    const uint8_t m = Fetch8(cpu);
    const uint16_t v = PopWord(cpu);
    WriteRmWord(cpu, m, v);
}

inline void Pusha(CpuState& cpu) {
    const uint16_t sp = cpu.SP;
    for (int r = REG_AX; r <= REG_DI; ++r)
        PushWord(cpu, r == REG_SP ? sp : cpu.Words[r]);
}
inline void Popa(CpuState& cpu) {
    for (int r = REG_DI; r >= REG_AX; --r) {
        const uint16_t v = PopWord(cpu);
        if (r != REG_SP) cpu.Words[r] = v;
    }
}

inline void Enter(CpuState& cpu) {
    const uint16_t size = Fetch16(cpu);
    const uint8_t level = Fetch8(cpu);
    PushWord(cpu, cpu.BP);
    const uint16_t frame = cpu.SP;
    if (level > 0) {
        for (int i = 1; i < level; ++i) {
            cpu.BP -= 2;
            PushWord(cpu, LoadWord(cpu.StackBase + cpu.BP));
        }
        PushWord(cpu, frame);
    }
    cpu.SP -= size;
    cpu.BP = frame;
}
inline void Leave(CpuState& cpu) {
    cpu.SP = cpu.BP;
    cpu.BP = PopWord(cpu);
}

inline void Sahf(CpuState& cpu) {
    EvaluateFlags(cpu);
    const uint8_t ah = cpu.AH();
    cpu.SF = ah & 0x80;
    cpu.ZF = (ah >> 6) & 1;
    cpu.AF = ah & 0x10;
    cpu.PF = (ah >> 2) & 1;
    cpu.CF = ah & 1;
}
inline void Lahf(CpuState& cpu) {
    EvaluateFlags(cpu);
    cpu.AH() = uint8_t((cpu.SF ? 0x80 : 0) | (cpu.ZF ? 0x40 : 0) | (cpu.AF ? 0x10 : 0) |
                       (cpu.PF ? 0x04 : 0) | 0x02 | (cpu.CF ? 0x01 : 0));
}

} // namespace vemlo
