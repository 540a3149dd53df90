// Host code for ALU operations and the lazy flag records they leave, and
// the jumps that test the host's flags.
#include "cpu/translate/NativeGenerator.h"

#ifdef VEMLO_HOST_CODE

namespace vemlo {

// eax = the destination's value, the source's op.Imm or ecx; leaves the
// result in eax and, where the flags are live, the interpreter's lazy record
// in CpuState (a result as the host leaves it in eax, within the width: the
// evaluators read no more), or leaves the record to the exits.
void NativeCode::Generator::Alu(const BlockOp& op, bool immediate, bool mayWait) {
    const int code = op.Traits.Code;
    const bool wide = op.Traits.Word;
    const bool live = !op.Traits.FlagsDead;
    const bool logic = code == int(AluOp::Or) || code == int(AluOp::And) ||
                       code == int(AluOp::Xor) || code == ALU_TEST;
    const bool withCarry = code == int(AluOp::Adc) || code == int(AluOp::Sbb);
    // TEST and CMP keep no result: the record's is made aside.
    const bool aside = code == ALU_TEST || code == int(AluOp::Cmp);
    const LazyFlagKind kind = Sized(logic                     ? LAZY_LOGIC8
                                    : code == int(AluOp::Add) ? LAZY_ADD8
                                    : code == int(AluOp::Adc) ? LAZY_ADC8
                                    : code == int(AluOp::Sbb) ? LAZY_SBB8
                                                              : LAZY_SUB8,
                                    wide);
    const AluSource source{immediate, wide ? uint32_t(op.Imm) : uint32_t(uint8_t(op.Imm))};
    const bool waits = live && mayWait && !withCarry && RecordCanWait(true);
    // ADD and SUB replace the destination the record keeps: waiting, r10d keeps it.
    const bool replaces = !logic && !aside && !withCarry;
    if (live && !waits && !withCarry) {
        if (aside) RecordAside(code, source, edx);
        if (!logic) RecordOperands(eax, source);
    }
    if (waits && replaces) mov(r10d, eax);
    if (withCarry) {
        // The source with the carry folded in is operand 1, as Alu records it.
        mov(r8d, dword[rbx + CF_AT]);
        if (live) { // never waits
            mov(dword[rbx + CARRY_IN_AT], r8d);
            if (immediate)
                lea(r9d, ptr[r8 + source.Imm]);
            else
                lea(r9d, ptr[rcx + r8]);
            mov(dword[rbx + OPERAND1_AT], r9d);
            mov(dword[rbx + OPERAND2_AT], eax);
        }
        bt(r8d, 0);
    }
    const Xbyak::Reg& a = wide ? static_cast<const Xbyak::Reg&>(ax) : al;
    const Xbyak::Reg& c = wide ? static_cast<const Xbyak::Reg&>(cx) : cl;
    // The assembler takes an immediate of a narrow operation sign-extended.
    const uint32_t narrowImm = wide ? uint32_t(int16_t(source.Imm)) : uint32_t(int8_t(source.Imm));
    const auto apply = [&](const auto& emit) {
        if (immediate)
            emit(a, narrowImm);
        else
            emit(a, c);
    };
    switch (code) {
    case int(AluOp::Add):
        apply([this](const auto& x, const auto& y) { add(x, y); });
        break;
    case int(AluOp::Or):
        apply([this](const auto& x, const auto& y) { or_(x, y); });
        break;
    case int(AluOp::And):
        apply([this](const auto& x, const auto& y) { and_(x, y); });
        break;
    case int(AluOp::Adc):
        apply([this](const auto& x, const auto& y) { adc(x, y); });
        break;
    case int(AluOp::Sbb):
        apply([this](const auto& x, const auto& y) { sbb(x, y); });
        break;
    case int(AluOp::Sub):
        apply([this](const auto& x, const auto& y) { sub(x, y); });
        break;
    case int(AluOp::Xor):
        apply([this](const auto& x, const auto& y) { xor_(x, y); });
        break;
    case int(AluOp::Cmp):
        apply([this](const auto& x, const auto& y) { cmp(x, y); });
        break;
    default: // TEST
        apply([this](const auto& x, const auto& y) { test(x, y); });
        break;
    }
    if (!live) {
        hostFlags_ = HOST_FLAGS_NONE;
        return;
    }
    hostFlags_ = HOST_FLAGS_ALL;
    knownKind_ = kind;
    if (waits) {
        pendingRecord_ = [this, code, logic, aside, replaces, kind, source] {
            if (!logic) RecordOperands(replaces ? r10d : eax, source);
            if (aside)
                RecordAside(code, source, r10d);
            else
                mov(dword[rbx + RESULT_AT], eax);
            RecordKind(kind);
        };
        return;
    }
    if (!aside) mov(dword[rbx + RESULT_AT], eax);
    RecordKind(kind);
}

void NativeCode::Generator::RecordOperands(const Xbyak::Reg32& destination,
                                           const AluSource& source) {
    mov(dword[rbx + OPERAND2_AT], destination);
    if (source.Immediate)
        mov(dword[rbx + OPERAND1_AT], source.Imm);
    else
        mov(dword[rbx + OPERAND1_AT], ecx);
}

// The result of TEST or CMP with eax as the destination, made in scratch.
void NativeCode::Generator::RecordAside(int code, const AluSource& source,
                                        const Xbyak::Reg32& scratch) {
    mov(scratch, eax);
    if (code == ALU_TEST && source.Immediate)
        and_(scratch, source.Imm);
    else if (code == ALU_TEST)
        and_(scratch, ecx);
    else if (source.Immediate)
        sub(scratch, source.Imm);
    else
        sub(scratch, ecx);
    mov(dword[rbx + RESULT_AT], scratch);
}

// A logic record clears CF, OF and AF in CpuState.
void NativeCode::Generator::RecordKind(LazyFlagKind kind) {
    if (kind == LAZY_LOGIC8 || kind == LAZY_LOGIC16) {
        static_assert(offsetof(CpuState, OF) == offsetof(CpuState, AF) + 4, "AF, then OF");
        mov(dword[rbx + CF_AT], 0);
        mov(qword[rbx + AF_AT], 0); // and OF
    }
    mov(dword[rbx + KIND_AT], uint32_t(kind));
}

// INC and DEC keep CF, ADC and SBB read it: it must stand in CpuState before
// their record replaces the one that defines it (EvaluateCarry).
void NativeCode::Generator::BringCarryIntoState() {
    const auto computesCarry = [](int kind) {
        return kind >= int(LAZY_ADD8) && kind <= int(LAZY_NEG16);
    };
    if (knownKind_ != UNKNOWN_KIND && !computesCarry(knownKind_)) return;
    if (knownKind_ != UNKNOWN_KIND && hostFlags_ == HOST_FLAGS_ALL) {
        setc(al);
        movzx(eax, al);
        mov(dword[rbx + CF_AT], eax);
        return;
    }
    if (PlainArithmetic(knownKind_)) {
        // The carry of ADD and SUB from their record, as their evaluator
        // takes it: the result below the old destination, or above it.
        const bool narrow = ByteKind(uint32_t(knownKind_));
        const bool add = knownKind_ <= int(LAZY_ADD16);
        LoadRecord(eax, narrow, add ? RESULT_AT : OPERAND2_AT);
        if (narrow)
            cmp(al, byte[rbx + (add ? OPERAND2_AT : RESULT_AT)]);
        else
            cmp(ax, word[rbx + (add ? OPERAND2_AT : RESULT_AT)]);
        setb(al);
        movzx(eax, al);
        mov(dword[rbx + CF_AT], eax);
        return;
    }
    Xbyak::Label& skip = NewLabel();
    if (knownKind_ == UNKNOWN_KIND) {
        mov(eax, dword[rbx + KIND_AT]);
        sub(eax, LAZY_ADD8);
        cmp(eax, LAZY_NEG16 - LAZY_ADD8);
        ja(skip, T_NEAR);
    }
    mov(rdi, rbx);
    CallHelper(reinterpret_cast<const void*>(&BringCarryUpToDate));
    L(skip);
}

void NativeCode::Generator::JumpOnHostFlags(Condition c, Xbyak::Label& to) {
    switch (c) {
    case Condition::O:
        jo(to, T_NEAR);
        break;
    case Condition::NO:
        jno(to, T_NEAR);
        break;
    case Condition::B:
        jb(to, T_NEAR);
        break;
    case Condition::AE:
        jae(to, T_NEAR);
        break;
    case Condition::E:
        je(to, T_NEAR);
        break;
    case Condition::NE:
        jne(to, T_NEAR);
        break;
    case Condition::BE:
        jbe(to, T_NEAR);
        break;
    case Condition::A:
        ja(to, T_NEAR);
        break;
    case Condition::S:
        js(to, T_NEAR);
        break;
    case Condition::NS:
        jns(to, T_NEAR);
        break;
    case Condition::P:
        jp(to, T_NEAR);
        break;
    case Condition::NP:
        jnp(to, T_NEAR);
        break;
    case Condition::L:
        jl(to, T_NEAR);
        break;
    case Condition::GE:
        jge(to, T_NEAR);
        break;
    case Condition::LE:
        jle(to, T_NEAR);
        break;
    case Condition::G:
        jg(to, T_NEAR);
        break;
    }
}

// Calls helper unless the pending record is a logic one or none. A helper
// that evaluates every flag leaves none; one that evaluates only OF and AF
// keeps the record (and the shift then replaces it).
void NativeCode::Generator::BringFlagsUnlessLogic(const void* helper) {
    const bool known = knownKind_ != UNKNOWN_KIND;
    if (known && knownKind_ <= int(LAZY_LOGIC16)) return;
    if (helper == reinterpret_cast<const void*>(&BringShiftFlagsUpToDate) &&
        PlainArithmetic(knownKind_)) {
        BringOverflowAuxiliaryIntoState();
        return;
    }
    Xbyak::Label& skip = NewLabel();
    if (!known) {
        cmp(dword[rbx + KIND_AT], LAZY_LOGIC16);
        jbe(skip, T_NEAR);
    }
    mov(rdi, rbx);
    CallHelper(helper);
    L(skip);
    if (known && helper != reinterpret_cast<const void*>(&BringShiftFlagsUpToDate))
        knownKind_ = LAZY_NONE;
}

void NativeCode::Generator::BringOverflowAuxiliaryIntoState() {
    const bool add = knownKind_ <= int(LAZY_ADD16);
    const uint32_t msbShift = ByteKind(uint32_t(knownKind_)) ? 7 : 15;
    mov(eax, dword[rbx + RESULT_AT]);
    mov(ecx, dword[rbx + OPERAND1_AT]);
    mov(edx, dword[rbx + OPERAND2_AT]);
    // AF: bit 4 of result ^ source ^ destination.
    mov(r8d, eax);
    xor_(r8d, ecx);
    xor_(r8d, edx);
    shr(r8d, 4);
    and_(r8d, 1);
    mov(dword[rbx + AF_AT], r8d);
    // OF: ADD (a ^ r) & (b ^ r), SUB (a ^ b) & (b ^ r), at the sign bit.
    if (add) {
        xor_(ecx, eax);
    } else {
        xor_(ecx, edx);
    }
    xor_(edx, eax);
    and_(ecx, edx);
    shr(ecx, msbShift);
    and_(ecx, 1);
    mov(dword[rbx + OF_AT], ecx);
}

} // namespace vemlo

#endif
