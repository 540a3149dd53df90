// The x86-64 code generator for translated blocks. Register use inside a
// chain: rbx the CpuState, r12 guest memory from 64 KB on (where direct
// stores start), r13 the code page marks, r15 the translator's ChainState,
// r14d InstructionCount (in CpuState only around calls and where the chain
// ends); rax, rcx, rdx, rsi, rdi and r8-r10 hold one instruction's values;
// the stack frame the span of direct stores above r12 and a host address
// kept across a call on a rare path. All that survives from one instruction
// to the next is the host's flags, which a conditional jump may take from
// the instruction before it, eax, which may still hold the register that
// instruction stored, and before a jump at the block's end eax, ecx and r10,
// from which its exits write a flag record left to them.
#include "NativeCode.h"

#if defined(__x86_64__) && __has_include(<xbyak/xbyak.h>)
#define VEMLO_HOST_CODE 1
#include "BlockOps.h"

#include <xbyak/xbyak.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <new>
#include <stdexcept>
#endif

namespace vemlo {

#ifdef VEMLO_HOST_CODE

namespace {

using namespace Xbyak::util;

// More than the host code of the longest block with all its rare paths.
constexpr size_t MOST_BLOCK_CODE = size_t(24) << 10;
constexpr size_t CALLED_OPS_CAPACITY = size_t(1) << 17;
// Links of one block: both ways of its last instruction and the end of the
// block, or a return's two. They stand in the code area just before the
// block's function, so that exits reach them relative to rip, on cache lines
// of their own.
constexpr size_t MOST_BLOCK_LINKS = 3;
constexpr int CACHE_LINE = 64;
// The stack frame of a chain, 16 bytes so that calls find the stack aligned.
constexpr uint32_t FRAME_BYTES = 16;
constexpr int32_t SPAN_AT = 0;         // of direct stores above r12
constexpr int32_t KEPT_ADDRESS_AT = 8; // across a call on a rare path

// Returned by the operation that follows a called one: go on in host code.
constexpr uint32_t RESUME = 0x80000000u;
uint32_t Resume(CpuState&, const BlockOp&, const TranslatedBlock&) {
    return RESUME;
}

// The rare paths of the host code.
bool StoreReachesCode(CpuState& cpu, const uint8_t* host, const TranslatedBlock& block) {
    return StoreHitsCode(cpu, host, block);
}
void StoreSlowly(CpuState& cpu, uint8_t* host, uint32_t value, uint32_t word) {
    if (word)
        WriteSlow16(cpu, host, uint16_t(value));
    else
        WriteSlow8(cpu, host, uint8_t(value));
}
void BringCarryUpToDate(CpuState& cpu) {
    EvaluateCarry(cpu);
}
void BringFlagsUpToDateUnlessLogic(CpuState& cpu) {
    EvaluateUnlessLogic(cpu);
}
void BringShiftFlagsUpToDate(CpuState& cpu) {
    PrepareShiftFlags<ShiftOp::Shl>(cpu);
}
void BringRotateFlagsUpToDate(CpuState& cpu) {
    PrepareShiftFlags<ShiftOp::Rol>(cpu);
}

// Guest state inside CpuState.
constexpr int32_t WordAt(int reg) {
    return int32_t(offsetof(CpuState, Words) + 2 * size_t(reg));
}
constexpr int32_t ByteAt(int offset) {
    return int32_t(offsetof(CpuState, Words) + size_t(offset));
}
constexpr int32_t IP_AT = int32_t(offsetof(CpuState, IP));
constexpr int32_t CARRY_IN_AT = int32_t(offsetof(CpuState, LazyCarryIn));
constexpr int32_t CF_AT = int32_t(offsetof(CpuState, CF));
constexpr int32_t AF_AT = int32_t(offsetof(CpuState, AF));
constexpr int32_t OF_AT = int32_t(offsetof(CpuState, OF));
constexpr int32_t RESULT_AT = int32_t(offsetof(CpuState, LazyResult));
constexpr int32_t OPERAND1_AT = int32_t(offsetof(CpuState, LazyOperand1));
constexpr int32_t OPERAND2_AT = int32_t(offsetof(CpuState, LazyOperand2));
constexpr int32_t KIND_AT = int32_t(offsetof(CpuState, LazyKind));
constexpr int32_t BOUNDARY_AT = int32_t(offsetof(CpuState, WriteBoundary));
constexpr int32_t STACK_BASE_AT = int32_t(offsetof(CpuState, StackBase));
// The code page of guest memory at r12.
constexpr int32_t FIRST_DIRECT_PAGE = int32_t(WRAP_AREA_SIZE >> CODE_PAGE_BITS);
constexpr int32_t MEMORY_AT = int32_t(offsetof(CpuState, GuestMemoryBase));
constexpr int32_t COUNT_AT = int32_t(offsetof(CpuState, InstructionCount));
constexpr int32_t QUIET_LIMIT_AT = int32_t(offsetof(CpuState, QuietLimit));

// The translator's side, around a chain of blocks.
constexpr int32_t LAST_AT = int32_t(offsetof(ChainState, Last));
constexpr int32_t OPEN_LINK_AT = int32_t(offsetof(ChainState, OpenLink));
constexpr int32_t OPEN_TARGET_AT = int32_t(offsetof(ChainState, OpenTarget));
// An exit's link.
constexpr int32_t LINK_BODY_AT = int32_t(offsetof(ChainLink, Body));
constexpr int32_t LINK_EPOCH_AT = int32_t(offsetof(ChainLink, Epoch));
constexpr int32_t LINK_KEY_AT = int32_t(offsetof(ChainLink, Key));
constexpr int32_t LINK_SIZE = int32_t(sizeof(ChainLink));
// The epoch beside the page marks r13 points at.
constexpr int32_t EPOCH_FROM_PAGES =
    int32_t(offsetof(CodeMarks, Epoch)) - int32_t(offsetof(CodeMarks, Pages));

int32_t BaseAt(BaseField field) {
    if (field == &CpuState::CodeBase) return int32_t(offsetof(CpuState, CodeBase));
    if (field == &CpuState::ExtraBase) return int32_t(offsetof(CpuState, ExtraBase));
    if (field == &CpuState::StackDataBase) return int32_t(offsetof(CpuState, StackDataBase));
    if (field == &CpuState::StackBase) return STACK_BASE_AT;
    return int32_t(offsetof(CpuState, DataBase));
}

// The host flags that match the guest's after the last flag-setting
// instruction: all six, all but CF (INC, DEC), or none.
enum HostFlags { HOST_FLAGS_NONE, HOST_FLAGS_BUT_CARRY, HOST_FLAGS_ALL };

// The flags each condition reads: whether it needs CF.
bool ReadsCarry(Condition c) {
    return c == Condition::B || c == Condition::AE || c == Condition::BE || c == Condition::A;
}

constexpr int UNKNOWN_KIND = -1;

} // namespace

class NativeCode::Generator : public Xbyak::CodeGenerator {
  public:
    explicit Generator(size_t codeBytes) : CodeGenerator(codeBytes), codeBytes_(codeBytes) {}

    // The function, and where chained blocks enter it.
    struct Entry {
        NativeBlockFunction Function = nullptr;
        const void* Body = nullptr;
    };
    Entry Emit(const TranslatedBlock& block, const CodeMarks& marks,
               std::vector<BlockOp>& calledOps, const FlagsDeadAt& flagsDeadAt);

  private:
    const size_t codeBytes_;
    // ---- per block ----
    const TranslatedBlock* block_ = nullptr;
    std::vector<BlockOp>* calledOps_ = nullptr;
    const FlagsDeadAt* flagsDeadAt_ = nullptr;
    uint32_t index_ = 0; // of the operation being emitted
    // The flag record of the instruction before a jump at the block's end,
    // written by each exit unless the block it leads to sets every flag
    // before it reads one. It takes eax, ecx and r10, which the jumps keep.
    std::function<void()> pendingRecord_;
    ChainLink* links_ = nullptr; // MOST_BLOCK_LINKS of them
    size_t linksTaken_ = 0;
    ChainLink* TakeLink() {
        if (linksTaken_ == MOST_BLOCK_LINKS) throw std::logic_error("too many exits in one block");
        return &links_[linksTaken_++];
    }
    Xbyak::Label* leave_ = nullptr;         // back to the translator
    Xbyak::Label* countAndLeave_ = nullptr; // the same, adding eax to the count first
    std::deque<Xbyak::Label> labels_;
    std::vector<std::function<void()>> rarePaths_;
    HostFlags hostFlags_ = HOST_FLAGS_NONE;
    int knownKind_ = UNKNOWN_KIND; // LazyKind as the code before has left it
    // The guest register eax holds (zero-extended) where an instruction
    // stored it last: the instructions after it take it from there instead
    // of from memory, which breaks the chain through a store and a load. It
    // holds only as long as the code emitted since is known to keep eax:
    // any other code (a flag evaluation, a call, a rare path joining at a
    // label) ends it by moving the code's end past At, so code added later
    // cannot take a stale eax by forgetting to say that it changes it.
    static constexpr size_t NOWHERE = ~size_t(0);
    struct Held {
        bool Word = false;
        uint8_t Reg = 0;
        size_t At = NOWHERE; // the code's size when eax was known to hold it
    };
    Held eax_;
    bool EaxHolds(bool wide, uint8_t reg) const {
        return eax_.At == getSize() && eax_.Word == wide && eax_.Reg == reg;
    }
    // The instruction emitted last leaves reg in eax.
    void HoldInEax(bool wide, uint8_t reg) { eax_ = {wide, reg, getSize()}; }
    // Runs emit; if keeps (emit leaves eax and the register it holds alone),
    // what eax held before it still holds after it.
    template <class Emit> void KeepingEax(bool keeps, const Emit& emit) {
        const bool held = keeps && eax_.At == getSize();
        emit();
        if (held) eax_.At = getSize();
    }
    // A place other code jumps to: eax may hold anything there.
    void L(Xbyak::Label& label) {
        CodeGenerator::L(label);
        eax_.At = NOWHERE;
    }

    Xbyak::Label& NewLabel() { return labels_.emplace_back(); }
    // Whether the flag record of this instruction can be left to the exits:
    // the next one is a jump that keeps eax, ecx and r10 (one on the host
    // flags this instruction leaves, with or without CF as it sets it), or
    // the block ends.
    bool RecordCanWait(bool setsCarry) const {
        if (index_ + 1 == block_->OpCount) return true;
        const BlockOp& next = block_->Ops[index_ + 1];
        switch (next.Traits.Shape) {
        case OpShape::Jump:
        case OpShape::Loop:
            return true;
        case OpShape::JumpIf:
            return setsCarry || !ReadsCarry(Condition(next.Traits.Code));
        default:
            return false;
        }
    }
    void WritePendingRecord() {
        if (!pendingRecord_) return;
        pendingRecord_();
        pendingRecord_ = nullptr;
    }
    void Rarely(std::function<void()> path) { rarePaths_.push_back(std::move(path)); }
    // What is called sees InstructionCount, and may change it.
    void CallHelper(const void* function) {
        mov(dword[rbx + COUNT_AT], r14d);
        mov(rax, reinterpret_cast<size_t>(function));
        call(rax);
        mov(r14d, dword[rbx + COUNT_AT]);
    }
    // Ends the chain with IP and the count the operation sets.
    void EndWith(uint16_t ip, uint32_t counted) {
        mov(word[rbx + IP_AT], ip);
        add(r14d, counted);
        jmp(*leave_, T_NEAR);
    }
    // Ends the block at ip and goes on into the block there if it is linked
    // and current, until the count reaches the quiet run's limit.
    void ExitTo(uint16_t ip, uint32_t counted);
    // Ends the block with RET's target in cx: goes on into one of the two
    // blocks this return led to last if it is the one there.
    void ReturnTo();
    // Whether the quiet run goes on: to no if not.
    void GoOnUnlessQuietRunEnds(Xbyak::Label& no);

    bool Op(const BlockOp& op);
    void CallOp(const BlockOp& op);
    // Calls the operation; goes on at resume unless it ended the block.
    void CallOpResuming(const BlockOp& op, Xbyak::Label& resume);

    // ---- operands ----
    void LoadRegister(const Xbyak::Reg32& to, bool wide, uint8_t reg) {
        const bool intoEax = to.getIdx() == eax.getIdx();
        if (EaxHolds(wide, reg)) {
            if (!intoEax) KeepingEax(true, [&] { mov(to, eax); });
            return;
        }
        KeepingEax(!intoEax, [&] {
            if (wide)
                movzx(to, Xbyak::util::word[rbx + WordAt(reg)]);
            else
                movzx(to, byte[rbx + ByteAt(reg)]);
        });
    }
    // Bytes of CpuState::Words a register of the width covers.
    static int FirstByte(bool word, uint8_t reg) { return word ? 2 * reg : reg; }
    static bool Overlap(bool word1, uint8_t reg1, bool word2, uint8_t reg2) {
        const int a = FirstByte(word1, reg1), b = FirstByte(word2, reg2);
        return a < b + (word2 ? 2 : 1) && b < a + (word1 ? 2 : 1);
    }
    void StoreRegister(bool wide, uint8_t reg, const Xbyak::Reg32& from) {
        // eax keeps what it held unless the store replaces part of that
        // register with something else.
        const bool fromEax = from.getIdx() == eax.getIdx();
        const bool keeps = !Overlap(wide, reg, eax_.Word, eax_.Reg) ||
                           (fromEax && wide == eax_.Word && reg == eax_.Reg);
        KeepingEax(keeps, [&] {
            if (wide)
                mov(Xbyak::util::word[rbx + WordAt(reg)], from.cvt16());
            else
                mov(byte[rbx + ByteAt(reg)], from.cvt8());
        });
    }
    // edx = the offset of the memory operand; rdi = its host address.
    void EffectiveOffset(const BlockOp& op);
    // Both keep eax.
    void MemoryAddress(const BlockOp& op) {
        KeepingEax(true, [&] {
            EffectiveOffset(op);
            mov(rdi, qword[rbx + BaseAt(op.Base)]);
            lea(rdi, ptr[rdi + rdx]); // unlike ADD, keeps the host flags
        });
    }
    void LoadMemory(const Xbyak::Reg32& to, bool wide) {
        if (wide)
            movzx(to, Xbyak::util::word[rdi]);
        else
            movzx(to, byte[rdi]);
    }
    // The memory operand into to, its address kept nowhere.
    void LoadOperand(const BlockOp& op, const Xbyak::Reg32& to, bool wide) {
        KeepingEax(to.getIdx() != eax.getIdx(), [&] {
            EffectiveOffset(op);
            mov(rdi, qword[rbx + BaseAt(op.Base)]);
            if (wide)
                movzx(to, Xbyak::util::word[rdi + rdx]);
            else
                movzx(to, byte[rdi + rdx]);
        });
    }
    // eax to the memory operand at rdi through the write path.
    void StoreMemory(const BlockOp& op, bool word);
    // After a store into a marked page: ends the block if it reached its code.
    void CheckCode(const BlockOp& op, Xbyak::Label& done, bool mayEnd);
    void Push(const BlockOp& op, bool mayEnd);

    // ---- flags ----
    // mayWait: nothing of the instruction follows that could end the block.
    void Alu(const BlockOp& op, bool immediate, bool mayWait);
    // The source of an ALU operation: the immediate, or ecx.
    struct AluSource {
        bool Immediate;
        uint32_t Imm; // within the width
    };
    // Parts of the lazy record.
    void RecordOperands(const Xbyak::Reg32& destination, const AluSource& source);
    void RecordAside(int code, const AluSource& source, const Xbyak::Reg32& scratch);
    void RecordKind(LazyFlagKind kind);
    void BringCarryIntoState();
    bool Shift(const BlockOp& op);
    // ADD and SUB records, whose flags host code can take from the record
    // itself (ADC, SBB and the rest go to their evaluators).
    static bool PlainArithmetic(int kind) {
        return kind == LAZY_ADD8 || kind == LAZY_ADD16 || kind == LAZY_SUB8 || kind == LAZY_SUB16;
    }
    void LoadRecord(const Xbyak::Reg32& to, bool narrow, int32_t at) {
        if (narrow)
            movzx(to, byte[rbx + at]);
        else
            movzx(to, word[rbx + at]);
    }
    // OF and AF of the pending ADD or SUB into CpuState, as the evaluators
    // compute them, the record kept.
    void BringOverflowAuxiliaryIntoState();
    // Flags as a logic record or none: what multiply and rotate need.
    void BringFlagsUnlessLogic(const void* helper);
    bool MultiplyOrDivide(const BlockOp& op);
    void JumpOnHostFlags(Condition c, Xbyak::Label& to);
};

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
        mov(dword[rbx + CF_AT], 0);
        mov(dword[rbx + OF_AT], 0);
        mov(dword[rbx + AF_AT], 0);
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

// MUL, IMUL and DIV as MulRm, ImulRm and DivRm do them; a divide error (or
// a quotient too large) is left to the operation, which enters interrupt 0.
bool NativeCode::Generator::MultiplyOrDivide(const BlockOp& op) {
    const bool wide = op.Traits.Word;
    const int member = op.Traits.Code; // 4 MUL, 5 IMUL, 6 DIV
    const auto loadSource = [&] {
        if (op.Traits.Shape == OpShape::MulDivMem) {
            LoadOperand(op, ecx, wide);
        } else {
            LoadRegister(ecx, wide, op.Rm);
        }
    };
    if (member != 6) {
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
    else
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

// The operation itself, with the next one after it in the called copies.
void NativeCode::Generator::CallOpResuming(const BlockOp& op, Xbyak::Label& resume) {
    calledOps_->push_back(op);
    const BlockOp* called = &calledOps_->back();
    calledOps_->emplace_back().Run = &Resume;
    mov(rdi, rbx);
    mov(rsi, reinterpret_cast<size_t>(called));
    mov(rdx, reinterpret_cast<size_t>(block_));
    CallHelper(reinterpret_cast<const void*>(op.Run));
    cmp(eax, RESUME);
    jne(*countAndLeave_, T_NEAR);
    jmp(resume, T_NEAR);
}

void NativeCode::Generator::CallOp(const BlockOp& op) {
    Xbyak::Label& after = NewLabel();
    CallOpResuming(op, after);
    L(after);
    hostFlags_ = HOST_FLAGS_NONE;
    knownKind_ = UNKNOWN_KIND;
}

// Host code for op; false when it has none (the operation is called).
bool NativeCode::Generator::Op(const BlockOp& op) {
    const OpTraits t = op.Traits;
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
        if (t.FlagsDead && keeps) return true;
        if (adcOrSbb) BringCarryIntoState();
        if (t.Shape == OpShape::AluRegMem) {
            LoadOperand(op, ecx, wide);
        } else if (t.Shape == OpShape::AluRegReg) {
            LoadRegister(ecx, wide, op.Rm);
        }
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
        Alu(op, t.Shape == OpShape::AluMemImm, keeps);
        if (!keeps) {
            StoreMemory(op, wide);
            hostFlags_ = HOST_FLAGS_NONE;
        }
        return true;
    case OpShape::IncDecReg: {
        const bool increment = t.Code != 0;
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
        const bool waits = RecordCanWait(false);
        if (waits) {
            mov(r10d, eax);
            pendingRecord_ = [this, kind] {
                mov(dword[rbx + OPERAND1_AT], r10d);
                mov(dword[rbx + RESULT_AT], eax);
                mov(dword[rbx + KIND_AT], uint32_t(kind));
            };
        } else {
            mov(dword[rbx + OPERAND1_AT], eax);
            lea(ecx, ptr[rax + (increment ? 1 : -1)]);
            mov(dword[rbx + RESULT_AT], ecx);
        }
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
        if (hostFlags_ == HOST_FLAGS_NONE) {
            add(word[rbx + WordAt(REG_SP)], 2);
        } else { // keeps the host flags
            lea(eax, ptr[rax + 2]);
            mov(word[rbx + WordAt(REG_SP)], ax);
        }
        mov(word[rbx + WordAt(op.Rm)], cx);
        keepsHostFlags = true;
        break;
    case OpShape::JumpIf: {
        const Condition c = Condition(t.Code);
        const bool matches =
            hostFlags_ == HOST_FLAGS_ALL || (hostFlags_ == HOST_FLAGS_BUT_CARRY && !ReadsCarry(c));
        if (!matches) {
            WritePendingRecord();
            return false;
        }
        Xbyak::Label& taken = NewLabel();
        JumpOnHostFlags(c, taken);
        ExitTo(op.NextIp, op.Counted);
        L(taken);
        ExitTo(op.Imm, op.Counted);
        return true;
    }
    case OpShape::Jump:
        ExitTo(op.Imm, op.Counted);
        return true;
    case OpShape::Call: {
        mov(ecx, op.NextIp);
        Push(op, false);
        ExitTo(op.Imm, op.Counted);
        return true;
    }
    case OpShape::Ret:
        movzx(eax, word[rbx + WordAt(REG_SP)]);
        mov(rdi, qword[rbx + STACK_BASE_AT]);
        movzx(ecx, word[rdi + rax]);
        add(word[rbx + WordAt(REG_SP)], uint32_t(int16_t(uint16_t(2 + op.Imm))));
        add(r14d, op.Counted);
        ReturnTo();
        return true;
    case OpShape::Loop: {
        Xbyak::Label& taken = NewLabel();
        sub(word[rbx + WordAt(REG_CX)], 1);
        jne(taken, T_NEAR);
        ExitTo(op.NextIp, op.Counted);
        L(taken);
        ExitTo(op.Imm, op.Counted);
        return true;
    }
    case OpShape::Other:
        return false;
    }
    if (!keepsHostFlags) hostFlags_ = HOST_FLAGS_NONE;
    return true;
}

void NativeCode::Generator::GoOnUnlessQuietRunEnds(Xbyak::Label& no) {
    cmp(r14d, dword[rbx + QUIET_LIMIT_AT]);
    jae(no, T_NEAR);
}

void NativeCode::Generator::ReturnTo() {
    ChainLink* links = TakeLink();
    TakeLink(); // the second, just after the first
    Xbyak::Label& second = NewLabel();
    Xbyak::Label& secondStale = NewLabel();
    Xbyak::Label& neither = NewLabel();
    Xbyak::Label& open = NewLabel();
    static_assert(BlockKey(0, 1) == 0x10000, "a key holds IP above CS");
    shl(ecx, 16); // the target's key
    if (block_->Cs != 0) or_(ecx, uint32_t(block_->Cs));
    mov(rdx, reinterpret_cast<size_t>(links));
    GoOnUnlessQuietRunEnds(open);
    mov(r8, qword[r13 + EPOCH_FROM_PAGES]);
    cmp(ecx, dword[rdx + LINK_KEY_AT]);
    jne(second, T_NEAR);
    cmp(r8, qword[rdx + LINK_EPOCH_AT]);
    jne(open, T_NEAR);
    jmp(qword[rdx + LINK_BODY_AT]);
    L(second);
    cmp(ecx, dword[rdx + LINK_SIZE + LINK_KEY_AT]);
    jne(neither, T_NEAR);
    cmp(r8, qword[rdx + LINK_SIZE + LINK_EPOCH_AT]);
    jne(secondStale, T_NEAR);
    jmp(qword[rdx + LINK_SIZE + LINK_BODY_AT]);
    Rarely([this, &secondStale, &neither, &open] {
        L(secondStale);
        add(rdx, LINK_SIZE);
        jmp(open, T_NEAR);
        // A new target: the last one moves to the second link and the
        // translator links the first.
        L(neither);
        static_assert(sizeof(ChainLink) == 24, "a link moves as three quad words");
        for (int32_t at = 0; at < LINK_SIZE; at += 8) {
            mov(r8, qword[rdx + at]);
            mov(qword[rdx + LINK_SIZE + at], r8);
        }
        jmp(open, T_NEAR);
    });
    L(open);
    mov(esi, ecx);
    shr(esi, 16);
    mov(word[rbx + IP_AT], si);
    mov(qword[r15 + OPEN_LINK_AT], rdx);
    mov(dword[r15 + OPEN_TARGET_AT], ecx);
    jmp(*leave_, T_NEAR);
}

// IP is stored only where the chain ends: within it no host code reads it,
// and the operations that do set it themselves.
void NativeCode::Generator::ExitTo(uint16_t ip, uint32_t counted) {
    Xbyak::Label& open = NewLabel();
    ChainLink* link = TakeLink();
    const uint32_t target = BlockKey(block_->Cs, ip);
    // A record left to the exits waits on only into a block that sets every
    // flag before it reads one; the link is made only into such a block.
    const bool recordWaits = pendingRecord_ && (*flagsDeadAt_)(target);
    if (pendingRecord_ && !recordWaits) pendingRecord_();
    link->NeedsFlagsDead = recordWaits;
    add(r14d, counted);
    GoOnUnlessQuietRunEnds(open);
    mov(r8, qword[r13 + EPOCH_FROM_PAGES]);
    cmp(r8, qword[rip + static_cast<const void*>(&link->Epoch)]);
    jne(open, T_NEAR);
    jmp(qword[rip + static_cast<const void*>(&link->Body)]);
    L(open);
    if (recordWaits) pendingRecord_();
    mov(word[rbx + IP_AT], ip);
    mov(rdx, reinterpret_cast<size_t>(link));
    mov(qword[r15 + OPEN_LINK_AT], rdx);
    mov(dword[r15 + OPEN_TARGET_AT], target);
    jmp(*leave_, T_NEAR);
}

NativeCode::Generator::Entry NativeCode::Generator::Emit(const TranslatedBlock& block,
                                                         const CodeMarks& marks,
                                                         std::vector<BlockOp>& calledOps,
                                                         const FlagsDeadAt& flagsDeadAt) {
    if (getSize() + MOST_BLOCK_CODE > codeBytes_) return {};
    if (calledOps.size() + 2 * (size_t(block.OpCount) + 1) > calledOps.capacity()) return {};
    block_ = &block;
    calledOps_ = &calledOps;
    flagsDeadAt_ = &flagsDeadAt;
    pendingRecord_ = nullptr;
    labels_.clear();
    rarePaths_.clear();
    leave_ = &NewLabel();
    countAndLeave_ = &NewLabel();
    hostFlags_ = HOST_FLAGS_NONE;
    knownKind_ = UNKNOWN_KIND;
    eax_ = {};

    align(CACHE_LINE);
    links_ = reinterpret_cast<ChainLink*>(const_cast<uint8_t*>(getCurr()));
    linksTaken_ = 0;
    for (size_t i = 0; i < MOST_BLOCK_LINKS * sizeof(ChainLink); ++i)
        db(0);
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
    mov(eax, dword[rbx + BOUNDARY_AT]);
    mov(ecx, ONE_MB);
    cmp(eax, ecx);
    cmova(eax, ecx);
    sub(eax, WRAP_AREA_SIZE);
    mov(qword[rsp + SPAN_AT], rax);
    mov(r13, reinterpret_cast<size_t>(marks.Pages.data()));
    mov(r14d, dword[rbx + COUNT_AT]);
    entry.Body = getCurr();
    for (index_ = 0; index_ < block.OpCount; ++index_)
        if (!Op(block.Ops[index_])) CallOp(block.Ops[index_]);
    const BlockOp& end = block.Ops[block.OpCount];
    ExitTo(end.Ip, end.Counted);
    L(*countAndLeave_);
    add(r14d, eax);
    L(*leave_);
    mov(dword[rbx + COUNT_AT], r14d);
    mov(rax, reinterpret_cast<size_t>(&block));
    mov(qword[r15 + LAST_AT], rax);
    add(rsp, FRAME_BYTES);
    pop(r15);
    pop(r14);
    pop(r13);
    pop(r12);
    pop(rbx);
    ret();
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
    calledOps_.reserve(CALLED_OPS_CAPACITY);
}

bool NativeCode::Emit(TranslatedBlock& block, const CodeMarks& marks,
                      const FlagsDeadAt& flagsDeadAt) {
    const Generator::Entry entry = generator_->Emit(block, marks, calledOps_, flagsDeadAt);
    block.Native = entry.Function;
    block.NativeBody = entry.Body;
    return entry.Function != nullptr;
}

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

NativeCode::~NativeCode() = default;

} // namespace vemlo
