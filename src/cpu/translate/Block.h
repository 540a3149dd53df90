// A translated block: the instructions from one CS:IP on, decoded once into
// operations with their operands in place, run one after another by each
// operation calling the next (threaded code). The guest bytes the block was
// made from are kept beside it, and the block is only entered while guest
// memory still holds them: that catches every way code can change (the CPU's
// own stores, repeated stores, disk transfers, mapped expanded memory, host
// code). The comparison is made once per check epoch (CodeMarks), and again
// after a store into the block's bytes: a store the tier sees marks only the
// blocks it overlaps for comparing again; what it cannot see (outside work, a
// handler that may store anywhere) starts a new epoch for every block.
#pragma once

#include "cpu/CycleCount.h"
#include "cpu/Decode.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vemlo {

// Longest block: the run loop checks at least this often, as it does when it
// chains the interpreter's handlers.
inline constexpr uint32_t MAX_BLOCK_INSTRUCTIONS = 16;
// Guest code bytes of one block (16 instructions of up to 6 bytes plus the
// segment prefixes a block keeps).
inline constexpr uint32_t MAX_BLOCK_CODE = 128;

struct TranslatedBlock;
struct BlockOp;

// Guest memory in pages of 64 bytes (the wrap area folded onto the first 64
// KB): small, so that data stored beside code seldom shares its page.
inline constexpr uint32_t CODE_PAGE_BITS = 6;
inline constexpr uint32_t CODE_PAGES = ONE_MB >> CODE_PAGE_BITS;

// Shared by a translator's blocks: which pages hold translated code, which
// blocks start on each, and the epoch of the code comparisons. A block
// compared in the current epoch is entered without comparing again unless a
// store into its bytes has marked it (CodeWritten); a store the tier cannot
// follow, and anything the run loop does between blocks, start a new epoch.
struct CodeMarks {
    uint64_t Epoch = 1; // never wraps, so an old comparison never counts as current
    // How many blocks of the cache lie on each page: a page is marked only
    // while one does, so the stack of a program does not stay marked by code
    // run there long before. A page that reached the most stays marked.
    static constexpr uint8_t MOST = 255;
    std::array<uint8_t, CODE_PAGES + 1> Pages = {}; // one more for a word's second byte
    // The blocks of the cache whose first byte lies on each page, through
    // TranslatedBlock::NextStarting: a store finds the blocks it overlaps
    // among those starting on its page and the two before.
    std::array<TranslatedBlock*, CODE_PAGES> Starting = {};
    // Stores into pages of translated code, and code comparisons, so far
    // (for statistics and tests).
    uint64_t CodeStores = 0;
    uint64_t Comparisons = 0;
};

// CS and IP as one word, in the order a block keeps them (Cs, then Ip).
constexpr uint32_t BlockKey(uint16_t cs, uint16_t ip) {
    return uint32_t(cs) | uint32_t(ip) << 16;
}

inline uint32_t FoldWrap(uint32_t linear) {
    return linear >= ONE_MB ? linear - ONE_MB : linear;
}

// Runs the operation and those after it; returns the instructions counted up
// to and including the operation that ended the block, which has set IP.
using BlockOpFunction = uint32_t (*)(CpuState& cpu, const BlockOp& op,
                                     const TranslatedBlock& block);

// What an operation does, for a code generator that makes host code of it
// (NativeCode); Other is everything it leaves to Run.
enum class OpShape : uint8_t {
    Other,
    AluRegReg, // Reg op= Rm
    AluRegImm, // Reg op= Imm
    AluRegMem, // Reg op= memory
    AluMemReg, // memory op= Reg
    AluMemImm, // memory op= Imm
    IncDecReg, // Rm
    ShiftReg,  // Rm by Imm, or by CL (ByCl)
    ShiftMem,  // memory by Reg, or by CL (ByCl)
    MulDivReg, // MUL, IMUL, DIV, IDIV (Code 4-7 as the reg field) of AX/AL by Rm
    MulDivMem, // the same by a memory operand
    MovRegReg, // Reg = Rm
    MovRegImm, // Reg = Imm
    MovRegMem, // Reg = memory
    MovMemReg, // memory = Reg
    MovMemImm, // memory = Imm
    Lea,       // Reg = offset of memory
    XchgRegReg,
    PushReg, // Rm
    PushImm,
    PopReg, // Rm
    JumpIf, // Imm is the target
    Jump,
    Call,
    Ret, // Imm bytes released
    Loop,
    MovRegSeg, // Rm = the segment register Reg
    MovMemSeg, // memory = the segment register Reg
    PushSeg,   // the segment register Reg
    PushMem,   // a word of memory
    Convert,   // CBW (Code 0), CWD (Code 1)
    JumpReg,   // near, to Rm
    JumpMem,   // near, to a word of memory
    CallReg,
    CallMem,
    JumpIfCxZero, // Imm is the target
    SetFlag,      // CLI (Code 0), CLD (1), STD (2)
};

struct OpTraits {
    OpShape Shape = OpShape::Other;
    // ALU: the code (AluOp order, then TEST); JumpIf: the Condition;
    // IncDecReg: 1 for INC; ShiftReg: the ShiftOp.
    uint8_t Code = 0;
    uint8_t Form = 0; // memory operand form (see BlockOps.h)
    uint8_t Word : 1 = 0;
    // Translation found that a later instruction replaces every flag this one sets.
    uint8_t FlagsDead : 1 = 0;
    uint8_t ByCl : 1 = 0; // shifts: the count is CL
    // Shifts: a later instruction replaces the flags this one keeps (AF,
    // and OF for a count other than 1) before any is read.
    uint8_t KeptFlagsDead : 1 = 0;
};

struct BlockOp {
    BlockOpFunction Run = nullptr;
    // For operations that call an interpreter handler.
    void (*Handler)(CpuState&) = nullptr;
    void (*Member)(CpuState&, uint8_t) = nullptr;
    uint16_t Ip = 0;     // of the instruction's first byte (prefixes included)
    uint16_t NextIp = 0; // of the next instruction
    uint16_t Imm = 0;    // immediate, or jump target
    uint16_t Disp = 0;   // memory operand displacement
    uint8_t ModRm = 0;
    uint8_t Reg = 0;     // register of the reg field: word index or byte offset
    uint8_t Rm = 0;      // register of the r/m field: word index or byte offset
    uint8_t Counted = 0; // instructions counted up to and including this one
    OpTraits Traits;
    // The base a memory operand uses, with the segment prefixes applied.
    BaseField Base = &CpuState::DataBase;
};

// An exit's way into the host code of the block it last led to. It is taken
// only in the check epoch it was made in, and only while its target stands:
// the target sets Epoch to 0 when a store marks its code for comparing again
// and drops the link when its slot goes to another block, so a link never
// leads into code that no longer stands for its target.
struct ChainLink {
    const void* Body = nullptr; // the block's NativeBody
    uint64_t Epoch = 0;         // 0: not to be taken (epochs start at 1)
    uint32_t Key = 0;           // the block's CS:IP, which a return compares
    // The exit left its last flag record unwritten: it may lead only into a
    // block that sets every flag before it reads one (FlagsDeadAtEntry).
    bool NeedsFlagsDead = false;
    // The first of a return's two links: linking it to a new target moves
    // what it held to the second, so the two hold the targets seen last.
    bool FirstOfPair = false;
    // The block it leads into, and the other links into the same block (a
    // list the block keeps in Incoming).
    TranslatedBlock* Target = nullptr;
    ChainLink* PrevIn = nullptr;
    ChainLink* NextIn = nullptr;
};

// What the host code of blocks (NativeCode) and the translator tell each
// other around one run of chained blocks.
struct ChainState {
    // The block that ran last.
    TranslatedBlock* Last = nullptr;
    // The link of the exit taken last when it could not be taken: the
    // translator makes it lead to the block it runs next.
    ChainLink* OpenLink = nullptr;
    uint32_t OpenTarget = 0; // CS and IP of that exit, as a block's Key
};

// A block made into host code: runs it, and the blocks it leads to while
// they are current and InstructionCount, to which it adds what it runs, is
// below cpu.QuietLimit at their ends.
using NativeBlockFunction = void (*)(CpuState& cpu, ChainState& chain);

struct TranslatedBlock {
    // Identity: the block is entered only at this CS:IP (its linear address
    // chooses the cache slot).
    uint32_t Linear = 0;
    uint16_t Cs = 0;
    uint16_t Ip = 0;
    uint32_t Key = 0; // BlockKey(Cs, Ip), compared in one go
    bool Valid = false;
    uint8_t OpCount = 0;
    uint32_t FoldedLinear = 0; // Linear with the wrap area folded down
    // The epoch in which the code last compared equal; 0 once a store into it
    // has marked it for comparing again.
    uint64_t CheckedEpoch = 0;
    CodeMarks* Marks = nullptr;
    TranslatedBlock* NextStarting = nullptr; // on the same page (CodeMarks::Starting)
    ChainLink* Incoming = nullptr;           // the links into its host code
    uint8_t Counted = 0;                     // instructions counted by a run to the end
    uint16_t CodeSize = 0;
    // Successor blocks as last seen, so a block finds the next without the
    // cache lookup; each is checked before use. A new block starts with
    // itself in both, so they are never null.
    std::array<TranslatedBlock*, 2> Next = {};
    NativeBlockFunction Native = nullptr; // the same block as host code, if made
    const void* NativeBody = nullptr;     // where chained blocks enter it
    uint32_t Runs = 0;                    // in the threaded form, since translated
    // The block sets every arithmetic flag before it reads one or can end.
    bool FlagsDeadAtEntry = false;
    std::array<uint8_t, MAX_BLOCK_CODE> Code = {};
    // One more than the instructions: the end of a block that runs off its
    // last instruction is an operation of its own.
    std::array<BlockOp, MAX_BLOCK_INSTRUCTIONS + 1> Ops = {};
    // Made only for a translator that counts clocks (CodeTranslator::RunTimed),
    // on its processor: what each instruction's bytes give, and the clocks of
    // the instructions before each, which ran on to the next.
    std::array<StaticClocks, MAX_BLOCK_INSTRUCTIONS> Clocks = {};
    std::array<uint16_t, MAX_BLOCK_INSTRUCTIONS> ClocksBefore = {};
};

// A block in the marks as it is made (its page counts, the blocks starting on
// its page), out of them as its slot is given to another (its links dropped).
void AddToMarks(TranslatedBlock& block, CodeMarks& marks);
void RemoveFromMarks(TranslatedBlock& block, CodeMarks& marks);

// count guest bytes from folded (a linear address with the wrap area folded
// down) were stored into a marked page: every block they overlap compares its
// code again before it is entered, and the links into it are not taken until
// it has. Whether they overlap current.
bool CodeWritten(CodeMarks& marks, uint32_t folded, uint32_t count, const TranslatedBlock* current);

// Makes link lead into target's host code in epoch; a link that is the first
// of a pair first hands what it held to the second.
void LinkInto(ChainLink& link, TranslatedBlock& target, uint64_t epoch);
// The host code area was emptied: every link went with it.
inline void ForgetLinks(TranslatedBlock& block) {
    block.Incoming = nullptr;
}

// Whether guest memory still holds the bytes block was made from: eight
// bytes at a time, the last eight overlapping the ones before. Translation
// keeps a block of fewer than eight bytes clear of the end of guest memory.
bool CodeUnchanged(const CpuState& cpu, const TranslatedBlock& block);
// The same, compared at most once per epoch.
inline bool CodeStillHeld(const CpuState& cpu, TranslatedBlock& block) {
    if (block.CheckedEpoch == block.Marks->Epoch) return true;
    ++block.Marks->Comparisons;
    if (!CodeUnchanged(cpu, block)) return false;
    block.CheckedEpoch = block.Marks->Epoch;
    return true;
}

} // namespace vemlo
