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
//
// The generator is one class over several files, one per concern:
// NativeCode.cpp the block's frame and the instructions' dispatch,
// NativeMemory.cpp operands in memory and stores, NativeFlags.cpp ALU
// operations and the lazy flag records, NativeShifts.cpp shifts, multiply
// and divide, NativeExits.cpp calls of operations, exits and links.
#pragma once

#include "cpu/translate/NativeCode.h"

#if defined(__x86_64__) && __has_include(<xbyak/xbyak.h>)
#define VEMLO_HOST_CODE 1
#include "cpu/translate/BlockOps.h"

#include <xbyak/xbyak.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <stdexcept>

namespace vemlo::native {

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
inline uint32_t Resume(CpuState&, const BlockOp&, const TranslatedBlock&) {
    return RESUME;
}

// The rare paths of the host code.
inline bool StoreReachesCode(CpuState& cpu, const uint8_t* host, const TranslatedBlock& block) {
    return StoreHitsCode(cpu, host, block);
}
inline void StoreSlowly(CpuState& cpu, uint8_t* host, uint32_t value, uint32_t word) {
    if (word)
        WriteSlow16(cpu, host, uint16_t(value));
    else
        WriteSlow8(cpu, host, uint8_t(value));
}
inline void BringCarryUpToDate(CpuState& cpu) {
    EvaluateCarry(cpu);
}
inline void BringFlagsUpToDateUnlessLogic(CpuState& cpu) {
    EvaluateUnlessLogic(cpu);
}
inline void BringShiftFlagsUpToDate(CpuState& cpu) {
    PrepareShiftFlags<ShiftOp::Shl>(cpu);
}
inline void BringRotateFlagsUpToDate(CpuState& cpu) {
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
constexpr int32_t SegmentAt(int segment) {
    return int32_t(offsetof(CpuState, SegmentRegisters) + 2 * size_t(segment));
}
constexpr int32_t CARRY_IN_AT = int32_t(offsetof(CpuState, LazyCarryIn));
constexpr int32_t CF_AT = int32_t(offsetof(CpuState, CF));
constexpr int32_t AF_AT = int32_t(offsetof(CpuState, AF));
constexpr int32_t OF_AT = int32_t(offsetof(CpuState, OF));
constexpr int32_t IF_AT = int32_t(offsetof(CpuState, IF));
constexpr int32_t DF_AT = int32_t(offsetof(CpuState, DF));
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

inline int32_t BaseAt(BaseField field) {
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
inline bool ReadsCarry(Condition c) {
    return c == Condition::B || c == Condition::AE || c == Condition::BE || c == Condition::A;
}

constexpr int UNKNOWN_KIND = -1;

} // namespace vemlo::native

namespace vemlo {

using namespace native;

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
    // A conditional branch's two exits: on to the next instruction, and at
    // taken (which the branch jumps to) to its target.
    void ExitsOfBranch(const BlockOp& op, Xbyak::Label& taken) {
        ExitTo(op.NextIp, op.Counted);
        L(taken);
        ExitTo(op.Imm, op.Counted);
    }
    // Ends the block with RET's target in cx: goes on into one of the two
    // blocks this return led to last if it is the one there.
    void ReturnTo();
    // The same with the target's CS:IP in ecx, as a block's Key.
    void JumpToKey();
    // Whether the quiet run goes on: to no if not.
    void GoOnUnlessQuietRunEnds(Xbyak::Label& no);

    bool Op(const BlockOp& op);
    void CallOp(const BlockOp& op);
    void CallLastOp(const BlockOp& op);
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

} // namespace vemlo

#endif
