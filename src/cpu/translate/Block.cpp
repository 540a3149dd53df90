/*
 * Keeps the marks that tie translated blocks to the guest pages holding their code, and the links
 * that lead from one block's host code into another's. AddToMarks puts a block under its pages and
 * RemoveFromMarks takes it out; in between, CodeWritten zeroes the epochs of the blocks a store
 * overlaps, which forces CodeUnchanged to compare their bytes before the next entry.
 */
#include "cpu/translate/Block.h"

#include <algorithm>
#include <cstring>

namespace vemlo {

namespace {

// The page of the byte just after the block is included: 16 bytes at 0x30 visit pages 0 and 1.
// Adding and removing share this walk, so the counts balance.
template <class Change> void ForEachPage(const TranslatedBlock& block, const Change& change) {
    for (uint32_t page = block.FoldedLinear >> CODE_PAGE_BITS;
         page <= (block.FoldedLinear + block.CodeSize) >> CODE_PAGE_BITS && page < CODE_PAGES;
         ++page)
        change(page);
}

// A link without PrevIn heads its target's Incoming list. Epoch stays as it was, so a caller that
// drops the target must zero it.
void Unlink(ChainLink& link) {
    if (!link.Target) return;
    (link.PrevIn ? link.PrevIn->NextIn : link.Target->Incoming) = link.NextIn;
    if (link.NextIn) link.NextIn->PrevIn = link.PrevIn;
    link.Target = nullptr;
    link.PrevIn = link.NextIn = nullptr;
}

// The link leads to target from now on, with body, epoch and flag need as they are.
void Retarget(ChainLink& link, TranslatedBlock& target) {
    if (link.Target == &target) return;
    Unlink(link);
    link.Target = &target;
    link.NextIn = target.Incoming;
    if (target.Incoming) target.Incoming->PrevIn = &link;
    target.Incoming = &link;
}

} // namespace

void AddToMarks(TranslatedBlock& block, CodeMarks& marks) {
    ForEachPage(block, [&](uint32_t page) {
        if (marks.Pages[page] != CodeMarks::MOST) ++marks.Pages[page];
    });
    TranslatedBlock*& first = marks.Starting[block.FoldedLinear >> CODE_PAGE_BITS];
    block.NextStarting = first;
    first = &block;
    block.Marks = &marks;
}

void RemoveFromMarks(TranslatedBlock& block, CodeMarks& marks) {
    ForEachPage(block, [&](uint32_t page) {
        if (marks.Pages[page] != CodeMarks::MOST) --marks.Pages[page];
    });
    TranslatedBlock** at = &marks.Starting[block.FoldedLinear >> CODE_PAGE_BITS];
    // There is no end check: the block must be in this list, with FoldedLinear unchanged since it
    // was added.
    while (*at != &block)
        at = &(*at)->NextStarting;
    *at = block.NextStarting;
    block.NextStarting = nullptr;
    while (block.Incoming) {
        block.Incoming->Epoch = 0;
        Unlink(*block.Incoming);
    }
}

bool CodeWritten(CodeMarks& marks, uint32_t folded, uint32_t count,
                 const TranslatedBlock* current) {
    ++marks.CodeStores;
    bool hitCurrent = false;
    const uint32_t end = folded + count;
    // A block can start up to 128 bytes before the store and still reach it: for 0x1000 the search
    // begins at page 0x3E, two before the store's own.
    const uint32_t first =
        folded < MAX_BLOCK_CODE ? 0 : (folded - MAX_BLOCK_CODE) >> CODE_PAGE_BITS;
    const uint32_t last = std::min((end - 1) >> CODE_PAGE_BITS, CODE_PAGES - 1);
    for (uint32_t page = first; page <= last; ++page)
        for (TranslatedBlock* block = marks.Starting[page]; block; block = block->NextStarting) {
            if (block->FoldedLinear >= end || folded >= block->FoldedLinear + block->CodeSize)
                continue;
            // Noted before the early exit below, so a current block that is already marked still
            // counts as hit.
            hitCurrent |= block == current;
            if (block->CheckedEpoch == 0) continue;
            block->CheckedEpoch = 0;
            for (ChainLink* link = block->Incoming; link; link = link->NextIn)
                link->Epoch = 0;
        }
    return hitCurrent;
}

void LinkInto(ChainLink& link, TranslatedBlock& target, uint64_t epoch) {
    // The second link must lie directly after the first in memory. Targets A, then B, leave B in
    // the first and A in the second.
    if (link.FirstOfPair && link.Target && link.Target != &target) {
        ChainLink& second = (&link)[1];
        second.Body = link.Body;
        second.Epoch = link.Epoch;
        second.Key = link.Key;
        second.NeedsFlagsDead = link.NeedsFlagsDead;
        Retarget(second, *link.Target);
    }
    link.Body = target.NativeBody;
    link.Epoch = epoch;
    link.Key = target.Key;
    Retarget(link, target);
}

bool CodeUnchanged(const CpuState& cpu, const TranslatedBlock& block) {
    const uint8_t* guest = cpu.GuestMemoryBase + block.Linear;
    const uint8_t* kept = block.Code.data();
    const uint32_t size = block.CodeSize;
    uint64_t a, b;
    // Three bytes give the mask 0xFFFFFF; a size of 8 would shift by 64, which is undefined.
    if (size < 8) {
        std::memcpy(&a, guest, 8);
        std::memcpy(&b, kept, 8);
        return ((a ^ b) & ((uint64_t(1) << (size * 8)) - 1)) == 0;
    }
    uint64_t differ = 0;
    // For 13 bytes this compares 0 to 7, and the final load covers 5 to 12.
    for (uint32_t i = 0; i + 8 < size; i += 8) {
        std::memcpy(&a, guest + i, 8);
        std::memcpy(&b, kept + i, 8);
        differ |= a ^ b;
    }
    std::memcpy(&a, guest + size - 8, 8);
    std::memcpy(&b, kept + size - 8, 8);
    return (differ | (a ^ b)) == 0;
}

} // namespace vemlo
