// The register file of the emulated 80186 and the few values that bind it to
// the machine around it. Every instruction handler, the run loop and every
// native service receives the one CpuState and reads or writes it directly.
#pragma once

#include "cpu/GuestBytes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

namespace vemlo {

enum SegmentIndex : int { SEG_ES = 0, SEG_CS = 1, SEG_SS = 2, SEG_DS = 3 };
enum ByteRegisterIndex : int { REG_AL, REG_CL, REG_DL, REG_BL, REG_AH, REG_CH, REG_DH, REG_BH };
enum WordRegisterIndex : int { REG_AX, REG_CX, REG_DX, REG_BX, REG_SP, REG_BP, REG_SI, REG_DI };

struct CpuState;

// The machine installs these; the CPU core never knows what is behind them.
struct WriteHooks {
    void (*Byte)(void* context, uint32_t linear, uint8_t value) = nullptr;
    void (*Word)(void* context, uint32_t linear, uint16_t value) = nullptr;
    // A repeated string store touched [lowest, highest]; reported once per instruction.
    void (*Block)(void* context, uint32_t lowest, uint32_t highest) = nullptr;
    void* Context = nullptr;
};

struct PortAccess {
    uint8_t (*Read)(void* context, uint16_t port) = nullptr; // absent: reads FFh
    void (*Write)(void* context, uint16_t port, uint8_t value) = nullptr;
    void* Context = nullptr;
};

// The flags word as PUSHF stores it: the bits of the flags and the bits that
// always read as set (12-15 and 1).
enum FlagBit : uint16_t {
    FLAG_CF = 0x0001,
    FLAG_PF = 0x0004,
    FLAG_AF = 0x0010,
    FLAG_ZF = 0x0040,
    FLAG_SF = 0x0080,
    FLAG_TF = 0x0100,
    FLAG_IF = 0x0200,
    FLAG_DF = 0x0400,
    FLAG_OF = 0x0800,
    FLAGS_ALWAYS_SET = 0xF002,
};

// The vectors the CPU enters on its own.
inline constexpr uint8_t DIVIDE_ERROR_VECTOR = 0x00;
inline constexpr uint8_t SINGLE_STEP_VECTOR = 0x01;
inline constexpr uint8_t BREAKPOINT_VECTOR = 0x03; // INT3
inline constexpr uint8_t OVERFLOW_VECTOR = 0x04;   // INTO
inline constexpr uint8_t BOUND_VECTOR = 0x05;
inline constexpr uint8_t INVALID_OPCODE_VECTOR = 0x06;
inline constexpr uint8_t COPROCESSOR_VECTOR = 0x07; // ESC with no coprocessor

// Guest bytes from Segment:Offset on, wrapping within the segment.
struct GuestArea {
    uint16_t Segment = 0, Offset = 0;
    uint32_t Bytes = 0;
};

// Where a native service's call may store into guest memory (or push):
// anywhere, or only into the listed areas (none: nowhere).
struct ServiceStores {
    bool Anywhere = true;
    std::span<const GuestArea> Areas;
};
inline constexpr ServiceStores STORES_ANYWHERE{};
inline constexpr ServiceStores STORES_NOTHING{false, {}};

// A native BIOS service, reached through the trap sequence F1 91 14 nn.
struct BiosService {
    void (*Run)(void* context, CpuState& cpu) = nullptr;
    void* Context = nullptr;
    // Where a call with these registers may store: the translation tier has
    // the blocks on those bytes compare their code again after it, and every
    // block after a call that may store anywhere. Null, for every service
    // that does not say otherwise, means anywhere.
    ServiceStores (*Stores)(const CpuState& cpu) = nullptr;
};
using BiosServiceTable = std::array<BiosService, 256>;

// Sees every INT n instruction before the guest's handler does; true when it
// answered the call itself, so the vector is not entered.
struct InterruptWatch {
    bool (*Run)(void* context, CpuState& cpu, uint8_t vector) = nullptr;
    void* Context = nullptr;
};

// Byte offset of AL, CL, DL, BL, AH, CH, DH, BH inside CpuState::Words.
inline constexpr std::array<uint8_t, 8> ByteRegisterOffset = {0, 2, 4, 6, 1, 3, 5, 7};

struct CpuState {
    // General registers in encoding order; AX..DI and Words[] are the same storage.
    union {
        uint16_t Words[8];
        struct {
            uint16_t AX, CX, DX, BX, SP, BP, SI, DI;
        };
    };
    uint16_t IP = 0;
    uint8_t* ByteRegs[8] = {}; // AL, CL, DL, BL, AH, CH, DH, BH into Words
    uint16_t* SegRegs[4] = {}; // ES, CS, SS, DS into SegmentRegisters

    uint8_t* CodeBase = nullptr;
    uint8_t* DataBase = nullptr;
    uint8_t* ExtraBase = nullptr;
    uint8_t* StackDataBase = nullptr;
    uint8_t* StackBase = nullptr;

    uint32_t CF = 0, PF = 0, ZF = 0, TF = 0, IF = 0, DF = 0, AF = 0, OF = 0, SF = 0;

    uint32_t LazyResult = 0;
    uint32_t LazyOperand1 = 0;
    uint32_t LazyOperand2 = 0;
    uint32_t LazyKind = 0;    // a LazyFlagKind; 0 = nothing pending
    uint32_t LazyCarryIn = 0; // ADC and SBB: the carry folded into LazyOperand1

    uint32_t InstructionCount = 0;
    // Repetitions of repeated string instructions beyond the first of each,
    // never reset: the speed limit counts every repetition as an instruction,
    // so that a block move takes the time of the loop it stands for.
    uint64_t Repetitions = 0;

    // Set by HLT; the run loop idles while it is set, and the next delivered
    // interrupt clears it and returns to the instruction after the HLT.
    uint32_t Halted = 0;

    // Prefixes nest by recursion and POPF/IRET trace by running the next
    // instruction themselves; these bound both.
    uint32_t PrefixDepth = 0;
    uint32_t SingleStepping = 0;
    // Steps left in the current chain of Run (see ChainedOpcodeTable).
    uint32_t ChainRemaining = 0;
    // The translation tier runs block after block until a block end at which
    // InstructionCount has reached this (a quiet run). What the run loop
    // looks at between blocks changes only through a call out of the core
    // (ports, native services, the interrupt watch, a screen change the echo
    // refresh waits for), a request from another thread, a HLT, an
    // instruction that enables interrupts or a repeated string instruction
    // that repeats: each sets it to 0 (EndQuietRun), so the loop looks at the
    // next block end. The
    // interpreter's chains end right after such an instruction too, and
    // RunUntil stops there.
    std::atomic<uint32_t> QuietLimit{0};

    uint16_t SegmentRegisters[4] = {}; // ES, CS, SS, DS

    // Module-wide values that belong with the record.
    uint8_t* GuestMemoryBase = nullptr;
    uint32_t WriteBoundary = 0;
    WriteHooks Hooks;
    PortAccess Ports;
    BiosServiceTable* Services = nullptr;
    InterruptWatch SoftwareInterrupts;

    // The steps of the current chain of Run that an instruction which ended
    // the quiet run took away from it.
    uint32_t ChainCut = 0;
    // Deterministic runs: the run loop checks only where the guest alone
    // decides (see RunUntil), and the translation tier ends a block after
    // each instruction that calls out of the core, so that it stops there too.
    bool ExactChecks = false;

    // The byte registers and segment registers are bound from here on, so a
    // CpuState is usable before InitCpu (zeroed registers, no guest memory).
    CpuState();
    CpuState(const CpuState&) = delete;
    CpuState& operator=(const CpuState&) = delete;

    uint8_t& AL() { return *ByteRegs[REG_AL]; }
    uint8_t& CL() { return *ByteRegs[REG_CL]; }
    uint8_t& DL() { return *ByteRegs[REG_DL]; }
    uint8_t& BL() { return *ByteRegs[REG_BL]; }
    uint8_t& AH() { return *ByteRegs[REG_AH]; }
    uint8_t& CH() { return *ByteRegs[REG_CH]; }
    uint8_t& DH() { return *ByteRegs[REG_DH]; }
    uint8_t& BH() { return *ByteRegs[REG_BH]; }

    uint16_t ES() const { return *SegRegs[SEG_ES]; }
    uint16_t CS() const { return *SegRegs[SEG_CS]; }
    uint16_t SS() const { return *SegRegs[SEG_SS]; }
    uint16_t DS() const { return *SegRegs[SEG_DS]; }
};

// Binds the CPU to guest memory (GUEST_MEMORY_SIZE bytes) and resets it:
// CS:IP = 0070:0100, every segment 0070h, flags clear. WriteBoundary becomes
// baseMemorySizeKb * 1024, but never less than 64 KB.
void InitCpu(CpuState& cpu, uint8_t* guestMemory, uint32_t baseMemorySizeKb);

// Ends a quiet run at the next block end, and a chain of Run after the
// instruction that called it (on the emulation thread; other threads store 0
// in sequential consistency, see the run loop).
inline void EndQuietRun(CpuState& cpu) {
    cpu.QuietLimit.store(0, std::memory_order_relaxed);
    if (cpu.ChainRemaining > 1) {
        cpu.ChainCut += cpu.ChainRemaining - 1;
        cpu.ChainRemaining = 1;
    }
}

// Loads a segment register and recomputes its base(s) at once.
void SetSegment(CpuState& cpu, SegmentIndex segment, uint16_t value);

// Brings the lazy flags up to date (LazyKind becomes 0).
void UpdateFlags(CpuState& cpu);
uint16_t BuildFlagsWord(CpuState& cpu);
void LoadFlagsWord(CpuState& cpu, uint16_t flags);

// One handler per opcode byte, entered with IP still on the opcode; it moves
// IP past the opcode and fetches the rest of its instruction.
using OpcodeHandler = void (*)(CpuState&);
extern const std::array<OpcodeHandler, 256> OpcodeTable;

// Runs one instruction (with its prefixes). Does not count it: the run loop does.
inline void Step(CpuState& cpu) {
    OpcodeTable[cpu.CodeBase[cpu.IP]](cpu);
}

// The same handlers, each of which goes on to dispatch the next instruction
// itself while the chain's remaining count allows. Dispatching from every
// handler's own call site lets the host predict the next handler from the
// current one, which a single dispatch site cannot do.
extern const std::array<OpcodeHandler, 256> ChainedOpcodeTable;
// Longest chain: bounds the host stack (one small frame per link).
inline constexpr uint32_t RUN_CHAIN_LENGTH = 16;

// Runs instructions back to back until InstructionCount has grown by at least
// count, counting as the run loop does when it steps one at a time: one for
// each instruction, one more for each prefix, for each traced instruction and
// for guest code a service runs. So the run loop can chain the instructions
// between two of its checks and still check where it would step by step.
// One chain of at most RUN_CHAIN_LENGTH steps; what it counted.
inline uint32_t RunChain(CpuState& cpu, uint32_t steps) {
    const uint32_t before = cpu.InstructionCount;
    cpu.ChainRemaining = steps;
    cpu.ChainCut = 0;
    ChainedOpcodeTable[cpu.CodeBase[cpu.IP]](cpu);
    cpu.InstructionCount += steps - cpu.ChainCut;
    return cpu.InstructionCount - before;
}
inline void Run(CpuState& cpu, uint32_t count) {
    // A native service may run guest code through Run inside a chain.
    const uint32_t outer = cpu.ChainRemaining, outerCut = cpu.ChainCut;
    while (count) {
        const uint32_t counted = RunChain(cpu, count < RUN_CHAIN_LENGTH ? count : RUN_CHAIN_LENGTH);
        count -= counted < count ? counted : count;
    }
    cpu.ChainRemaining = outer;
    cpu.ChainCut = outerCut;
}
// Runs instructions until InstructionCount has reached limit, or until just
// after an instruction that ended the quiet run (cpu.QuietLimit 0): the first
// of these points is the same wherever the chains began, and the same where
// translated blocks ran before (see ExactChecks). Not inside a chain.
inline void RunUntil(CpuState& cpu, uint32_t limit) {
    while (cpu.InstructionCount < limit && cpu.QuietLimit.load(std::memory_order_relaxed) != 0) {
        const uint32_t left = limit - cpu.InstructionCount;
        RunChain(cpu, left < RUN_CHAIN_LENGTH ? left : RUN_CHAIN_LENGTH);
    }
    cpu.ChainRemaining = 0;
}

void EnterInterrupt(CpuState& cpu, uint8_t vector);
void EnterInterruptFromService(CpuState& cpu, uint8_t vector);
void ReturnFromServiceInterrupt(CpuState& cpu);
void CallGuestFar(CpuState& cpu, uint16_t segment, uint16_t offset);
void SingleStep(CpuState& cpu);

void Push(CpuState& cpu, uint16_t value);
uint16_t Pop(CpuState& cpu);

// Steps IP back onto the undefined byte and enters interrupt 6.
void RaiseInvalidOpcode(CpuState& cpu);

// Guest memory by linear address (0 .. GUEST_MEMORY_SIZE-1, wrapped into the block).
uint8_t ReadByte(const CpuState& cpu, uint32_t linear);
uint16_t ReadWord(const CpuState& cpu, uint32_t linear);
// Through the write path: direct below WriteBoundary, the hooks at or above it.
// The 64 KB above 1 MB mirrors the first 64 KB: the core keeps the mirror for
// every store below 64 KB; at or above the boundary the hooks keep it, and
// with no hook installed the core stores the byte itself (flat memory).
void WriteByte(CpuState& cpu, uint32_t linear, uint8_t value);
void WriteWord(CpuState& cpu, uint32_t linear, uint16_t value);

inline uint32_t Linear(uint16_t segment, uint16_t offset) {
    return (uint32_t(segment) << 4) + offset;
}

} // namespace vemlo
