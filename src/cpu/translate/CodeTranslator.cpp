// The block cache: sets of eight slots chosen by linear address, each slot
// one block, a new block taking the slot of its set found least recently.
// Eight ways keep a large program's blocks from evicting each other where
// two ways of the same size thrash (BIGCODE, 53 KB of code run three times:
// 43,600 translations with 8 K sets of two, 9,100 with 2 K sets of eight,
// against 9,000 with no eviction at all). A block is entered only at the
// CS:IP it was made for and only while guest memory still holds its bytes;
// otherwise the slot is translated afresh.
#include "cpu/translate/CodeTranslator.h"

#include "cpu/translate/BlockDecoder.h"

#include <algorithm>

namespace vemlo {

namespace {

constexpr uint32_t WAYS = CodeTranslator::CACHE_WAYS;

bool Holds(TranslatedBlock& block, const CpuState& cpu) {
    return block.Valid && block.Key == BlockKey(cpu.SegmentRegisters[SEG_CS], cpu.IP) &&
           CodeStillHeld(cpu, block);
}

} // namespace

// The usual case, kept inline: one of the block's successors as last seen,
// already compared in this epoch. A successor is always a translated slot.
inline TranslatedBlock& CodeTranslator::Following(TranslatedBlock& block, const CpuState& cpu) {
    const uint32_t key = BlockKey(cpu.SegmentRegisters[SEG_CS], cpu.IP);
    const uint64_t epoch = marks_.Epoch;
    for (TranslatedBlock* next : block.Next)
        if (next->Key == key && next->CheckedEpoch == epoch) [[likely]]
            return *next;
    return Successor(block, cpu);
}

// Multiplicative hashing: the high bits of the product, scaled to the sets.
uint32_t CodeTranslator::SetOf(uint32_t linear) const {
    return uint32_t((uint64_t(linear * 2654435761u) * sets_) >> 32);
}

CodeTranslator::CodeTranslator(uint32_t maxBlockInstructions, HostCodeOptions hostCode,
                               uint32_t cacheSets)
    : maxBlockInstructions_(maxBlockInstructions < 1                        ? 1
                            : maxBlockInstructions > MAX_BLOCK_INSTRUCTIONS ? MAX_BLOCK_INSTRUCTIONS
                                                                            : maxBlockInstructions),
      hostCodeAfterRuns_(hostCode.AfterRuns), sets_(cacheSets < 1 ? 1 : cacheSets),
      cache_(std::make_unique<TranslatedBlock[]>(size_t(sets_) * WAYS)),
      lastFound_(std::make_unique<uint64_t[]>(size_t(sets_) * WAYS)) {
    if (hostCode.Enabled && NativeCode::Available())
        native_ = std::make_unique<NativeCode>(hostCode.AreaBytes);
}

// When the code area is full every block's host code goes, and each is made
// again as it is next translated or run.
void CodeTranslator::MakeHostCode(TranslatedBlock& block) {
    // What the host code may assume of the blocks its exits lead to; a link
    // checks it again before it is made.
    const NativeCode::FlagsDeadAt flagsDeadAt = [this](uint32_t key) {
        const TranslatedBlock* set =
            &cache_[SetOf(Linear(uint16_t(key), uint16_t(key >> 16))) * WAYS];
        for (uint32_t way = 0; way < WAYS; ++way)
            if (set[way].Valid && set[way].Key == key) return set[way].FlagsDeadAtEntry;
        return false;
    };
    if (native_->Emit(block, marks_, flagsDeadAt)) return;
    native_->Clear();
    for (size_t slot = 0; slot < size_t(sets_) * WAYS; ++slot) {
        cache_[slot].Native = nullptr;
        cache_[slot].NativeBody = nullptr;
        ForgetLinks(cache_[slot]);
    }
    chain_.OpenLink = nullptr;
    native_->Emit(block, marks_, flagsDeadAt);
}

// The exit the last chain left through found no block to go on with: it
// leads here from now on, if this is where it leads.
void CodeTranslator::LinkOpenExit(TranslatedBlock& block) {
    ChainLink& link = *chain_.OpenLink;
    if (block.Native && chain_.OpenTarget == block.Key &&
        (!link.NeedsFlagsDead || block.FlagsDeadAtEntry))
        LinkInto(link, block, block.CheckedEpoch);
    chain_.OpenLink = nullptr;
}

TranslatedBlock& CodeTranslator::Find(const CpuState& cpu) {
    const size_t first = size_t(SetOf(Linear(cpu.SegmentRegisters[SEG_CS], cpu.IP))) * WAYS;
    TranslatedBlock* ways = &cache_[first];
    uint64_t* found = &lastFound_[first];
    const uint32_t key = BlockKey(cpu.SegmentRegisters[SEG_CS], cpu.IP);
    // The way that holds this CS:IP (compared again if need be), else the
    // one found least recently.
    uint32_t way = 0;
    while (way < WAYS && !(ways[way].Valid && ways[way].Key == key))
        ++way;
    if (way == WAYS) way = uint32_t(std::min_element(found, found + WAYS) - found);
    found[way] = ++finds_;
    TranslatedBlock& block = ways[way];
    if (!Holds(block, cpu)) {
        // Links into the host code of the block this slot held go with it.
        if (block.Valid) RemoveFromMarks(block, marks_);
        TranslateBlock(cpu, block, maxBlockInstructions_, marks_, timing_);
        ++translations_;
    }
    return block;
}

// The block that follows, through the ones this block was last followed by.
TranslatedBlock& CodeTranslator::Successor(TranslatedBlock& block, const CpuState& cpu) {
    for (TranslatedBlock* next : block.Next)
        if (Holds(*next, cpu)) return *next;
    TranslatedBlock& next = Find(cpu);
    block.Next[1] = block.Next[0];
    block.Next[0] = &next;
    return next;
}

TranslatedBlock& CodeTranslator::Enter(const CpuState& cpu) {
    if (cpu.InstructionCount != countAtReturn_) NoteOutsideWork();
    // The last call's final block usually leads to this one.
    return last_ ? Following(*last_, cpu) : Find(cpu);
}

void CodeTranslator::Leave(TranslatedBlock& block, const CpuState& cpu) {
    last_ = &block;
    countAtReturn_ = cpu.InstructionCount;
}

void CodeTranslator::Run(CpuState& cpu) {
    TranslatedBlock* block = &Enter(cpu);
    for (;;) {
        if (chain_.OpenLink) LinkOpenExit(*block);
        if (block->Native) {
            block->Native(cpu, chain_);
            block = chain_.Last;
        } else {
            const BlockOp& first = block->Ops[0];
            cpu.InstructionCount += first.Run(cpu, first, *block);
            if (native_ && ++block->Runs >= hostCodeAfterRuns_) MakeHostCode(*block);
        }
        if (cpu.InstructionCount >= cpu.QuietLimit.load(std::memory_order_relaxed)) break;
        block = &Following(*block, cpu);
    }
    Leave(*block, cpu);
}

void CodeTranslator::ChangeTiming(const CpuTiming* timing) {
    timing_ = timing;
    for (size_t slot = 0; slot < size_t(sets_) * WAYS; ++slot) {
        TranslatedBlock& block = cache_[slot];
        if (block.Valid) RemoveFromMarks(block, marks_);
        block.Valid = false;
        block.Native = nullptr;
        block.NativeBody = nullptr;
    }
    if (native_) native_->Clear();
    chain_ = {};
    last_ = nullptr;
    NoteOutsideWork();
}

uint64_t CodeTranslator::RunTimed(CpuState& cpu, uint64_t clocks) {
    TranslatedBlock* block = &Enter(cpu);
    uint64_t taken = 0;
    for (;;) {
        taken += RunTimedBlock(cpu, *block);
        if (taken >= clocks ||
            cpu.InstructionCount >= cpu.QuietLimit.load(std::memory_order_relaxed))
            break;
        block = &Following(*block, cpu);
    }
    Leave(*block, cpu);
    return taken;
}

// One block and its clocks: those of the instructions before the one that
// ended it, which ran on, and that one's as it ended. An instruction whose
// clocks depend on data is alone in its block (the decoder sees to it), so
// the state at the block's entry is its own. Whatever carries an instruction
// out (an operation of the block, an interpreter's handler), its clocks come
// from its bytes and from what it left in CS, IP and Repetitions.
uint32_t CodeTranslator::RunTimedBlock(CpuState& cpu, const TranslatedBlock& block) const {
    const ClockInputs before = ClockInputs::Of(cpu);
    // An instruction whose bytes the block does not keep (at the end of the
    // code segment) is read from memory as it runs.
    const bool kept = block.CodeSize != 0;
    const StaticClocks unkept = kept ? StaticClocks{} : ReadClocks(cpu.CodeBase, cpu.IP, *timing_);
    const BlockOp& first = block.Ops[0];
    const uint32_t counted = first.Run(cpu, first, block);
    cpu.InstructionCount += counted;
    // The operations' counts rise: the first with the count returned ended the block.
    uint32_t last = 0;
    while (last + 1 < block.OpCount && block.Ops[last].Counted != counted)
        ++last;
    const ClockOutcome outcome = {cpu.SegmentRegisters[SEG_CS] == block.Cs,
                                  uint16_t(cpu.IP - block.Ops[last].Ip), cpu.Repetitions};
    if (!kept) return CountClocks(unkept, *timing_, before, outcome);
    return block.ClocksBefore[last] + CountClocks(block.Clocks[last], *timing_, before, outcome);
}

} // namespace vemlo
