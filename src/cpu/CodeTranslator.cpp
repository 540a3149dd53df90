// The block cache: direct-mapped by linear address, each slot one block. A
// block is entered only at the CS:IP it was made for and only while guest
// memory still holds its bytes; otherwise the slot is translated afresh.
#include "CodeTranslator.h"

namespace vemlo {

namespace {

constexpr uint32_t CACHE_BITS = 13;
constexpr uint32_t CACHE_SLOTS = 1u << CACHE_BITS;

uint32_t SlotOf(uint32_t linear) {
    return (linear * 2654435761u) >> (32 - CACHE_BITS);
}

bool Holds(TranslatedBlock& block, const CpuState& cpu) {
    return block.Valid && block.Ip == cpu.IP && block.Cs == cpu.SegmentRegisters[SEG_CS] &&
           CodeStillHeld(cpu, block);
}

} // namespace

// The usual case, kept inline: one of the block's successors as last seen,
// already compared in this epoch.
inline TranslatedBlock* CodeTranslator::ComparedSuccessor(const TranslatedBlock& block,
                                                          const CpuState& cpu) const {
    for (TranslatedBlock* next : block.Next)
        if (next && next->Ip == cpu.IP && next->Cs == cpu.SegmentRegisters[SEG_CS] &&
            next->CheckedEpoch == marks_.Epoch && next->Valid)
            return next;
    return nullptr;
}

CodeTranslator::CodeTranslator(uint32_t maxBlockInstructions, bool hostCode, size_t hostCodeBytes)
    : maxBlockInstructions_(maxBlockInstructions < 1                        ? 1
                            : maxBlockInstructions > MAX_BLOCK_INSTRUCTIONS ? MAX_BLOCK_INSTRUCTIONS
                                                                            : maxBlockInstructions),
      cache_(std::make_unique<TranslatedBlock[]>(CACHE_SLOTS)) {
    if (hostCode && NativeCode::Available()) native_ = std::make_unique<NativeCode>(hostCodeBytes);
}

// When the code area is full every block's host code goes, and each is made
// again as it is next translated or run.
void CodeTranslator::MakeHostCode(TranslatedBlock& block) {
    if (native_->Emit(block, marks_)) return;
    native_->Clear();
    for (uint32_t slot = 0; slot < CACHE_SLOTS; ++slot) {
        cache_[slot].Native = nullptr;
        cache_[slot].NativeBody = nullptr;
    }
    chain_.OpenLink = nullptr;
    native_->Emit(block, marks_);
}

// The exit the last chain left through found no block to go on with: it
// leads here from now on, if this is where it leads.
void CodeTranslator::LinkOpenExit(TranslatedBlock& block) {
    if (block.Native && chain_.OpenTarget == (uint32_t(block.Cs) | uint32_t(block.Ip) << 16))
        *chain_.OpenLink = &block;
    chain_.OpenLink = nullptr;
}

TranslatedBlock& CodeTranslator::Find(const CpuState& cpu) {
    TranslatedBlock& block = cache_[SlotOf(Linear(cpu.SegmentRegisters[SEG_CS], cpu.IP))];
    if (!Holds(block, cpu)) {
        TranslateBlock(cpu, block, maxBlockInstructions_, marks_);
        ++translations_;
        if (native_) MakeHostCode(block);
    }
    return block;
}

// The block that follows, through the ones this block was last followed by.
TranslatedBlock& CodeTranslator::Successor(TranslatedBlock& block, const CpuState& cpu) {
    for (TranslatedBlock* next : block.Next)
        if (next && Holds(*next, cpu)) return *next;
    TranslatedBlock& next = Find(cpu);
    block.Next[1] = block.Next[0];
    block.Next[0] = &next;
    return next;
}

void CodeTranslator::Run(CpuState& cpu, uint32_t count) {
    const uint32_t start = cpu.InstructionCount;
    if (start != countAtReturn_) NoteOutsideWork();
    // The last call's final block usually leads to this one.
    TranslatedBlock* block = last_ ? ComparedSuccessor(*last_, cpu) : nullptr;
    if (!block) block = last_ ? &Successor(*last_, cpu) : &Find(cpu);
    for (;;) {
        if (chain_.OpenLink) LinkOpenExit(*block);
        if (block->Native) {
            chain_.Limit = start + count;
            block->Native(cpu, chain_);
            last_ = chain_.Last;
        } else {
            const BlockOp& first = block->Ops[0];
            cpu.InstructionCount += first.Run(cpu, first, *block);
            last_ = block;
        }
        const uint32_t done = cpu.InstructionCount - start;
        if (done >= count || cpu.Halted) break;
        block = ComparedSuccessor(*last_, cpu);
        if (!block) block = &Successor(*last_, cpu);
        if (done + block->Counted > count) break;
    }
    countAtReturn_ = cpu.InstructionCount;
}

} // namespace vemlo
