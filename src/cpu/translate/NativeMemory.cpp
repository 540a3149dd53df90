// Host code for operands in memory: addresses, stores through the write
// path and the check of a store into marked code, and pushes.
#include "cpu/translate/NativeGenerator.h"

#ifdef VEMLO_HOST_CODE

namespace vemlo {

void NativeCode::Generator::EffectiveOffset(const BlockOp& op) {
    // The base registers of forms 0-7, as the r/m field names them.
    static constexpr int FIRST[8] = {REG_BX, REG_BX, REG_BP, REG_BP,
                                     REG_SI, REG_DI, REG_BP, REG_BX};
    static constexpr int SECOND[8] = {REG_SI, REG_DI, REG_SI, REG_DI, -1, -1, -1, -1};
    const int form = op.Traits.Form;
    if (form == DIRECT_FORM) {
        mov(edx, op.Disp);
    } else {
        movzx(edx, word[rbx + WordAt(FIRST[form])]);
        if (SECOND[form] >= 0) {
            movzx(ecx, word[rbx + WordAt(SECOND[form])]);
            lea(edx, ptr[rdx + rcx + op.Disp]);
            movzx(edx, dx);
        } else if (op.Disp != 0 && hostFlags_ == HOST_FLAGS_NONE) {
            add(dx, uint32_t(int16_t(op.Disp))); // wraps at 64 KB, keeps the zeros above
        } else if (op.Disp != 0) {
            lea(edx, ptr[rdx + op.Disp]); // keeps the host flags
            movzx(edx, dx);
        }
    }
}

void NativeCode::Generator::CheckCode(const BlockOp& op, Xbyak::Label& done, bool mayEnd) {
    mov(rsi, rdi);
    mov(rdi, rbx);
    mov(rdx, reinterpret_cast<size_t>(block_));
    CallHelper(reinterpret_cast<const void*>(&StoreReachesCode));
    if (mayEnd) {
        test(al, al);
        jz(done, T_NEAR);
        EndWith(op.NextIp, op.Counted);
    } else {
        jmp(done, T_NEAR);
    }
}

void NativeCode::Generator::StoreMemory(const BlockOp& op, bool wide) {
    Xbyak::Label& slow = NewLabel();
    Xbyak::Label& check = NewLabel();
    Xbyak::Label& done = NewLabel();
    // Direct stores cover [64 KB, WriteBoundary), as Write8/Write16 decide,
    // here only below 1 MB (the slow path stores the rest as they do).
    mov(rcx, rdi);
    sub(rcx, r12);
    cmp(rcx, qword[rsp + SPAN_AT]);
    jae(slow, T_NEAR);
    if (wide)
        mov(Xbyak::util::word[rdi], ax);
    else
        mov(byte[rdi], al);
    shr(rcx, CODE_PAGE_BITS);
    cmp(Xbyak::util::word[r13 + rcx + FIRST_DIRECT_PAGE], 0);
    jne(check, T_NEAR);
    L(done);
    Rarely([this, &op, &slow, &check, &done, wide] {
        L(slow);
        mov(qword[rsp + KEPT_ADDRESS_AT], rdi);
        mov(rsi, rdi);
        mov(edx, eax);
        mov(ecx, uint32_t(wide));
        mov(rdi, rbx);
        CallHelper(reinterpret_cast<const void*>(&StoreSlowly));
        mov(rdi, qword[rsp + KEPT_ADDRESS_AT]);
        L(check);
        CheckCode(op, done, true);
    });
}

void NativeCode::Generator::Push(const BlockOp& op, bool mayEnd) {
    Xbyak::Label& mirror = NewLabel();
    Xbyak::Label& check = NewLabel();
    Xbyak::Label& done = NewLabel();
    // The value is in ecx; PUSH SP pushes the value after the decrement.
    sub(word[rbx + WordAt(REG_SP)], 2);
    movzx(eax, word[rbx + WordAt(REG_SP)]);
    if (op.Traits.Shape == OpShape::PushReg && op.Rm == REG_SP) mov(ecx, eax);
    mov(rdi, qword[rbx + STACK_BASE_AT]);
    add(rdi, rax);
    mov(word[rdi], cx);
    // Only the mirror of the first 64 KB (and of the wrap area) needs more.
    mov(rdx, rdi);
    sub(rdx, r12);
    cmp(rdx, ONE_MB - WRAP_AREA_SIZE - 1);
    jae(mirror, T_NEAR);
    shr(rdx, CODE_PAGE_BITS);
    cmp(word[r13 + rdx + FIRST_DIRECT_PAGE], 0);
    jne(check, T_NEAR);
    L(done);
    Rarely([this, &op, &mirror, &check, &done, mayEnd] {
        L(mirror);
        mov(qword[rsp + KEPT_ADDRESS_AT], rdi);
        lea(esi, ptr[rdx + WRAP_AREA_SIZE]); // the linear address
        mov(rdi, rbx);
        CallHelper(reinterpret_cast<const void*>(&MirrorStackWord));
        mov(rdi, qword[rsp + KEPT_ADDRESS_AT]);
        L(check);
        CheckCode(op, done, mayEnd);
    });
}

} // namespace vemlo

#endif
