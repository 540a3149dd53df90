// The translation tier: guest code run as translated blocks (see
// TranslatedBlock) from a cache keyed by linear address, in place of the
// interpreter's handlers one by one. The interpreter stays the reference: the
// guest sees the same registers, flags, memory and InstructionCount either way.
#pragma once

#include "NativeCode.h"
#include "TranslatedBlock.h"

#include <cstdint>
#include <memory>

namespace vemlo {

class CodeTranslator {
  public:
    // Blocks of at most maxBlockInstructions (1 to MAX_BLOCK_INSTRUCTIONS),
    // run as host code (in an area of hostCodeBytes) where this host allows
    // it and hostCode asks for it, otherwise in their threaded form.
    explicit CodeTranslator(uint32_t maxBlockInstructions = MAX_BLOCK_INSTRUCTIONS,
                            bool hostCode = true,
                            size_t hostCodeBytes = NativeCode::CODE_AREA_SIZE);

    // Runs whole blocks from CS:IP on, at least one, while the next still fits
    // into count instructions (counted as the interpreter counts them), and
    // stops early at a HLT. The run loop checks after every call, so its
    // checks fall at block ends and never more than count instructions apart.
    void Run(CpuState& cpu, uint32_t count);

    // Whatever runs between two calls of Run other than guest instructions
    // (an interrupt entered, the run loop's services, host code storing into
    // guest memory) must be reported here before the next call, so that
    // every block compares its code again before it runs.
    void NoteOutsideWork() { ++marks_.Epoch; }

    // Translations made so far (for statistics and tests).
    uint64_t Translations() const { return translations_; }
    // Whether blocks run as host code.
    bool MakesHostCode() const { return native_ != nullptr; }

  private:
    TranslatedBlock& Find(const CpuState& cpu);
    TranslatedBlock& Successor(TranslatedBlock& block, const CpuState& cpu);
    TranslatedBlock* ComparedSuccessor(const TranslatedBlock& block, const CpuState& cpu) const;

    void MakeHostCode(TranslatedBlock& block);
    void LinkOpenExit(TranslatedBlock& block);

    uint32_t maxBlockInstructions_;
    std::unique_ptr<TranslatedBlock[]> cache_;
    TranslatedBlock* last_ = nullptr; // the block run last, a slot of cache_
    CodeMarks marks_;
    // InstructionCount when Run last returned: guest code that ran since
    // (the interpreter, stepping) counts as outside work.
    uint32_t countAtReturn_ = 0;
    uint64_t translations_ = 0;
    std::unique_ptr<NativeCode> native_;
    ChainState chain_;
};

} // namespace vemlo
