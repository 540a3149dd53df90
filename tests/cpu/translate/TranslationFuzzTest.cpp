// The translation tier against the interpreter: random programs run from the
// same state in two machines, one block at a time through the tier and the
// same number of counted instructions through the interpreter, and after
// every block the registers, the flags, IP, the halt, all of memory, the
// hook calls and the port accesses must be the same. The programs are dense
// in what is hard for a tier: stores into their own code, far jumps to the
// same code through another CS, loops, prefixes and repeated string
// instructions across page boundaries, traps into a native service that
// loads bytes over the code, interrupts raised between blocks, POPF and IRET
// with the trap flag, divide errors and undefined opcodes. A directed test
// shows where a quiet run of several blocks ends.
// VEMLO_TRANSLATION_FUZZ_PROGRAMS sets a longer run (see bench/README.md).
#include "cpu/CycleCount.h"
#include "cpu/LazyFlags.h"
#include "cpu/TestMachine.h"
#include "cpu/translate/CodeTranslator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>

namespace vemlo::test {
namespace {

constexpr uint16_t CODE_SIZE = 0x0C00;
// Interrupt handlers, four bytes each: IRET, or a return one byte past the
// pushed IP (so a fault on an undefined byte does not repeat forever), or noise.
constexpr uint16_t HANDLERS = 0x0E00;
constexpr int BLOCKS_PER_PROGRAM = 400;

// The flags word without disturbing a pending lazy record.
uint16_t FlagsOf(CpuState& cpu) {
    const uint32_t saved[] = {cpu.CF,           cpu.PF,       cpu.ZF,         cpu.AF,
                              cpu.SF,           cpu.OF,       cpu.LazyResult, cpu.LazyOperand1,
                              cpu.LazyOperand2, cpu.LazyKind, cpu.LazyCarryIn};
    const uint16_t flags = BuildFlagsWord(cpu);
    cpu.CF = saved[0], cpu.PF = saved[1], cpu.ZF = saved[2], cpu.AF = saved[3];
    cpu.SF = saved[4], cpu.OF = saved[5], cpu.LazyResult = saved[6];
    cpu.LazyOperand1 = saved[7], cpu.LazyOperand2 = saved[8], cpu.LazyKind = saved[9];
    cpu.LazyCarryIn = saved[10];
    return flags;
}

std::string Differences(TestMachine& a, TestMachine& b) {
    std::ostringstream out;
    for (int r = 0; r < 8; ++r)
        if (a.cpu.Words[r] != b.cpu.Words[r])
            out << " reg" << r << " " << a.cpu.Words[r] << "/" << b.cpu.Words[r];
    for (int s = 0; s < 4; ++s)
        if (a.cpu.SegmentRegisters[s] != b.cpu.SegmentRegisters[s]) out << " seg" << s;
    if (a.cpu.IP != b.cpu.IP) out << " IP " << a.cpu.IP << "/" << b.cpu.IP;
    if (FlagsOf(a.cpu) != FlagsOf(b.cpu))
        out << " flags " << FlagsOf(a.cpu) << "/" << FlagsOf(b.cpu);
    if (a.cpu.Halted != b.cpu.Halted) out << " halted";
    if (a.cpu.InstructionCount != b.cpu.InstructionCount)
        out << " count " << a.cpu.InstructionCount << "/" << b.cpu.InstructionCount;
    if (a.memory != b.memory) {
        for (size_t i = 0; i < a.memory.size(); ++i)
            if (a.memory[i] != b.memory[i]) {
                out << " memory at " << i;
                break;
            }
    }
    if (a.hooks != b.hooks) out << " hooks";
    if (a.ports != b.ports) out << " ports";
    return out.str();
}

// Loads count bytes derived from AX at ES:BX straight into guest memory, as
// a disk transfer does: past the CPU's write path.
void LoadOverCode(void*, CpuState& cpu) {
    const uint32_t at = Linear(cpu.ES(), cpu.BX);
    for (uint32_t i = 0; i < (cpu.CX & 0x1F); ++i)
        cpu.GuestMemoryBase[(at + i) % GUEST_MEMORY_SIZE] = uint8_t(cpu.AX + i * 7);
}

class ProgramWriter {
  public:
    // registerRuns: mostly runs of instructions on one register (DependentRun).
    ProgramWriter(std::mt19937_64& rng, std::vector<uint8_t>& out, bool registerRuns)
        : rng_(rng), out_(out), registerRuns_(registerRuns) {}

    void Instruction() {
        // Register runs with an ordinary instruction or a forward branch
        // between them, but none of the loops that would hold the program in
        // a few blocks.
        if (registerRuns_) {
            const uint64_t kind = rng_() % 8;
            if (kind == 0)
                Ordinary();
            else if (kind == 1)
                Emit(uint8_t(0x70 + rng_() % 16)), Emit(uint8_t(rng_() % 32));
            else
                DependentRun();
            return;
        }
        switch (rng_() % 64) {
        case 0: // raw bytes
            for (int i = 0, n = int(rng_() % 6); i < n; ++i)
                Emit(uint8_t(rng_()));
            break;
        case 1: // a store into the code, through CS
            Emit(0x2E), Emit(rng_() & 1 ? 0xC6 : 0xC7), Emit(0x06), Word(CodeOffset());
            Emit(uint8_t(rng_())), Emit(uint8_t(rng_()));
            break;
        case 2: // a far jump to the same code through CS - 1
            Emit(0xEA), Word(uint16_t(CodeOffset() + 16)), Word(TestMachine::CODE_SEGMENT - 1);
            break;
        case 3: // a short branch, mostly forward
            Emit(uint8_t(0x70 + rng_() % 16)), Emit(uint8_t(int8_t(rng_() % 64) - 8));
            break;
        case 4: // a loop, over a few instructions
            Emit(rng_() & 1 ? 0xE2 : uint8_t(0xE0 + rng_() % 4)),
                Emit(uint8_t(-int8_t(rng_() % 40)));
            break;
        case 5: // a repeated string instruction, its count small
            Emit(0xB9), Word(uint16_t(rng_() % 0x300));
            if (rng_() & 1) Emit(Pick({0x26, 0x2E, 0x36, 0x3E}));
            Emit(Pick({0xF2, 0xF3})), Emit(Pick({0xA4, 0xA5, 0xAA, 0xAB, 0xA6, 0xA7, 0xAE, 0xAC}));
            break;
        case 6: // the native service
            Emit(0xF1), Emit(0x91), Emit(0x14), Emit(rng_() & 1 ? 0x13 : uint8_t(rng_()));
            break;
        case 7:
            Emit(Pick({0x9C, 0x9D, 0xCF, 0xFB, 0xFA, 0xCD, 0xCC, 0xCE, 0x0F, 0x63, 0xD6, 0xF4,
                       0xC3, 0xCB, 0x9A, 0xE8, 0xC8, 0xC9, 0x60, 0x61, 0x27, 0x2F, 0xD4, 0xD5}));
            break;
        case 8: // divide, multiply and the other F6/F7 members, registers mostly
            Emit(rng_() & 1 ? 0xF6 : 0xF7), Emit(uint8_t(0xC0 + rng_() % 64));
            break;
        case 9: // shifts
            Emit(Pick({0xD0, 0xD1, 0xD2, 0xD3, 0xC0, 0xC1})), ModRm();
            Emit(uint8_t(rng_() % 20));
            break;
        case 10: // a segment prefix (or two) before an ordinary instruction
            Emit(Pick({0x26, 0x2E, 0x36, 0x3E}));
            if (rng_() % 4 == 0) Emit(Pick({0x26, 0x2E, 0x36, 0x3E}));
            Ordinary();
            break;
        case 11:
            Emit(uint8_t(0x40 + rng_() % 32)); // INC, DEC, PUSH, POP
            break;
        case 12: // a stack that points into the code, often just ahead
            Emit(0xBC), Word(rng_() & 1 ? CodeOffset() : Here(8 + rng_() % 8));
            break;
        case 13: // a store into the next few instructions, plain or through CS
        case 14:
            if (rng_() & 1) Emit(0x2E);
            Emit(rng_() & 1 ? 0xC6 : 0xC7), Emit(0x06), Word(Here(5 + rng_() % 12));
            Emit(uint8_t(rng_())), Emit(uint8_t(rng_()));
            break;
        case 15: // instructions that each work on the register the one before wrote
        case 16:
        case 17:
        case 18:
            DependentRun();
            break;
        case 19: // what compiled code does around far data and far calls
        case 20:
            FarWork();
            break;
        case 22: // a string instruction once, often into the next instructions
            if (rng_() & 1) Emit(0xBF), Word(Here(6 + rng_() % 8));
            if (rng_() & 1) Emit(Pick({0x26, 0x2E, 0x36, 0x3E}));
            Emit(Pick({0xA4, 0xA5, 0xA6, 0xA7, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF}));
            break;
        case 23: // TEST r/m, imm; the direction and interrupt flags
            if (rng_() & 1) {
                const uint8_t op = Pick({0xF6, 0xF7});
                Emit(op), ModRm(int(rng_() % 2));
                Emit(uint8_t(rng_()));
                if (op == 0xF7) Emit(uint8_t(rng_()));
            } else {
                Emit(Pick({0xFA, 0xFC, 0xFD}));
            }
            break;
        case 24: // JCXZ with CX at 0 or near it
            Emit(0xB9), Word(uint16_t(rng_() % 3));
            Emit(0xE3), Emit(uint8_t(rng_() % 16));
            break;
        case 21: // a repeated string instruction with a segment prefix after the repeat
            Emit(0xB9), Word(uint16_t(rng_() % 0x300));
            Emit(Pick({0xF2, 0xF3})), Emit(Pick({0x26, 0x2E, 0x36, 0x3E}));
            Emit(Pick({0xA4, 0xA5, 0xAA, 0xAB, 0xA6, 0xA7, 0xAE, 0xAF, 0xAC, 0xAD}));
            break;
        default:
            Ordinary();
            break;
        }
    }

  private:
    void Emit(uint8_t b) { out_.push_back(b); }
    void Word(uint16_t w) { Emit(uint8_t(w)), Emit(uint8_t(w >> 8)); }
    uint8_t Pick(std::initializer_list<uint8_t> choices) {
        return choices.begin()[rng_() % choices.size()];
    }
    uint16_t CodeOffset() { return uint16_t(TestMachine::CODE_OFFSET + rng_() % CODE_SIZE); }
    // The code offset ahead bytes past where the next byte goes.
    uint16_t Here(uint32_t ahead) const {
        return uint16_t(TestMachine::CODE_OFFSET + out_.size() + ahead);
    }
    // A random ModR/M byte (its reg field reg, if given) and its displacement.
    void ModRm(int reg = -1) {
        const uint8_t r = uint8_t(rng_());
        const uint8_t m = reg < 0 ? r : uint8_t((r & 0xC7) | reg << 3);
        Emit(m);
        if ((m >> 6) == 1) Emit(uint8_t(rng_()));
        if ((m >> 6) == 2 || ((m >> 6) == 0 && (m & 7) == 6)) Word(uint16_t(rng_()));
    }
    // The instructions the tier has operations for, with random operands.
    void Ordinary() {
        const uint8_t op =
            Pick({0x00, 0x01, 0x02, 0x03, 0x08, 0x09, 0x0A, 0x0B, 0x10, 0x11, 0x12, 0x13, 0x18,
                  0x19, 0x1A, 0x1B, 0x20, 0x21, 0x22, 0x23, 0x28, 0x29, 0x2A, 0x2B, 0x30, 0x31,
                  0x32, 0x33, 0x38, 0x39, 0x3A, 0x3B, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86,
                  0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8D, 0xC6, 0xC7, 0xFE, 0xFF, 0x8F});
        Emit(op), ModRm();
        if (op == 0x80 || op == 0x82 || op == 0x83 || op == 0xC6) Emit(uint8_t(rng_()));
        if (op == 0x81 || op == 0xC7) Word(uint16_t(rng_()));
        if (rng_() % 3 == 0) {
            const uint8_t acc = Pick({0x04, 0x05, 0x0C, 0x14, 0x1D, 0x24, 0x2C, 0x35, 0x3C, 0xA8,
                                      0xA9, 0xB0, 0xB8, 0xBB, 0x6A, 0x68, 0xA0, 0xA1, 0xA2, 0xA3});
            Emit(acc), Word(uint16_t(rng_()));
        }
    }

    // Segment registers moved, pushed, popped and loaded with far pointers;
    // the accumulator's sign, the flags word on the stack; indirect near
    // calls and jumps, PUSH r/m, far ones through memory; far returns and
    // far calls and jumps into the same code through another CS.
    void FarWork() {
        switch (rng_() % 8) {
        case 0:
            Emit(0x8C), ModRm();
            break;
        case 1: // mostly ES, SS and DS; CS and the undefined ones too
            Emit(0x8E), ModRm(Pick({0, 0, 2, 3, 3, 1, 5}));
            break;
        case 2:
            Emit(Pick({0x06, 0x07, 0x0E, 0x16, 0x17, 0x1E, 0x1F}));
            break;
        case 3:
            Emit(Pick({0xC4, 0xC5})), ModRm();
            break;
        case 4:
            Emit(Pick({0x98, 0x99, 0x9C, 0x9D, 0x9C, 0x9D}));
            break;
        case 5:
            Emit(0xFF), ModRm(Pick({2, 3, 4, 5, 6, 6}));
            break;
        case 6:
            Emit(Pick({0xCA, 0xCB})), Word(uint16_t(rng_() % 8));
            break;
        default:
            Emit(Pick({0xEA, 0x9A}));
            Word(uint16_t(CodeOffset() + 16 * (rng_() % 2)));
            Word(uint16_t(TestMachine::CODE_SEGMENT - rng_() % 2));
            break;
        }
    }

    // A register operand: mod 3, reg field reg, r/m rm.
    void RegisterForm(uint8_t reg, uint8_t rm) { Emit(uint8_t(0xC0 | (reg & 7) << 3 | (rm & 7))); }
    // Two to seven instructions in which each reads the register the one
    // before it wrote, with the flags of one passing to the next, as compiled
    // and hand-written code has them: what host code keeps in host registers
    // from one instruction to the next.
    void DependentRun() {
        const bool word = rng_() & 1;
        const uint8_t w = word ? 1 : 0;
        uint8_t r = uint8_t(rng_() % 8);
        for (int i = 0, n = 2 + int(rng_() % 6); i < n; ++i) {
            const uint8_t other = uint8_t(rng_() % 8);
            switch (rng_() % 13) {
            case 0: // ALU r, imm (CMP and the rest)
            case 9:
                Emit(word ? Pick({0x81, 0x83}) : 0x80), RegisterForm(uint8_t(rng_()), r);
                Emit(uint8_t(rng_()));
                if (out_[out_.size() - 3] == 0x81) Emit(uint8_t(rng_()));
                break;
            case 1: // ALU r, other or other, r
                Emit(uint8_t((rng_() % 8) << 3 | Pick({0, 2}) | w));
                RegisterForm(other, r);
                if ((out_[out_.size() - 2] & 2) != 0 && rng_() % 2) r = other;
                break;
            case 2: // MOV between r and another register, the written one next
                Emit(uint8_t(0x88 | w)), RegisterForm(r, other);
                r = other;
                break;
            case 3: // MOV r, memory or immediate
                if (rng_() % 2) {
                    Emit(uint8_t(0x8A | w)), Emit(uint8_t((r << 3) | Pick({0x04, 0x05, 0x07})));
                } else {
                    Emit(uint8_t((word ? 0xB8 : 0xB0) + r));
                    Emit(uint8_t(rng_()));
                    if (word) Emit(uint8_t(rng_()));
                }
                break;
            case 4: // INC or DEC r
                if (word)
                    Emit(uint8_t(Pick({0x40, 0x48}) + r));
                else
                    Emit(0xFE), RegisterForm(uint8_t(rng_() % 2), r);
                break;
            case 5: // a shift or rotate of r by 1, CL or a count
            case 6:
            case 10: {
                const uint8_t op = uint8_t(Pick({0xD0, 0xD2, 0xC0}) | w);
                Emit(op), RegisterForm(uint8_t(rng_()), r);
                if ((op & 0xFE) == 0xC0) Emit(uint8_t(rng_() % (word ? 18 : 10)));
                break;
            }
            case 7: // MUL, IMUL, DIV, IDIV, NEG or NOT of r
                Emit(uint8_t(0xF6 | w)), RegisterForm(uint8_t(2 + rng_() % 6), r);
                break;
            case 8: // XCHG r, another register
                Emit(uint8_t(0x86 | w)), RegisterForm(r, other);
                break;
            case 11: // what reads the flags: PUSHF and POP, or a jump to the next instruction
                if (rng_() % 2)
                    Emit(0x9C), Emit(uint8_t(0x58 + other));
                else
                    Emit(uint8_t(0x70 + rng_() % 16)), Emit(0);
                break;
            default: // ADC or SBB of r
                Emit(uint8_t(Pick({0x10, 0x12, 0x18, 0x1A}) | w)), RegisterForm(other, r);
                break;
            }
        }
    }

    std::mt19937_64& rng_;
    std::vector<uint8_t>& out_;
    const bool registerRuns_;
};

// Both machines from the same random state.
void Prepare(std::mt19937_64& rng, TestMachine& a, TestMachine& b, BiosServiceTable& services,
             bool registerRuns) {
    std::vector<uint8_t> code;
    ProgramWriter writer(rng, code, registerRuns);
    while (code.size() < CODE_SIZE)
        writer.Instruction();
    code.resize(CODE_SIZE);
    std::vector<uint8_t> handlers;
    for (int v = 0; v < 256; ++v) {
        const int kind = int(rng() % 8);
        const uint8_t skip[] = {0x58, 0x40, 0x50, 0xCF};
        for (int k = 0; k < 4; ++k)
            handlers.push_back(kind < 3 ? skip[k] : kind < 7 ? 0xCF : uint8_t(rng()));
    }
    const uint32_t boundary = 64 + uint32_t(rng() % 673);
    const uint16_t words[8] = {uint16_t(rng()),          uint16_t(rng() % 64),
                               uint16_t(rng()),          uint16_t(rng() % 0x1000),
                               uint16_t(rng()),          uint16_t(rng() % 0x1000),
                               uint16_t(rng() % 0x1000), uint16_t(rng() % 0x1000)};
    // Data in the code segment often, so that plain stores reach the code.
    const uint16_t data = rng() & 1 ? TestMachine::CODE_SEGMENT : uint16_t(rng());
    const uint16_t extra = rng() & 1 ? TestMachine::CODE_SEGMENT : uint16_t(rng());
    const uint16_t stack = rng() % 4 == 0 ? TestMachine::CODE_SEGMENT : uint16_t(rng());
    const uint16_t flags = uint16_t(rng() & ~0x0100u) | (rng() % 8 == 0 ? 0x0100 : 0);
    std::vector<uint8_t> noise(GUEST_MEMORY_SIZE);
    for (size_t i = 0; i < noise.size(); i += 8) {
        const uint64_t r = rng();
        std::memcpy(&noise[i], &r, std::min<size_t>(8, noise.size() - i));
    }
    for (TestMachine* m : {&a, &b}) {
        m->memory = noise;
        InitCpu(m->cpu, m->memory.data(), boundary);
        const uint32_t code0 = Linear(TestMachine::CODE_SEGMENT, TestMachine::CODE_OFFSET);
        std::memcpy(&m->memory[code0], code.data(), code.size());
        const uint32_t h0 = Linear(TestMachine::CODE_SEGMENT, HANDLERS);
        std::memcpy(&m->memory[h0], handlers.data(), handlers.size());
        for (uint32_t v = 0; v < 256; ++v) {
            WriteWord(m->cpu, v * 4, uint16_t(HANDLERS + v * 4));
            WriteWord(m->cpu, v * 4 + 2, TestMachine::CODE_SEGMENT);
        }
        std::memcpy(m->cpu.Words, words, sizeof words);
        SetSegment(m->cpu, SEG_CS, TestMachine::CODE_SEGMENT);
        SetSegment(m->cpu, SEG_DS, data);
        SetSegment(m->cpu, SEG_ES, extra);
        SetSegment(m->cpu, SEG_SS, stack);
        m->cpu.IP = TestMachine::CODE_OFFSET;
        LoadFlagsWord(m->cpu, flags);
        m->cpu.Services = &services;
        m->hooks.clear();
        m->ports.clear();
        m->nextPortValue = 0x40;
        m->cpu.InstructionCount = 0;
    }
}

// The clocks each side counted, where the tier counts them (a translator
// with this timing, RunTimed) and the interpreter with it (TimedStep).
struct Clocks {
    const CpuTiming* Timing = nullptr;
    uint64_t Interpreter = 0;
    uint64_t Tier = 0;
};

// One run of the tier in b (one block when count is 1, a chain of blocks up
// to count instructions otherwise), as many counted instructions through the
// interpreter in a; what differs afterwards (empty: nothing).
std::string RunBlocks(TestMachine& a, TestMachine& b, CodeTranslator& translator,
                      uint32_t count = 1, Clocks* clocks = nullptr) {
    // What the block was made from, for the report.
    const uint32_t start = Linear(b.cpu.CS(), b.cpu.IP);
    std::ostringstream code;
    for (uint32_t k = 0; k < 24 && start + k < b.memory.size(); ++k)
        code << std::hex << int(b.memory[start + k]) << " ";
    if (clocks) {
        b.cpu.QuietLimit.store(b.cpu.InstructionCount + count);
        clocks->Tier += translator.RunTimed(b.cpu, UINT64_MAX);
    } else {
        translator.Run(b.cpu, count);
    }
    while (a.cpu.InstructionCount < b.cpu.InstructionCount) {
        if (clocks)
            clocks->Interpreter += TimedStep(a.cpu, *clocks->Timing);
        else
            Step(a.cpu);
        ++a.cpu.InstructionCount;
    }
    std::string diff = Differences(a, b);
    if (clocks && clocks->Interpreter != clocks->Tier)
        diff +=
            " clocks " + std::to_string(clocks->Interpreter) + "/" + std::to_string(clocks->Tier);
    if (diff.empty()) return diff;
    std::ostringstream out;
    out << diff << " after the block at " << std::hex << start << ": " << code.str();
    return out.str();
}

// An interrupt between blocks, as the run loop delivers them.
void Interrupt(TestMachine& a, TestMachine& b, CodeTranslator& translator, uint8_t vector) {
    EnterInterrupt(a.cpu, vector);
    EnterInterrupt(b.cpu, vector);
    translator.NoteOutsideWork();
}

// Both forms of the tier: host code where the host has it, and the threaded
// form every host has.
class TranslationFuzz : public ::testing::TestWithParam<bool> {
  protected:
    bool HostCode() const { return GetParam(); }
    void SetUp() override {
        if (HostCode() && !NativeCode::Available()) GTEST_SKIP() << "no host code on this host";
    }
};

// What a run of random programs did.
struct FuzzRuns {
    uint64_t Runs = 0;         // of the tier
    uint64_t Instructions = 0; // guest instructions counted
};

// Random programs from seed through translator and the interpreter, each
// run of the tier chainOneIn runs in one a chain of up to 64 instructions
// (1: every run), the others a single block. VEMLO_TRANSLATION_FUZZ_PROGRAMS
// and VEMLO_TRANSLATION_FUZZ_SEED make a longer run or another one.
FuzzRuns RunRandomPrograms(CodeTranslator& translator, uint64_t seed, int programs,
                           uint32_t chainOneIn, bool registerRuns = false,
                           Clocks* clocks = nullptr) {
    if (const char* s = std::getenv("VEMLO_TRANSLATION_FUZZ_PROGRAMS")) programs = std::atoi(s);
    if (const char* s = std::getenv("VEMLO_TRANSLATION_FUZZ_SEED"))
        seed ^= std::strtoull(s, nullptr, 0);
    std::mt19937_64 rng(seed);
    auto a = std::make_unique<TestMachine>();
    auto b = std::make_unique<TestMachine>();
    BiosServiceTable services{};
    services[0x13] = {LoadOverCode, nullptr};
    services[0x21] = {[](void*, CpuState& c) { ReturnFromServiceInterrupt(c); }, nullptr};
    FuzzRuns done;
    for (int p = 0; p < programs; ++p) {
        // Register runs go straight on: each program runs twice from the
        // same state (as a program run again in one DOS session), so that
        // its second run finds blocks made into host code by the first.
        const std::mt19937_64 programRng = rng;
        for (int pass = 0; pass < (registerRuns ? 2 : 1); ++pass) {
            if (pass > 0) rng = programRng;
            Prepare(rng, *a, *b, services, registerRuns);
            for (int i = 0; i < BLOCKS_PER_PROGRAM; ++i, ++done.Runs) {
                if ((a->cpu.IF && rng() % 64 == 0) || a->cpu.Halted)
                    Interrupt(*a, *b, translator, uint8_t(rng()));
                const uint32_t count = rng() % chainOneIn == 0 ? 1 + uint32_t(rng() % 64) : 1;
                EXPECT_EQ(RunBlocks(*a, *b, translator, count, clocks), "")
                    << "program " << p << " pass " << pass << " block " << i << " count " << count;
                EXPECT_EQ(b->cpu.PrefixDepth, 0u);
                if (::testing::Test::HasFailure()) return done;
            }
            done.Instructions += b->cpu.InstructionCount;
        }
    }
    std::printf("%llu guest instructions in %llu runs of the tier\n",
                (unsigned long long)done.Instructions, (unsigned long long)done.Runs);
    return done;
}

TEST_P(TranslationFuzz, EveryBlockLeavesTheInterpretersState) {
    // Host code at once, so that every block runs as host code.
    CodeTranslator translator(MAX_BLOCK_INSTRUCTIONS, {HostCode(), NativeCode::CODE_AREA_SIZE, 1});
    ASSERT_EQ(translator.MakesHostCode(), HostCode());
    const FuzzRuns done = RunRandomPrograms(translator, 0x7121, 150, 4);
    // The programs must actually have reused and retranslated blocks.
    EXPECT_LT(translator.Translations(), done.Runs);
}

// Programs made mostly of runs in which each instruction works on the
// register the one before wrote and the flags pass from one to the next:
// what host code carries in host registers between instructions, which the
// noise of the programs above reaches too rarely.
TEST_P(TranslationFuzz, RegisterRunsLeaveTheInterpretersState) {
    CodeTranslator translator(MAX_BLOCK_INSTRUCTIONS, {HostCode(), NativeCode::CODE_AREA_SIZE, 1});
    RunRandomPrograms(translator, 0x4e61, 150, 4, true);
}

// When the host code area is full it is emptied and every block made again:
// with room for only a few blocks that happens all the time, links between
// blocks included.
TEST_P(TranslationFuzz, AFullCodeAreaStartsAfresh) {
    // Host code after a second run: exits lead to blocks with and without it.
    CodeTranslator translator(MAX_BLOCK_INSTRUCTIONS, {HostCode(), 64 * 1024, 2});
    RunRandomPrograms(translator, 0x5eed, 20, 1);
}

// Under a speed preset the tier counts the clocks of the blocks it runs: the
// same totals as the interpreter's instruction by instruction, after every
// block and chain of blocks, on both processors. One translator throughout,
// the same programs first without clocks: a change of processor makes every
// block again.
TEST(TimedTranslation, RandomProgramsTakeTheInterpretersClocks) {
    CodeTranslator translator;
    RunRandomPrograms(translator, 0x71CC, 20, 4);
    for (const CpuTiming* timing : {&TIMING_8088, &TIMING_80286}) {
        translator.SetTiming(timing);
        Clocks clocks{timing};
        RunRandomPrograms(translator, 0x71CC, 60, 4, false, &clocks);
        RunRandomPrograms(translator, 0x4e62, 30, 4, true, &clocks);
        EXPECT_GT(clocks.Tier, 0u);
    }
}

// Runs code (ending in HLT, the stack in its segment) from its start with
// random registers, 300 times, in quiet runs of count instructions, host
// code made after a block's first run.
void RunOnRandomOperands(bool hostCode, const std::vector<uint8_t>& code, uint32_t count) {
    std::mt19937_64 rng(0xF1A6);
    auto a = std::make_unique<TestMachine>();
    auto b = std::make_unique<TestMachine>();
    for (TestMachine* m : {a.get(), b.get()}) {
        SetSegment(m->cpu, SEG_SS, TestMachine::CODE_SEGMENT);
        m->Code(code);
    }
    CodeTranslator translator(MAX_BLOCK_INSTRUCTIONS, {hostCode, NativeCode::CODE_AREA_SIZE, 1});
    for (int round = 0; round < 300; ++round) {
        uint16_t words[8];
        for (uint16_t& w : words)
            w = uint16_t(rng());
        words[REG_SP] = 0x0F00;
        for (TestMachine* m : {a.get(), b.get()}) {
            std::memcpy(m->cpu.Words, words, sizeof words);
            SetSegment(m->cpu, SEG_CS, TestMachine::CODE_SEGMENT); // after an interrupt
            m->cpu.IP = TestMachine::CODE_OFFSET;
            m->cpu.Halted = 0;
        }
        ASSERT_EQ(RunBlocks(*a, *b, translator, count), "") << "round " << round;
    }
}

// Flags that a shift, a rotate, ADC, SBB or INC takes from the ADD, SUB or CMP before
// it in the same block, from random operands: the host code takes these
// from the pending record itself.
TEST_P(TranslationFuzz, FlagsPassedWithinABlock) {
    // PUSHF after each pair keeps the flags it passed for the comparison.
    const std::vector<uint8_t> code = {
        0x01, 0xD8,       // ADD AX,BX
        0xC1, 0xE0, 0x02, // SHL AX,2 (OF and AF kept)
        0x9C,             // PUSHF
        0x29, 0xD1,       // SUB CX,DX
        0xC1, 0xF9, 0x03, // SAR CX,3
        0x9C,             // PUSHF
        0x00, 0xDC,       // ADD AH,BL
        0xD0, 0xE8,       // SHR AL,1 (OF from the count of 1)
        0x9C,             // PUSHF
        0x39, 0xFE,       // CMP SI,DI
        0x51,             // PUSH CX (host flags gone)
        0x83, 0xD6, 0x01, // ADC SI,1
        0x9C,             // PUSHF
        0x29, 0xFD,       // SUB BP,DI
        0x50,             // PUSH AX
        0x19, 0xC3,       // SBB BX,AX
        0x9C,             // PUSHF
        0x28, 0xE2,       // SUB DL,AH
        0x52,             // PUSH DX
        0x47,             // INC DI
        0x01, 0xCB,       // ADD BX,CX
        0xD1, 0xCB,       // ROR BX,1 (SF, ZF, PF and AF kept, OF from the count of 1)
        0x9C,             // PUSHF
        0x28, 0xD8,       // SUB AL,BL
        0xC0, 0xC0, 0x03, // ROL AL,3 (OF kept too)
        0x9C,             // PUSHF
        0x39, 0xD8,       // CMP AX,BX (leaves AX in eax, not the record's result)
        0xD1, 0xE0,       // SHL AX,1 (OF and AF from the record first)
        0x9C,             // PUSHF
        0x01, 0xC6,       // ADD SI,AX
        0x89, 0xD1,       // MOV CX,DX
        0xD1, 0xC1,       // ROL CX,1
        0x9C,             // PUSHF
        0xF4,             // HLT
    };
    RunOnRandomOperands(HostCode(), code, 64);
}

// Flags of the last instruction before a block's jump, which the host code
// leaves to the exits: written where the chain ends (each block alone) and
// where the next block reads them, left out where it replaces them all.
TEST_P(TranslationFuzz, FlagsLeftForTheExits) {
    const std::vector<uint8_t> code = {
        0x39, 0xFE,       // CMP SI,DI
        0x72, 0x00,       // JB (either way the next instruction)
        0x9C,             // PUSHF
        0x84, 0xD8,       // TEST AL,BL
        0x74, 0x00,       // JZ
        0x29, 0xED,       // SUB BP,BP (sets every flag)
        0x01, 0xD1,       // ADD CX,DX
        0xEB, 0x00,       // JMP
        0x9C,             // PUSHF
        0x45,             // INC BP
        0x75, 0x00,       // JNZ
        0x9C,             // PUSHF
        0x35, 0x34, 0x92, // XOR AX,9234h
        0x79, 0x00,       // JNS
        0x3C, 0x40,       // CMP AL,40h
        0x73, 0x00,       // JAE
        0x9C,             // PUSHF
        0xF4,             // HLT
    };
    for (const uint32_t count : {1u, 64u}) {
        SCOPED_TRACE(count);
        RunOnRandomOperands(HostCode(), code, count);
    }
}

// IDIV's quotient at the ends of its range: +-127 (+-32767) are kept, -128
// (-32768) is a divide error, which host code leaves to the operation.
TEST_P(TranslationFuzz, SignedDivideAtTheEndsOfItsRange) {
    const std::vector<uint8_t> accepted = {
        0xB8, 0x81, 0xFF, // MOV AX,-127
        0xB1, 0x01,       // MOV CL,1
        0xF6, 0xF9,       // IDIV CL
        0xB8, 0x7F, 0x00, // MOV AX,127
        0xF6, 0xF9,       // IDIV CL
        0xBA, 0xFF, 0xFF, // MOV DX,-1
        0xB8, 0x01, 0x80, // MOV AX,8001h (DX:AX = -32767)
        0xB9, 0x01, 0x00, // MOV CX,1
        0xF7, 0xF9,       // IDIV CX
    };
    const std::vector<uint8_t> refusals[] = {
        {0xB8, 0x80, 0xFF, 0xF6, 0xF9, 0xF4},                   // MOV AX,-128; IDIV CL
        {0xBA, 0xFF, 0xFF, 0xB8, 0x00, 0x80, 0xF7, 0xF9, 0xF4}, // DX:AX = -32768; IDIV CX
    };
    for (const std::vector<uint8_t>& refusal : refusals) {
        std::vector<uint8_t> code = accepted;
        code.insert(code.end(), refusal.begin(), refusal.end());
        RunOnRandomOperands(HostCode(), code, 64);
    }
}

// Far pointers and segment registers where their edge cases lie, from
// random operands: LES at the end of the segment (the segment word comes
// from offset 0), the segment registers through memory and the stack, REP
// with a segment prefix after it, and a CALL through memory whose push
// overwrites the pointer it calls through (the target is read first).
TEST_P(TranslationFuzz, FarPointersAndSegmentsFromRandomOperands) {
    std::vector<uint8_t> code = {
        0xBE, 0xFE, 0xFF,                   // MOV SI,0FFFEh
        0xC7, 0x04, 0x78, 0x56,             // MOV word [SI],5678h
        0xC7, 0x06, 0x00, 0x00, 0x34, 0x12, // MOV word [0],1234h
        0xC4, 0x3C,                         // LES DI,[SI]
        0x8C, 0xC1,                         // MOV CX,ES
        0xC5, 0x1F,                         // LDS BX,[BX]
        0x8C, 0x1E, 0x00, 0x01,             // MOV [0100h],DS
        0x8E, 0xC1,                         // MOV ES,CX
        0x06,                               // PUSH ES
        0x1F,                               // POP DS
        0x99,                               // CWD
        0x98,                               // CBW
        0x9C,                               // PUSHF
        0x9D,                               // POPF
        0x8D, 0x64, 0x02,                   // LEA SP,[SI+2]
        0x36, 0xC7, 0x04, 0x00, 0x00,       // MOV word [SS:SI],target
        0x36, 0xFF, 0x14,                   // CALL [SS:SI]
        0xF4,                               // HLT (where a call through the pushed word lands)
        0x40,                               // target: INC AX
        0xB9, 0x05, 0x00,                   // MOV CX,5
        0xF3, 0x2E, 0xA4,                   // REP MOVSB with CS:SI
        0xB1, 0x07,                         // MOV CL,7
        0xF3, 0x36, 0xA7,                   // REPE CMPSW with SS:SI
        0xF4,                               // HLT
    };
    const size_t call = 37; // where MOV word [SS:SI] takes its immediate
    const uint16_t target = uint16_t(TestMachine::CODE_OFFSET + call + 6);
    ASSERT_EQ(code[call + 6], 0x40);
    code[call] = uint8_t(target), code[call + 1] = uint8_t(target >> 8);
    for (const uint32_t count : {1u, 64u}) {
        SCOPED_TRACE(count);
        RunOnRandomOperands(HostCode(), code, count);
    }
}

// Small programs for the ways code changes under a block that has been run
// and compared already, with nothing interpreted in between to hide it.
struct Directed {
    const char* Name;
    uint16_t Ip;
    std::vector<uint8_t> Code;
    int InterruptBeforeBlock; // -1: none
    uint16_t Sp;
    // The host writes Replacement at ReplaceAt before this block (-1: never),
    // and the program starts again at Ip if RunAgain.
    int ReplaceBeforeBlock = -1;
    uint16_t ReplaceAt = 0;
    std::vector<uint8_t> Replacement = {};
    bool RunAgain = false;
};

TEST_P(TranslationFuzz, CodeChangedUnderACheckedBlockIsSeen) {
    const Directed programs[] = {
        // B: MOV AL,1; INC CX; JMP C.  C: MOV byte [CS:B+1],7; INC byte [CS:B+1]; JMP B.
        {"a store into another block",
         0x0200,
         {0xB0, 0x01, 0x41, 0xEB, 0x0B, 0,    0,    0,    0,    0,    0,    0,    0,    0,   0,
          0,    0x2E, 0xC6, 0x06, 0x01, 0x02, 0x07, 0x2E, 0xFE, 0x06, 0x01, 0x02, 0xEB, 0xE3},
         -1,
         0x0F00},
        // B: MOV AL,n; ADD CX,40h; JMP C.  C: MOV [CS:B+1],CH; JMP B: C stores
        // the same byte three times in four, so its exit comes to lead
        // straight into B, and then B changes under that link.
        {"a store that sometimes changes the block it leads to",
         0x0200,
         {0xB0, 0x01, 0x83, 0xC1, 0x40, 0xEB, 0x09, 0,    0,    0,    0,   0,
          0,    0,    0,    0,    0x2E, 0x88, 0x2E, 0x01, 0x02, 0xEB, 0xE9},
         -1,
         0x0F00},
        // MOV AL,1; INC AX; JMP back, with the stack just above it: the
        // interrupt's pushes overwrite the code, and its handler jumps
        // straight back to it.
        {"an interrupt's pushes over the code", 0x0200, {0xB0, 0x01, 0x40, 0xEB, 0xFB}, 3, 0x0206},
        // B: MOV AX,1; INC CX; JMP C.  C: PUSH CX; POP word [CS:B+1]; JMP B:
        // the interpreter's POP stores into B's immediate.
        {"a handler's store into another block",
         0x0200,
         {0xB8, 0x01, 0x00, 0x41, 0xEB, 0x0A, 0,    0,    0,    0,    0,    0,
          0,    0,    0,    0,    0x51, 0x2E, 0x8F, 0x06, 0x01, 0x02, 0xEB, 0xE8},
         -1,
         0x0F00},
        // ES = CS; REP STOSW of 8001h words from 0300h: DI goes round the
        // segment and ends two bytes on, but every byte of it was stored,
        // the INC CX after the STOSW included (it becomes INC AX).
        {"a repeated store round the whole segment",
         0x0200,
         {0x0E, 0x07, 0xB9, 0x01, 0x80, 0xBF, 0x00, 0x03, 0xB8, 0x40, 0x40, 0xF3, 0xAB, 0x41, 0x41,
          0xEB, 0xFE},
         -1,
         0x0F00},
        // The same with REPNE before CS: MOV byte [CS:B+1],7 (the repeat
        // prefix ignored, the segment prefix after it applied).
        {"a handler's store through a segment prefix after a repeat prefix",
         0x0200,
         {0xB0, 0x01, 0x41, 0xEB, 0x0B, 0,    0,    0,    0,    0,    0,    0,   0,
          0,    0,    0,    0xF2, 0x2E, 0xC6, 0x06, 0x01, 0x02, 0x07, 0xEB, 0xE7},
         -1,
         0x0F00},
        // PUSH AX into the next instruction of the same block.
        {"a push into the block itself",
         0x0200,
         {0xB8, 0x90, 0x40, 0x50, 0x41, 0x41, 0x41, 0x41, 0xEB, 0xF6},
         -1,
         0x0206},
        // At the very end of the segment, where IP wraps; the code is
        // replaced there after its first run.
        {"the end of the segment",
         0xFFFC,
         {0xB0, 0x05, 0x40, 0x40},
         -1,
         0x0F00,
         2,
         0xFFFC,
         {0xB0, 0x09, 0x48, 0x48},
         true},
        // C: SUB DX,DX; INC SI; JMP B.  B: ADD AX,9E37h; JMP C: B's exit
        // leaves ADD's flags unwritten for C, which sets them all. Then C
        // comes to start with SBB DX,DX and reads CF.
        {"a block that comes to read the flags its way in left unwritten",
         0x0200,
         {0x29, 0xD2, 0x46, 0xEB, 0x0B, 0,    0,    0,    0,    0,   0,
          0,    0,    0,    0,    0,    0x05, 0x37, 0x9E, 0xEB, 0xEB},
         -1,
         0x0F00,
         10,
         0x0200,
         {0x19, 0xD2}},
    };
    // Each program block by block, and as chains of blocks, where a block
    // enters the next one without the translator in between.
    for (const uint32_t count : {1u, 40u})
        for (const Directed& d : programs) {
            auto a = std::make_unique<TestMachine>();
            auto b = std::make_unique<TestMachine>();
            CodeTranslator translator(MAX_BLOCK_INSTRUCTIONS,
                                      {HostCode(), NativeCode::CODE_AREA_SIZE, 1});
            for (TestMachine* m : {a.get(), b.get()}) {
                SetSegment(m->cpu, SEG_SS, TestMachine::CODE_SEGMENT);
                m->cpu.SP = d.Sp;
                m->cpu.IP = d.Ip;
                m->cpu.IF = 1;
                m->Code(d.Code);
                // Interrupt 20h: JMP 0200h in the same segment.
                WriteWord(m->cpu, 0x20 * 4, 0x0300);
                WriteWord(m->cpu, 0x20 * 4 + 2, TestMachine::CODE_SEGMENT);
                m->Poke(Linear(TestMachine::CODE_SEGMENT, 0x0300), {0xE9, 0xFD, 0xFE});
            }
            for (int i = 0; i < 40; ++i) {
                if (i == d.InterruptBeforeBlock) Interrupt(*a, *b, translator, 0x20);
                if (i == d.ReplaceBeforeBlock)
                    for (TestMachine* m : {a.get(), b.get()}) {
                        m->Poke(Linear(TestMachine::CODE_SEGMENT, d.ReplaceAt), d.Replacement);
                        if (d.RunAgain) m->cpu.IP = d.Ip;
                        translator.NoteOutsideWork();
                    }
                ASSERT_EQ(RunBlocks(*a, *b, translator, count), "")
                    << d.Name << ", block " << i << ", count " << count;
            }
        }
}

// A store marks for comparing again only the blocks whose bytes it
// overlaps: none for data beside code on the same page, and no new check
// epoch either way. B: MOV [CS:0230],AL (beside); MOV [CS:C+1],AL (C's
// immediate, when into); JMP C.  C: MOV AL,0; INC CX; JMP B.
TEST_P(TranslationFuzz, AStoreComparesOnlyTheBlocksItOverlaps) {
    for (const bool intoC : {false, true}) {
        SCOPED_TRACE(intoC ? "into C" : "beside the code");
        const uint8_t second = intoC ? 0x21 : 0x31;
        const std::vector<uint8_t> code = {
            0x2E, 0xA2, 0x30, 0x02, 0x2E, 0xA2, second, 0x02, 0xEB, 0x16, 0,   0, 0,
            0,    0,    0,    0,    0,    0,    0,      0,    0,    0,    0,   0, 0,
            0,    0,    0,    0,    0,    0,    0xB0,   0x00, 0x41, 0xEB, 0xDB};
        auto a = std::make_unique<TestMachine>();
        auto b = std::make_unique<TestMachine>();
        for (TestMachine* m : {a.get(), b.get()}) {
            m->Code(code);
            m->cpu.AX = 0;
        }
        CodeTranslator translator(MAX_BLOCK_INSTRUCTIONS,
                                  {HostCode(), NativeCode::CODE_AREA_SIZE, 1});
        for (int i = 0; i < 4; ++i) // both blocks made, host code and links too
            ASSERT_EQ(RunBlocks(*a, *b, translator, 1), "");
        const uint64_t comparisons = translator.Comparisons(), epochs = translator.CheckEpochs();
        constexpr int LOOPS = 20; // of 8 instructions, the prefixes counted
        ASSERT_EQ(RunBlocks(*a, *b, translator, 8 * LOOPS), "");
        EXPECT_EQ(translator.CheckEpochs(), epochs);
        EXPECT_EQ(translator.Comparisons() - comparisons, intoC ? uint64_t(LOOPS) : 0u);
    }
}

// A block's slot given to another takes the links into it along: none
// leads into code whose bytes the marks no longer follow. One set of eight:
// A: INC AX; JMP X.  X: INC CX; JMP A. Then blocks of their own (JMP $) at
// Y, A again, so that X is the one found least recently, and a ninth block
// evicts it; Z stores into X (INC CX becomes INC DX) while A's exit still
// leads there, and A runs on.
TEST_P(TranslationFuzz, ALinkIntoAnEvictedBlockGoesWithIt) {
    constexpr uint16_t A = 0x0200, Y = 0x0400, Z = 0x0C00;
    auto a = std::make_unique<TestMachine>();
    auto b = std::make_unique<TestMachine>();
    for (TestMachine* m : {a.get(), b.get()}) {
        const uint32_t base = Linear(TestMachine::CODE_SEGMENT, 0);
        m->Poke(base + A, {0x40, 0xEB, 0x0D});
        m->Poke(base + A + 0x10, {0x41, 0xEB, 0xED});
        for (uint16_t i = 0; i < 7; ++i)
            m->Poke(base + Y + 0x100 * i, {0xEB, 0xFE});
        m->Poke(base + Z, {0x2E, 0xC6, 0x06, 0x10, 0x02, 0x42, 0xEB, 0xFE});
    }
    CodeTranslator translator(MAX_BLOCK_INSTRUCTIONS, {HostCode(), NativeCode::CODE_AREA_SIZE, 1},
                              1);
    const auto runAt = [&](uint16_t ip, uint32_t count) {
        a->cpu.IP = b->cpu.IP = ip;
        return RunBlocks(*a, *b, translator, count);
    };
    ASSERT_EQ(runAt(A, 1), "");
    ASSERT_EQ(runAt(A + 0x10, 1), "");
    ASSERT_EQ(runAt(A, 20), ""); // host code, linked both ways
    for (uint16_t i = 0; i < 6; ++i)
        ASSERT_EQ(runAt(uint16_t(Y + 0x100 * i), 1), "");
    ASSERT_EQ(runAt(A, 1), "");
    ASSERT_EQ(runAt(Y + 0x600, 1), "") << "the ninth block";
    ASSERT_EQ(runAt(Z, 2), "");
    EXPECT_EQ(runAt(A, 20), "");
}

// A native service starts a new check epoch after every call unless its
// entry says that it stores nothing with the registers it is called with.
TEST_P(TranslationFuzz, ANativeServiceThatStoresNothingStartsNoEpoch) {
    BiosServiceTable services{};
    services[0x21] = {[](void*, CpuState&) {}, nullptr};
    services[0x22] = services[0x21];
    services[0x22].Stores = [](const CpuState& cpu) {
        return cpu.AX >> 8 == 5 ? STORES_ANYWHERE : STORES_NOTHING;
    };
    struct Case {
        uint8_t Service, Ah;
        bool Epochs;
    };
    for (const Case c : {Case{0x21, 0, true}, Case{0x22, 0, false}, Case{0x22, 5, true}}) {
        SCOPED_TRACE(int(c.Service) * 256 + c.Ah);
        auto m = std::make_unique<TestMachine>();
        m->cpu.Services = &services;
        m->cpu.AX = uint16_t(c.Ah << 8);
        m->Code({0xF1, 0x91, 0x14, c.Service, 0xEB, 0xFA}); // the service; JMP back
        CodeTranslator translator(MAX_BLOCK_INSTRUCTIONS,
                                  {HostCode(), NativeCode::CODE_AREA_SIZE, 1});
        translator.Run(m->cpu, 4);
        const uint64_t epochs = translator.CheckEpochs();
        for (int i = 0; i < 10; ++i)
            translator.Run(m->cpu, 4);
        EXPECT_EQ(translator.CheckEpochs() > epochs, c.Epochs);
        EXPECT_EQ(m->cpu.IP, TestMachine::CODE_OFFSET + 4);
    }
}

// A native service whose entry names the bytes it stores into starts no
// epoch, yet the blocks on those bytes compare their code again: here the
// service flips the block after it between INC AX and INC CX.
TEST_P(TranslationFuzz, ANativeServiceThatStoresIntoItsAreaChangesTheCodeThere) {
    static constexpr uint16_t FLIPPED = TestMachine::CODE_OFFSET + 4;
    static constexpr std::array<GuestArea, 1> AREA = {
        GuestArea{TestMachine::CODE_SEGMENT, FLIPPED, 1}};
    BiosServiceTable services{};
    services[0x23] = {[](void*, CpuState& cpu) {
                          cpu.GuestMemoryBase[Linear(TestMachine::CODE_SEGMENT, FLIPPED)] ^= 1;
                      },
                      nullptr,
                      [](const CpuState&) {
                          return ServiceStores{false, AREA};
                      }};
    auto m = std::make_unique<TestMachine>();
    m->cpu.Services = &services;
    m->Code({0xF1, 0x91, 0x14, 0x23, 0x41, 0xEB, 0xF9}); // the service; INC CX; JMP back
    CodeTranslator translator(MAX_BLOCK_INSTRUCTIONS, {HostCode(), NativeCode::CODE_AREA_SIZE, 1});
    // Each run ends after the service: the first runs it alone, the others
    // INC, JMP and the service.
    translator.Run(m->cpu, 4);
    const uint64_t epochs = translator.CheckEpochs();
    for (int i = 0; i < 100; ++i)
        translator.Run(m->cpu, 4);
    EXPECT_EQ(translator.CheckEpochs(), epochs);
    EXPECT_EQ(m->cpu.AX, 50);
    EXPECT_EQ(m->cpu.CX, 50);
}

// The run loop's batch end moves the instruction count back to 0: that alone
// starts no epoch, but guest code the interpreter ran before it still does.
TEST_P(TranslationFuzz, ACountRestartStartsAnEpochOnlyAfterCodeRanOutside) {
    for (const bool stepped : {false, true}) {
        SCOPED_TRACE(stepped ? "stepped before" : "nothing ran outside");
        auto m = std::make_unique<TestMachine>();
        m->Code({0x40, 0xEB, 0xFD}); // INC AX; JMP back
        CodeTranslator translator(MAX_BLOCK_INSTRUCTIONS,
                                  {HostCode(), NativeCode::CODE_AREA_SIZE, 1});
        translator.Run(m->cpu, 20);
        if (stepped) vemlo::Run(m->cpu, 1); // the interpreter, counting
        const uint64_t epochs = translator.CheckEpochs();
        translator.CountRestarts(m->cpu);
        m->cpu.InstructionCount = 0;
        translator.Run(m->cpu, 20);
        EXPECT_EQ(translator.CheckEpochs(), epochs + (stepped ? 1 : 0));
        EXPECT_EQ(m->cpu.AX, stepped ? 21 : 20);
    }
}

// A quiet run goes on to its limit unless an instruction may have changed
// what the run loop looks at; then it ends at that instruction's block end.
// (A store the write hook takes changes nothing the loop looks at.)
// MOV CX,3; then NOP, NOP, LOOP back (10 instructions in all); the
// instruction under test (its prefix counts too); NOP x4; JMP $.
TEST_P(TranslationFuzz, AQuietRunEndsAfterTheBlockThatReachedOutside) {
    struct Case {
        const char* Name;
        std::vector<uint8_t> Instruction;
        uint32_t InterruptsOn;
        uint32_t Count; // at the end of the run
        uint16_t Ip;
    };
    constexpr uint32_t LIMIT = 40;
    const uint16_t jump = uint16_t(TestMachine::CODE_OFFSET + 7 + 4); // after a 0-byte trigger
    const Case cases[] = {
        {"NOP", {0x90}, 0, LIMIT, uint16_t(jump + 1)},
        {"CLI", {0xFA}, 1, LIMIT, uint16_t(jump + 1)},
        {"STI with interrupts on", {0xFB}, 1, LIMIT, uint16_t(jump + 1)},
        {"OUT", {0xE6, 0x80}, 0, 16, uint16_t(jump + 2)},
        {"IN", {0xE4, 0x80}, 0, 16, uint16_t(jump + 2)},
        {"a store through the write hook", {0x26, 0xA2, 0x00, 0x00}, 0, LIMIT, uint16_t(jump + 4)},
        {"STI", {0xFB}, 0, 11, uint16_t(TestMachine::CODE_OFFSET + 8)},
        {"POPF that enables interrupts",
         {0x68, 0x00, 0x02, 0x9D},
         0,
         12,
         uint16_t(TestMachine::CODE_OFFSET + 11)},
        {"POPF that leaves them off", {0x68, 0x00, 0x00, 0x9D}, 0, LIMIT, uint16_t(jump + 4)},
        {"HLT", {0xF4}, 0, 11, uint16_t(TestMachine::CODE_OFFSET + 7)},
        {"a native service",
         {0xF1, 0x91, 0x14, 0x21},
         0,
         11,
         uint16_t(TestMachine::CODE_OFFSET + 11)},
    };
    BiosServiceTable services{};
    services[0x21] = {[](void*, CpuState&) {}, nullptr};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto m = std::make_unique<TestMachine>();
        m->cpu.Services = &services;
        SetSegment(m->cpu, SEG_ES, 0xB800); // above the write boundary: the hook sees stores
        std::vector<uint8_t> code = {0xB9, 0x03, 0x00, 0x90, 0x90, 0xE2, 0xFC};
        code.insert(code.end(), c.Instruction.begin(), c.Instruction.end());
        code.insert(code.end(), {0x90, 0x90, 0x90, 0x90, 0xEB, 0xFE});
        m->Code(code);
        // The second run has host code for every block the first one ran.
        CodeTranslator translator(MAX_BLOCK_INSTRUCTIONS,
                                  {HostCode(), NativeCode::CODE_AREA_SIZE, 1});
        for (int pass = 1; pass <= 2; ++pass) {
            SCOPED_TRACE(pass);
            m->cpu.IP = TestMachine::CODE_OFFSET;
            m->cpu.IF = c.InterruptsOn;
            m->cpu.Halted = 0;
            m->cpu.InstructionCount = 0;
            translator.NoteOutsideWork();
            translator.Run(m->cpu, LIMIT);
            EXPECT_EQ(m->cpu.InstructionCount, c.Count);
            EXPECT_EQ(m->cpu.IP, c.Ip);
        }
    }
}

// Deterministic runs: the tier stops right after an instruction that ended
// the quiet run, as the interpreter's RunUntil does, and else at the limit,
// both on the same instruction. MOV CX,3; NOP, NOP, LOOP back (10 counted);
// the instructions under test; NOP x4; JMP $.
TEST_P(TranslationFuzz, ExactChecksStopTheTierWhereTheInterpreterStops) {
    struct Case {
        const char* Name;
        std::vector<uint8_t> Instructions;
        uint32_t Count; // at the end of the run
        uint16_t Ip;
    };
    constexpr uint32_t LIMIT = 40;
    constexpr uint16_t AFTER_LOOP = TestMachine::CODE_OFFSET + 7;
    const Case cases[] = {
        {"OUT", {0xE6, 0x80}, 11, uint16_t(AFTER_LOOP + 2)},
        {"IN from DX after a segment prefix", {0x26, 0xEC}, 12, uint16_t(AFTER_LOOP + 2)},
        {"REP STOSB that repeats", {0xB9, 0x02, 0x00, 0xF3, 0xAA}, 12, uint16_t(AFTER_LOOP + 5)},
        {"REP STOSB that does not", {0xF3, 0xAA}, LIMIT, uint16_t(AFTER_LOOP + 6)},
        {"a store through the write hook",
         {0x26, 0xA2, 0x00, 0x00},
         LIMIT,
         uint16_t(AFTER_LOOP + 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> code = {0xB9, 0x03, 0x00, 0x90, 0x90, 0xE2, 0xFC};
        code.insert(code.end(), c.Instructions.begin(), c.Instructions.end());
        code.insert(code.end(), {0x90, 0x90, 0x90, 0x90, 0xEB, 0xFE});
        const auto start = [&](TestMachine& m) {
            m.cpu.ExactChecks = true;
            SetSegment(m.cpu, SEG_ES, 0xB800); // above the write boundary: the hook sees stores
            m.Code(code);
            m.cpu.IP = TestMachine::CODE_OFFSET;
            m.cpu.InstructionCount = 0;
        };
        auto interpreted = std::make_unique<TestMachine>();
        start(*interpreted);
        interpreted->cpu.QuietLimit.store(LIMIT);
        RunUntil(interpreted->cpu, LIMIT);
        EXPECT_EQ(interpreted->cpu.InstructionCount, c.Count);
        EXPECT_EQ(interpreted->cpu.IP, c.Ip);

        auto translated = std::make_unique<TestMachine>();
        start(*translated);
        CodeTranslator translator(MAX_BLOCK_INSTRUCTIONS,
                                  {HostCode(), NativeCode::CODE_AREA_SIZE, 1});
        translator.Run(translated->cpu, LIMIT);
        EXPECT_EQ(translated->cpu.InstructionCount, c.Count);
        EXPECT_EQ(translated->cpu.IP, c.Ip);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, TranslationFuzz, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& testCase) {
                             return testCase.param ? "HostCode" : "Threaded";
                         });

} // namespace
} // namespace vemlo::test
