// The x86-64 code generator for translated blocks: a block's frame and the
// dispatch of its instructions (NativeGenerator.h says where the rest is).
#include "cpu/translate/NativeGenerator.h"

#ifdef VEMLO_HOST_CODE
#include <algorithm>
#include <new>
#endif

namespace vemlo {

#ifdef VEMLO_HOST_CODE

// Host code for op; false when it has none (the operation is called).
bool NativeCode::Generator::Op(const BlockOp& op) {
    const OpTraits t = op.Traits;
    // A flag record left unwritten lives in eax, ecx and r10, which almost any instruction
    // overwrites, so it is stored first. The three shapes excepted keep those registers and let
    // their exits decide; JumpIf stores it itself when it has to give up.
    if (t.Shape != OpShape::Jump && t.Shape != OpShape::Loop && t.Shape != OpShape::JumpIf)
        WritePendingRecord();
    const bool wide = t.Word;
    const bool adcOrSbb = t.Code == int(AluOp::Adc) || t.Code == int(AluOp::Sbb);
    const bool keeps = t.Code == int(AluOp::Cmp) || t.Code == ALU_TEST;
    // Whether this instruction leaves the host flags as they were.
    bool keepsHostFlags = false;
    switch (t.Shape) {
    case OpShape::AluRegReg:
    case OpShape::AluRegImm:
    case OpShape::AluRegMem:
        // CMP and TEST have no effect but their flags, so with the flags dead they need no host
        // code at all.
        if (t.FlagsDead && keeps) return true;
        // This comes before the operands are loaded, because it uses eax and may call a helper
        // that leaves nothing in eax or ecx.
        if (adcOrSbb) BringCarryIntoState();
        if (t.Shape == OpShape::AluRegMem) {
            LoadOperand(op, ecx, wide);
        } else if (t.Shape == OpShape::AluRegReg) {
            LoadRegister(ecx, wide, op.Rm);
        }
        // The source goes into ecx before eax is replaced: if eax still holds the source register
        // from the instruction before, LoadRegister copies it instead of reading memory.
        LoadRegister(eax, wide, op.Reg);
        Alu(op, t.Shape == OpShape::AluRegImm, true);
        if (!keeps) StoreRegister(wide, op.Reg, eax);
        // TEST and CMP leave eax as it was loaded.
        HoldInEax(wide, op.Reg);
        return true;
    case OpShape::AluMemReg:
    case OpShape::AluMemImm:
        if (t.FlagsDead && keeps) return true;
        if (adcOrSbb) BringCarryIntoState();
        MemoryAddress(op);
        if (t.Shape == OpShape::AluMemReg) LoadRegister(ecx, wide, op.Reg);
        LoadMemory(eax, wide);
        // Only CMP and TEST may leave their record to the exits. The other operations still have a
        // store to make, which can end the block and does not preserve the registers the record
        // would wait in.
        Alu(op, t.Shape == OpShape::AluMemImm, keeps);
        if (!keeps) {
            StoreMemory(op, wide);
            hostFlags_ = HOST_FLAGS_NONE;
        }
        return true;
    case OpShape::IncDecReg: {
        const bool increment = t.Code != 0;
        // With dead flags the register is changed in place and no record is written. The older
        // record still stands in CpuState and still defines CF, so knownKind_ stays as it is.
        if (t.FlagsDead) {
            const Xbyak::Address at = wide ? word[rbx + WordAt(op.Rm)] : byte[rbx + ByteAt(op.Rm)];
            if (increment)
                inc(at);
            else
                dec(at);
            hostFlags_ = HOST_FLAGS_NONE;
            return true;
        }
        BringCarryIntoState();
        LoadRegister(eax, wide, op.Rm);
        const LazyFlagKind kind = Sized(increment ? LAZY_INC8 : LAZY_DEC8, wide);
        // The host's CF is not the guest's here, hence false: before a JumpIf that reads carry the
        // record is written at once.
        const bool waits = RecordCanWait(false);
        if (waits) {
            mov(r10d, eax);
            pendingRecord_ = [this, kind] {
                mov(dword[rbx + OPERAND1_AT], r10d);
                mov(dword[rbx + RESULT_AT], eax);
                mov(dword[rbx + KIND_AT], uint32_t(kind));
            };
        } else {
            // The record is made before eax changes. For a byte INC of 0xFF this stores 0x100,
            // where a waiting record would store 0x00; both serve, as only the bits within the
            // width are read.
            mov(dword[rbx + OPERAND1_AT], eax);
            lea(ecx, ptr[rax + (increment ? 1 : -1)]);
            mov(dword[rbx + RESULT_AT], ecx);
        }
        // The narrow register makes the host flags those of the guest's width: a byte INC of 0x7F
        // gives 0x80 in al and sets SF and OF, which a 32-bit INC would not.
        const Xbyak::Reg& a = wide ? static_cast<const Xbyak::Reg&>(ax) : al;
        if (increment)
            inc(a);
        else
            dec(a);
        StoreRegister(wide, op.Rm, eax);
        if (!waits) mov(dword[rbx + KIND_AT], uint32_t(kind));
        hostFlags_ = HOST_FLAGS_BUT_CARRY;
        knownKind_ = kind;
        HoldInEax(wide, op.Rm);
        return true;
    }
    case OpShape::ShiftReg:
    case OpShape::ShiftMem:
        return Shift(op);
    case OpShape::MulDivReg:
    case OpShape::MulDivMem:
        return MultiplyOrDivide(op);
    case OpShape::MovRegReg:
        LoadRegister(eax, wide, op.Rm);
        StoreRegister(wide, op.Reg, eax);
        HoldInEax(wide, op.Reg);
        keepsHostFlags = true;
        break;
    case OpShape::MovRegImm:
        if (wide)
            mov(word[rbx + WordAt(op.Reg)], op.Imm);
        else
            mov(byte[rbx + ByteAt(op.Reg)], uint8_t(op.Imm));
        keepsHostFlags = true;
        break;
    case OpShape::MovRegMem:
        LoadOperand(op, eax, wide);
        StoreRegister(wide, op.Reg, eax);
        HoldInEax(wide, op.Reg);
        keepsHostFlags = true;
        break;
    case OpShape::MovMemReg:
    case OpShape::MovMemImm:
        MemoryAddress(op);
        if (t.Shape == OpShape::MovMemImm)
            mov(eax, op.Imm);
        else
            LoadRegister(eax, wide, op.Reg);
        StoreMemory(op, wide);
        break;
    case OpShape::Lea:
        EffectiveOffset(op);
        mov(word[rbx + WordAt(op.Reg)], dx);
        keepsHostFlags = true;
        break;
    case OpShape::XchgRegReg:
        // Both values are loaded before either is stored, so neither store can spoil the other's
        // source. Exchanging a register with itself emits nothing.
        if (op.Reg != op.Rm) {
            LoadRegister(eax, wide, op.Reg);
            LoadRegister(ecx, wide, op.Rm);
            StoreRegister(wide, op.Rm, eax);
            StoreRegister(wide, op.Reg, ecx);
        }
        keepsHostFlags = true;
        break;
    case OpShape::PushReg:
        if (op.Rm != REG_SP) LoadRegister(ecx, true, op.Rm);
        Push(op, true);
        break;
    case OpShape::PushImm:
        mov(ecx, op.Imm);
        Push(op, true);
        break;
    case OpShape::PopReg:
        movzx(eax, word[rbx + WordAt(REG_SP)]);
        mov(rdi, qword[rbx + STACK_BASE_AT]);
        movzx(ecx, word[rdi + rax]);
        // ADD is used only when no host flags are worth keeping; LEA changes none. Both wrap at 64
        // KB, since only 16 bits are stored: SP 0xFFFE becomes 0.
        if (hostFlags_ == HOST_FLAGS_NONE) {
            add(word[rbx + WordAt(REG_SP)], 2);
        } else { // keeps the host flags
            lea(eax, ptr[rax + 2]);
            mov(word[rbx + WordAt(REG_SP)], ax);
        }
        // The popped value is stored after SP has moved, so POP SP ends with the popped word and
        // not with the old SP plus 2.
        mov(word[rbx + WordAt(op.Rm)], cx);
        keepsHostFlags = true;
        break;
    case OpShape::JumpIf: {
        const Condition c = Condition(t.Code);
        // After INC or DEC, for example, JE can test the host flags but JB cannot, as the host's
        // CF is not the guest's. Returning false has the operation itself called, which needs the
        // record in CpuState.
        const bool matches =
            hostFlags_ == HOST_FLAGS_ALL || (hostFlags_ == HOST_FLAGS_BUT_CARRY && !ReadsCarry(c));
        if (!matches) {
            WritePendingRecord();
            return false;
        }
        Xbyak::Label& taken = NewLabel();
        JumpOnHostFlags(c, taken);
        ExitsOfBranch(op, taken);
        return true;
    }
    case OpShape::Jump:
        ExitTo(op.Imm, op.Counted);
        return true;
    case OpShape::Call: {
        mov(ecx, op.NextIp);
        // The push may not end the block, since the transfer to the target is still to come.
        Push(op, false);
        ExitTo(op.Imm, op.Counted);
        return true;
    }
    case OpShape::Ret:
        movzx(eax, word[rbx + WordAt(REG_SP)]);
        mov(rdi, qword[rbx + STACK_BASE_AT]);
        movzx(ecx, word[rdi + rax]);
        // The sum is cut to 16 bits and sign-extended, the form the assembler takes for a word
        // operand. With op.Imm 0xFFF0 it is 0xFFF2, passed as 0xFFFFFFF2, which moves SP by the
        // same amount modulo 64 KB.
        add(word[rbx + WordAt(REG_SP)], uint32_t(int16_t(uint16_t(2 + op.Imm))));
        // The count must be complete before ReturnTo, which compares r14d with the quiet run's
        // limit.
        add(r14d, op.Counted);
        ReturnTo();
        return true;
    case OpShape::Loop: {
        Xbyak::Label& taken = NewLabel();
        // The 16-bit subtraction comes before the test: CX 1 becomes 0 and falls through, while CX
        // 0 becomes 0xFFFF and jumps. It spoils the host flags, but a waiting record needs only
        // eax, ecx and r10.
        sub(word[rbx + WordAt(REG_CX)], 1);
        jne(taken, T_NEAR);
        ExitsOfBranch(op, taken);
        return true;
    }
    case OpShape::MovRegSeg:
        movzx(eax, word[rbx + SegmentAt(op.Reg)]);
        StoreRegister(true, op.Rm, eax);
        HoldInEax(true, op.Rm);
        keepsHostFlags = true;
        break;
    case OpShape::MovMemSeg:
        MemoryAddress(op);
        movzx(eax, word[rbx + SegmentAt(op.Reg)]);
        StoreMemory(op, true);
        break;
    case OpShape::PushSeg:
        movzx(ecx, word[rbx + SegmentAt(op.Reg)]);
        Push(op, true);
        break;
    case OpShape::PushMem:
        LoadOperand(op, ecx, true);
        Push(op, true);
        break;
    case OpShape::Convert: // neither touches the host flags
        if (t.Code == 0) {
            movsx(eax, byte[rbx + ByteAt(ByteRegisterOffset[REG_AL])]);
            mov(word[rbx + WordAt(REG_AX)], ax);
        } else {
            movzx(eax, word[rbx + WordAt(REG_AX)]);
            cwd();
            mov(word[rbx + WordAt(REG_DX)], dx);
        }
        keepsHostFlags = true;
        break;
    case OpShape::JumpReg:
    case OpShape::JumpMem:
        if (t.Shape == OpShape::JumpReg)
            LoadRegister(ecx, true, op.Rm);
        else
            LoadOperand(op, ecx, true);
        add(r14d, op.Counted);
        ReturnTo();
        return true;
    case OpShape::CallReg:
        // The target after the push, which changes no register but SP.
        if (op.Rm == REG_SP) return false;
        mov(ecx, op.NextIp);
        Push(op, false);
        // Loaded only now because the push takes the return address in ecx and may call a helper.
        LoadRegister(ecx, true, op.Rm);
        add(r14d, op.Counted);
        ReturnTo();
        return true;
    case OpShape::CallMem:
        // The target before the push, which may store over it; it waits in
        // IP, which nothing the push calls reads.
        LoadOperand(op, ecx, true);
        mov(word[rbx + IP_AT], cx);
        mov(ecx, op.NextIp);
        Push(op, false);
        movzx(ecx, word[rbx + IP_AT]);
        add(r14d, op.Counted);
        ReturnTo();
        return true;
    case OpShape::JumpIfCxZero: {
        Xbyak::Label& taken = NewLabel();
        cmp(word[rbx + WordAt(REG_CX)], 0);
        je(taken, T_NEAR);
        ExitsOfBranch(op, taken);
        return true;
    }
    case OpShape::SetFlag:
        // Code 0 clears IF, 1 clears DF and 2 sets DF: the stored value is 1 only for code 2.
        mov(dword[rbx + (t.Code == 0 ? IF_AT : DF_AT)], uint32_t(t.Code == 2));
        keepsHostFlags = true;
        break;
    case OpShape::Other:
        return false;
    }
    // Shapes that break out of the switch count as spoiling the host flags unless they say
    // otherwise, so a new one that says nothing is merely slower.
    if (!keepsHostFlags) hostFlags_ = HOST_FLAGS_NONE;
    return true;
}

// Lays down the links, the entry code, the instructions, the exit code and then the rare paths. An
// empty Entry means that there is no room and nothing was emitted. The addresses of block and of
// marks.Pages are built into the code, so both must stay in place as long as it can run.
NativeCode::Generator::Entry NativeCode::Generator::Emit(const TranslatedBlock& block,
                                                         const CodeMarks& marks,
                                                         std::vector<BlockOp>& calledOps,
                                                         const FlagsDeadAt& flagsDeadAt) {
    // Room for the largest block is asked for in advance, so that the area cannot run out halfway
    // through one.
    if (getSize() + MOST_BLOCK_CODE > codeBytes_) return {};
    // Host code holds the addresses of these copies, so the vector must never grow and move them.
    // A called operation takes two entries, itself and Resume: a block of 10 operations asks for
    // 22 free ones.
    if (calledOps.size() + 2 * (size_t(block.OpCount) + 1) > calledOps.capacity()) return {};
    block_ = &block;
    calledOps_ = &calledOps;
    flagsDeadAt_ = &flagsDeadAt;
    pendingRecord_ = nullptr;
    labels_.clear();
    rarePaths_.clear();
    leave_ = &NewLabel();
    countAndLeave_ = &NewLabel();
    // Other blocks may jump to this one's body in any state, so nothing is assumed at its start
    // about the flags, the record or eax.
    hostFlags_ = HOST_FLAGS_NONE;
    knownKind_ = UNKNOWN_KIND;
    eax_ = {};

    align(CACHE_LINE);
    links_ = reinterpret_cast<ChainLink*>(const_cast<uint8_t*>(getCurr()));
    linksTaken_ = 0;
    for (size_t i = 0; i < MOST_BLOCK_LINKS * sizeof(ChainLink); ++i)
        db(0);
    // The links are constructed after their bytes are emitted; the zeros would otherwise overwrite
    // them.
    for (size_t k = 0; k < MOST_BLOCK_LINKS; ++k)
        new (&links_[k]) ChainLink();
    align(CACHE_LINE);
    Entry entry;
    entry.Function = getCurr<NativeBlockFunction>();
    // Five pushes keep the stack 16-byte aligned for the calls.
    push(rbx);
    push(r12);
    push(r13);
    push(r14);
    push(r15);
    sub(rsp, FRAME_BYTES);
    mov(rbx, rdi);
    mov(r15, rsi);
    mov(r12, qword[rbx + MEMORY_AT]);
    add(r12, WRAP_AREA_SIZE);
    // The span is the lower of the write boundary and 1 MB, less the 64 KB below r12. A boundary
    // of 0xA0000 gives 0x90000.
    mov(eax, dword[rbx + BOUNDARY_AT]);
    mov(ecx, ONE_MB);
    cmp(eax, ecx);
    cmova(eax, ecx);
    sub(eax, WRAP_AREA_SIZE);
    mov(qword[rsp + SPAN_AT], rax);
    mov(r13, reinterpret_cast<size_t>(marks.Pages.data()));
    mov(r14d, dword[rbx + COUNT_AT]);
    // Linked blocks enter here, past the pushes and register loads, and so share the frame and
    // registers of the block that began the chain.
    entry.Body = getCurr();
    for (index_ = 0; index_ < block.OpCount; ++index_)
        if (!Op(block.Ops[index_])) CallOp(block.Ops[index_]);
    // Ops holds one entry more than OpCount, which tells where the block leads when its last
    // operation does not jump.
    const BlockOp& end = block.Ops[block.OpCount];
    ExitTo(end.Ip, end.Counted);
    L(*countAndLeave_);
    add(r14d, eax);
    L(*leave_);
    mov(dword[rbx + COUNT_AT], r14d);
    // A chain leaves through the exit code of the block it stopped in, so Last names that block
    // and not the one first entered.
    mov(rax, reinterpret_cast<size_t>(&block));
    mov(qword[r15 + LAST_AT], rax);
    add(rsp, FRAME_BYTES);
    pop(r15);
    pop(r14);
    pop(r13);
    pop(r12);
    pop(rbx);
    ret();
    // Rare paths stand after the return, out of the usual flow. They refer to labels in labels_,
    // so they must run before it is cleared, and none may call Rarely, as that would change the
    // list being walked.
    for (const auto& path : rarePaths_)
        path();
    rarePaths_.clear();
    labels_.clear();
    return entry;
}

bool NativeCode::Available() {
    return true;
}

NativeCode::NativeCode(size_t codeBytes)
    : generator_(std::make_unique<Generator>(std::max(codeBytes, MOST_BLOCK_CODE))) {
    // Reserved once; clearing the vector keeps the capacity that Emit checks against.
    calledOps_.reserve(CALLED_OPS_CAPACITY);
}

bool NativeCode::Emit(TranslatedBlock& block, const CodeMarks& marks,
                      const FlagsDeadAt& flagsDeadAt) {
    const Generator::Entry entry = generator_->Emit(block, marks, calledOps_, flagsDeadAt);
    // On failure both fields become null, which also drops any host code the block had before.
    block.Native = entry.Function;
    block.NativeBody = entry.Body;
    return entry.Function != nullptr;
}

// The next block is written over the old code, so no function, body or link obtained earlier may
// be used after this. The blocks' own pointers are not reset here.
void NativeCode::Clear() {
    generator_->reset();
    calledOps_.clear();
}

#else // no host code on this host: the translator keeps the threaded form

class NativeCode::Generator {};

bool NativeCode::Available() {
    return false;
}
NativeCode::NativeCode(size_t) {}
bool NativeCode::Emit(TranslatedBlock&, const CodeMarks&, const FlagsDeadAt&) {
    return false;
}
void NativeCode::Clear() {}

#endif

// Defined here because destroying the unique_ptr needs the complete Generator, which the header
// only declares.
NativeCode::~NativeCode() = default;

} // namespace vemlo
