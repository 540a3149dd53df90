// Host code for multiply, divide, shifts and rotates.
#include "cpu/translate/NativeGenerator.h"

#ifdef VEMLO_HOST_CODE

namespace vemlo {

// MUL, IMUL, DIV and IDIV as MulRm, ImulRm, DivRm and IdivRm do them; a
// divide error (or a quotient too large) is left to the operation, which
// enters interrupt 0.
bool NativeCode::Generator::MultiplyOrDivide(const BlockOp& op) {
    const bool wide = op.Traits.Word;
    const int member = op.Traits.Code; // 4 MUL, 5 IMUL, 6 DIV, 7 IDIV
    const auto loadSource = [&] {
        if (op.Traits.Shape == OpShape::MulDivMem) {
            LoadOperand(op, ecx, wide);
        } else {
            LoadRegister(ecx, wide, op.Rm);
        }
    };
    if (member < 6) {
        BringFlagsUnlessLogic(reinterpret_cast<const void*>(&BringFlagsUpToDateUnlessLogic));
        loadSource();
        if (wide) {
            movzx(eax, word[rbx + WordAt(REG_AX)]);
            if (member == 4)
                mul(cx);
            else
                imul(cx);
            mov(word[rbx + WordAt(REG_AX)], ax);
            mov(word[rbx + WordAt(REG_DX)], dx);
        } else {
            movzx(eax, byte[rbx + ByteAt(ByteRegisterOffset[REG_AL])]);
            if (member == 4)
                mul(cl);
            else
                imul(cl);
            mov(word[rbx + WordAt(REG_AX)], ax);
        }
        setc(cl);
        movzx(ecx, cl);
        mov(dword[rbx + CF_AT], ecx);
        mov(dword[rbx + OF_AT], ecx);
        hostFlags_ = HOST_FLAGS_NONE;
        return true;
    }
    Xbyak::Label& refused = NewLabel();
    Xbyak::Label& done = NewLabel();
    loadSource();
    test(ecx, ecx);
    jz(refused, T_NEAR);
    if (member == 6) {
        movzx(eax, word[rbx + WordAt(REG_AX)]);
        xor_(edx, edx);
        if (wide) {
            movzx(edx, word[rbx + WordAt(REG_DX)]);
            shl(edx, 16);
            or_(eax, edx);
            xor_(edx, edx);
        }
        div(ecx); // a 32-bit quotient: the host never faults here
        cmp(eax, wide ? 0xFFFF : 0xFF);
        ja(refused, T_NEAR);
    } else {
        // Signed in 64 bits, where no 16- or 32-bit dividend overflows;
        // the quotient must lie within +-32767 (+-127), as IdivRm has it.
        const uint32_t limit = wide ? 32767 : 127;
        if (wide) {
            movsx(rcx, cx);
            movzx(eax, word[rbx + WordAt(REG_AX)]);
            movzx(edx, word[rbx + WordAt(REG_DX)]);
            shl(edx, 16);
            or_(eax, edx);
            movsxd(rax, eax);
        } else {
            movsx(rcx, cl);
            movsx(rax, word[rbx + WordAt(REG_AX)]);
        }
        cqo();
        idiv(rcx);
        lea(r8, ptr[rax + limit]);
        cmp(r8, 2 * limit);
        ja(refused, T_NEAR);
    }
    if (wide) {
        mov(word[rbx + WordAt(REG_AX)], ax);
        mov(word[rbx + WordAt(REG_DX)], dx);
    } else {
        mov(byte[rbx + ByteAt(ByteRegisterOffset[REG_AL])], al);
        mov(byte[rbx + ByteAt(ByteRegisterOffset[REG_AH])], dl);
    }
    L(done);
    Rarely([this, &op, &refused, &done] {
        L(refused);
        CallOpResuming(op, done);
    });
    hostFlags_ = HOST_FLAGS_NONE;
    return true;
}

// Shifts and rotates of a register or memory, by a count decoded or taken
// from CL, as Shift does them; through the carry they are left to the
// operation, and so are counts past the width (a decoded one here, CL's on
// the rare path).
bool NativeCode::Generator::Shift(const BlockOp& op) {
    const ShiftOp kind = ShiftOp(op.Traits.Code);
    const bool wide = op.Traits.Word;
    const bool memory = op.Traits.Shape == OpShape::ShiftMem;
    const bool byCl = op.Traits.ByCl;
    const uint32_t width = wide ? 16 : 8;
    const bool rotate = kind == ShiftOp::Rol || kind == ShiftOp::Ror;
    if (kind == ShiftOp::Rcl || kind == ShiftOp::Rcr) return false;
    const uint32_t decoded = memory ? op.Reg : op.Imm;
    const uint32_t n = rotate ? decoded & (width - 1) : decoded & 0x1F;
    if (!byCl && n == 0) return true; // changes nothing the guest sees
    if (!byCl && n >= width) return false;
    // A rotate keeps four flags and needs them all in CpuState; a shift
    // needs OF and AF, which a count above 1 keeps (PrepareShiftFlags).
    // After an ADD or SUB a rotate that sets CF keeps its record as a logic
    // one of the same result: PF, SF and ZF read alike from either, and OF
    // and AF come into CpuState from the record.
    if (rotate && !byCl && PlainArithmetic(knownKind_)) {
        const LazyFlagKind kept = Sized(LAZY_LOGIC8, !ByteKind(uint32_t(knownKind_)));
        BringOverflowAuxiliaryIntoState();
        mov(dword[rbx + KIND_AT], uint32_t(kept));
        knownKind_ = kept;
    } else if (rotate)
        BringFlagsUnlessLogic(reinterpret_cast<const void*>(&BringRotateFlagsUpToDate));
    else if (!op.Traits.KeptFlagsDead)
        BringFlagsUnlessLogic(reinterpret_cast<const void*>(&BringShiftFlagsUpToDate));
    Xbyak::Label& done = NewLabel();
    Xbyak::Label& large = NewLabel();
    if (byCl) {
        movzx(ecx, byte[rbx + ByteAt(ByteRegisterOffset[REG_CL])]);
        and_(ecx, rotate ? width - 1 : 0x1F);
        jz(done, T_NEAR);
        if (!rotate) {
            cmp(ecx, width);
            jae(large, T_NEAR);
        }
    } else {
        mov(ecx, n);
    }
    if (memory) {
        mov(r10d, ecx); // the address takes rcx
        MemoryAddress(op);
        mov(ecx, r10d);
        LoadMemory(eax, wide);
    } else {
        LoadRegister(eax, wide, op.Rm);
    }
    const Xbyak::Reg& a = wide ? static_cast<const Xbyak::Reg&>(ax) : al;
    switch (kind) {
    case ShiftOp::Rol:
        rol(a, cl);
        break;
    case ShiftOp::Ror:
        ror(a, cl);
        break;
    case ShiftOp::Shl:
        shl(a, cl);
        break;
    case ShiftOp::Shr:
        shr(a, cl);
        break;
    default:
        sar(a, cl);
        break;
    }
    setc(r8b);
    seto(r9b);
    movzx(r8d, r8b);
    mov(dword[rbx + CF_AT], r8d);
    // OF only for a count of 1; others keep it.
    if (byCl || n == 1) {
        Xbyak::Label& notOne = NewLabel();
        if (byCl) {
            cmp(ecx, 1);
            jne(notOne, T_NEAR);
        }
        movzx(r9d, r9b);
        mov(dword[rbx + OF_AT], r9d);
        L(notOne);
    }
    const LazyFlagKind logic = Sized(LAZY_LOGIC8, wide);
    if (!rotate) {
        mov(dword[rbx + RESULT_AT], eax);
        mov(dword[rbx + KIND_AT], uint32_t(logic));
    }
    if (memory)
        StoreMemory(op, wide);
    else
        StoreRegister(wide, op.Rm, eax);
    L(done);
    if (byCl && !rotate) {
        Rarely([this, &op, &large, &done] {
            L(large);
            CallOpResuming(op, done);
        });
    }
    // After a count of 0 from CL nothing was recorded: the record stays as
    // the preparation left it.
    if (!rotate) knownKind_ = byCl ? UNKNOWN_KIND : int(logic);
    hostFlags_ = HOST_FLAGS_NONE;
    return true;
}

} // namespace vemlo

#endif
