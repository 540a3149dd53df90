// Host code for translated blocks (x86-64 hosts). Each block becomes one host
// function that does the block's common instructions itself (moves, ALU
// operations, INC/DEC, the stack, jumps and calls) with the guest registers
// and lazy flag records kept in CpuState exactly as the operations keep them,
// and calls the block's own operation for everything else, so the two forms
// never disagree about what an instruction does. A conditional jump right
// after the instruction that set its flags tests the host's flags, and the
// flag record of that instruction is written only by the exits that need it:
// not by one that goes straight on into a block that replaces every flag.
//
// The code lives in one fixed area; when it is full the translator clears it
// and every block is made again as it is next run.
#pragma once

#include "cpu/translate/Block.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace vemlo {

class NativeCode {
  public:
    // Whether this build can make host code here (an x86-64 host with the
    // code generator built in).
    static bool Available();

    // The host code of all blocks shares codeBytes (at least one block's worth).
    static constexpr size_t CODE_AREA_SIZE = size_t(32) << 20;
    explicit NativeCode(size_t codeBytes = CODE_AREA_SIZE);
    ~NativeCode();
    NativeCode(const NativeCode&) = delete;
    NativeCode& operator=(const NativeCode&) = delete;

    // Whether the block at a CS:IP (as a block's Key) is known to set every
    // flag before it reads one: an exit into it may leave the last flag
    // record unwritten (ChainLink::NeedsFlagsDead).
    using FlagsDeadAt = std::function<bool(uint32_t key)>;

    // Makes block's host code (Native, NativeBody), its pages marked in
    // marks; false when the area is full (Clear, then ask again).
    bool Emit(TranslatedBlock& block, const CodeMarks& marks, const FlagsDeadAt& flagsDeadAt);
    // Forgets every function made so far.
    void Clear();

  private:
    class Generator;
    std::unique_ptr<Generator> generator_;
    // Copies of the operations the host code calls, each followed by the
    // operation that hands control back to the host code.
    std::vector<BlockOp> calledOps_;
};

} // namespace vemlo
