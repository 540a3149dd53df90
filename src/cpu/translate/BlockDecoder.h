// The decoder that makes blocks: guest code at CS:IP into a block's
// operations (see Block.h), prefixes and operands decoded once, the flags
// work an instruction does dropped where a later one of the block replaces
// it unread, and everything without an operation of its own handed to the
// interpreter's handler for it.
#pragma once

#include "cpu/translate/Block.h"

namespace vemlo {

// Translates the code at CS:IP into block: at least one instruction, at most
// maxInstructions (itself at most MAX_BLOCK_INSTRUCTIONS). The pages the
// block's code lies on are marked in marks. With a timing, the block gets its
// instructions' clocks on that processor (TranslatedBlock::Clocks).
void TranslateBlock(const CpuState& cpu, TranslatedBlock& block, uint32_t maxInstructions,
                    CodeMarks& marks, const CpuTiming* timing = nullptr);

} // namespace vemlo
