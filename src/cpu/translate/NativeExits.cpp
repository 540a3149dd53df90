// Host code that leaves the host code: calls of operations, exits into
// linked blocks and the return's comparison with its last two targets.
#include "cpu/translate/NativeGenerator.h"

#ifdef VEMLO_HOST_CODE

namespace vemlo {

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
    hostFlags_ = HOST_FLAGS_NONE;
    knownKind_ = UNKNOWN_KIND;
    if (index_ + 1 == block_->OpCount) return CallLastOp(op);
    Xbyak::Label& after = NewLabel();
    CallOpResuming(op, after);
    L(after);
}

// The block's last operation leaves CS:IP where the block leads (a far
// transfer, an interrupt, an instruction the interpreter did, or the end of
// the block after it): it runs as it is, and the block goes on into one of
// the two blocks this exit led to last if it is the one there.
void NativeCode::Generator::CallLastOp(const BlockOp& op) {
    mov(rdi, rbx);
    mov(rsi, reinterpret_cast<size_t>(&op));
    mov(rdx, reinterpret_cast<size_t>(block_));
    CallHelper(reinterpret_cast<const void*>(op.Run));
    add(r14d, eax);
    static_assert(BlockKey(1, 0) == 1 && BlockKey(0, 1) == 0x10000, "a key holds IP above CS");
    movzx(ecx, word[rbx + SegmentAt(SEG_CS)]);
    KeepingEax(false, [&] {
        movzx(eax, word[rbx + IP_AT]);
        shl(eax, 16);
        or_(ecx, eax);
    });
    JumpToKey();
}

void NativeCode::Generator::GoOnUnlessQuietRunEnds(Xbyak::Label& no) {
    cmp(r14d, dword[rbx + QUIET_LIMIT_AT]);
    jae(no, T_NEAR);
}

void NativeCode::Generator::ReturnTo() {
    static_assert(BlockKey(0, 1) == 0x10000, "a key holds IP above CS");
    shl(ecx, 16); // the target's key
    if (block_->Cs != 0) or_(ecx, uint32_t(block_->Cs));
    JumpToKey();
}

void NativeCode::Generator::JumpToKey() {
    ChainLink* links = TakeLink();
    TakeLink(); // the second, just after the first
    links->FirstOfPair = true;
    Xbyak::Label& second = NewLabel();
    Xbyak::Label& secondStale = NewLabel();
    Xbyak::Label& open = NewLabel();
    mov(rdx, reinterpret_cast<size_t>(links));
    GoOnUnlessQuietRunEnds(open);
    mov(r8, qword[r13 + EPOCH_FROM_PAGES]);
    cmp(ecx, dword[rdx + LINK_KEY_AT]);
    jne(second, T_NEAR);
    cmp(r8, qword[rdx + LINK_EPOCH_AT]);
    jne(open, T_NEAR);
    jmp(qword[rdx + LINK_BODY_AT]);
    L(second);
    // Neither: the translator links the first to the new target, which
    // moves the target it held to the second.
    cmp(ecx, dword[rdx + LINK_SIZE + LINK_KEY_AT]);
    jne(open, T_NEAR);
    cmp(r8, qword[rdx + LINK_SIZE + LINK_EPOCH_AT]);
    jne(secondStale, T_NEAR);
    jmp(qword[rdx + LINK_SIZE + LINK_BODY_AT]);
    Rarely([this, &secondStale, &open] {
        L(secondStale);
        add(rdx, LINK_SIZE);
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

} // namespace vemlo

#endif
