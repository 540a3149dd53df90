// The translation tier: guest code run as translated blocks (see
// TranslatedBlock) from a cache keyed by linear address, in place of the
// interpreter's handlers one by one. The interpreter stays the reference: the
// guest sees the same registers, flags, memory and InstructionCount either way.
#pragma once

#include "cpu/translate/Block.h"
#include "cpu/translate/NativeCode.h"

#include <cstdint>
#include <memory>

namespace vemlo {

// Whether and how a translator's blocks become host code (where this host
// allows it; otherwise they run in their threaded form).
struct HostCodeOptions {
    bool Enabled = true;
    size_t AreaBytes = NativeCode::CODE_AREA_SIZE;
    // Code run only a few times (a loader, a decompressor, set-up code) costs
    // more to make into host code than it saves: a block gets host code once
    // it has run this often in its threaded form.
    uint32_t AfterRuns = 64;
};

class CodeTranslator {
  public:
    // The block cache: sets of CACHE_WAYS blocks (17 MB).
    static constexpr uint32_t CACHE_SETS = 2048;
    static constexpr uint32_t CACHE_WAYS = 8;

    // Blocks of at most maxBlockInstructions (1 to MAX_BLOCK_INSTRUCTIONS),
    // in cacheSets sets (fewer make evictions easy to reach in tests).
    explicit CodeTranslator(uint32_t maxBlockInstructions = MAX_BLOCK_INSTRUCTIONS,
                            HostCodeOptions hostCode = {}, uint32_t cacheSets = CACHE_SETS);

    // A quiet run: whole blocks from CS:IP on, at least one, up to the first
    // block end at which InstructionCount (counted as the interpreter counts
    // them) has reached cpu.QuietLimit. The run loop sets the limit to where
    // its next count-driven check falls due, and everything else it looks at
    // sets the limit to 0 when it changes (see CpuState::QuietLimit), so its
    // checks still fall at block ends, at most MAX_BLOCK_INSTRUCTIONS apart
    // while anything is to be done.
    void Run(CpuState& cpu);
    // A quiet run with its limit count instructions on.
    void Run(CpuState& cpu, uint32_t count) {
        cpu.QuietLimit.store(cpu.InstructionCount + count, std::memory_order_relaxed);
        Run(cpu);
    }

    // The processor whose clocks blocks are counted in (nullptr: none, the
    // start). A change makes every block again, since a block carries the
    // clocks of one processor.
    void SetTiming(const CpuTiming* timing) {
        if (timing != timing_) ChangeTiming(timing);
    }
    // A timed run, once a timing is set: whole blocks from CS:IP on, at least
    // one, up to the first block end at which they have taken at least
    // clocks or InstructionCount has reached cpu.QuietLimit. Returns the
    // clocks they took. The blocks run one by one in their threaded form,
    // unchained: each is counted where it returns, and a guest paced at a
    // few MHz needs little of the host.
    uint64_t RunTimed(CpuState& cpu, uint64_t clocks);

    // Whatever runs between two calls of Run other than guest instructions
    // (an interrupt entered, the run loop's services, host code storing into
    // guest memory) must be reported here before the next call, so that
    // every block compares its code again before it runs.
    void NoteOutsideWork() { ++marks_.Epoch; }
    // The run loop is about to move cpu.InstructionCount back to 0 (a batch
    // end): guest code that ran outside the tier since the last call is
    // still noticed, and the count the next call expects is 0.
    void CountRestarts(const CpuState& cpu) {
        if (cpu.InstructionCount != countAtReturn_) NoteOutsideWork();
        countAtReturn_ = 0;
    }

    // Translations made, check epochs begun, blocks' code compared with
    // memory and stores into pages of translated code, so far (for
    // statistics and tests).
    uint64_t Translations() const { return translations_; }
    uint64_t CheckEpochs() const { return marks_.Epoch - 1; }
    uint64_t Comparisons() const { return marks_.Comparisons; }
    uint64_t StoresIntoCode() const { return marks_.CodeStores; }
    // Whether blocks run as host code.
    bool MakesHostCode() const { return native_ != nullptr; }

  private:
    uint32_t SetOf(uint32_t linear) const;
    void ChangeTiming(const CpuTiming* timing);
    TranslatedBlock& Enter(const CpuState& cpu);
    void Leave(TranslatedBlock& block, const CpuState& cpu);
    uint32_t RunTimedBlock(CpuState& cpu, const TranslatedBlock& block) const;
    TranslatedBlock& Find(const CpuState& cpu);
    TranslatedBlock& Following(TranslatedBlock& block, const CpuState& cpu);
    TranslatedBlock& Successor(TranslatedBlock& block, const CpuState& cpu);

    void MakeHostCode(TranslatedBlock& block);
    void LinkOpenExit(TranslatedBlock& block);

    uint32_t maxBlockInstructions_;
    uint32_t hostCodeAfterRuns_;
    uint32_t sets_;
    std::unique_ptr<TranslatedBlock[]> cache_;
    // Of each slot, when Find last found or filled it (finds_ then).
    std::unique_ptr<uint64_t[]> lastFound_;
    uint64_t finds_ = 0;
    TranslatedBlock* last_ = nullptr; // the block run last, a slot of cache_
    CodeMarks marks_;
    // InstructionCount when Run last returned: guest code that ran since
    // (the interpreter, stepping) counts as outside work.
    uint32_t countAtReturn_ = 0;
    uint64_t translations_ = 0;
    std::unique_ptr<NativeCode> native_;
    ChainState chain_;
    const CpuTiming* timing_ = nullptr;
};

} // namespace vemlo
