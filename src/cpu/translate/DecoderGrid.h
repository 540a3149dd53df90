// The decoder's opcode grid, one row per opcode beside the interpreter's
// (OpcodeTable.cpp): what the decoder makes of the opcode, whether a ModR/M
// byte follows it, how many immediate bytes come after that, and whether the
// block ends after it. The decoder reads an instruction's length from here
// alone; the tests hold these lengths to how far the interpreter's handlers
// move IP.
#pragma once

#include <array>
#include <cstdint>

namespace vemlo {

// What an opcode becomes in a block.
enum class Make : uint8_t {
    Interpret,     // the interpreter's handler (a group member where it can be)
    SegmentPrefix, // 26, 2E, 36, 3E
    RepeatPrefix,  // F2, F3: the instruction after them is interpreted whole
    AluRm,         // ALU between r/m and reg, both directions
    AluAcc,        // ALU on AL/AX and an immediate
    AluImm,        // 80-83: ALU on r/m and an immediate, by the reg field
    TestRm,        // TEST r/m, reg
    TestAcc,       // TEST AL/AX, imm
    IncDecReg,     // INC/DEC of a word register
    IncDecRm,      // FE, FF members 0 and 1 (the others interpreted)
    Shift,         // C0, C1, D0-D3: a register operand's shift (memory ones interpreted)
    MovRm,         // MOV between r/m and reg
    MovRmImm,      // MOV r/m, imm
    MovMoffs,      // MOV between AL/AX and a direct address
    MovRegImm,     // MOV reg, imm
    Lea,           // without a prefix (one is interpreted)
    XchgRm,        // register operands only (memory ones interpreted)
    XchgAcc,       // XCHG AX, reg; NOP
    PushReg,
    PopReg,
    PushImm,
    JumpIf,
    Jump,     // short and near
    CallNear, // direct
    RetNear,  // with or without a count to release
    Loop,
    MovFromSreg, // 8C (reg 4-7 interpreted)
    MovToSreg,   // 8E: ES, SS and DS (loading CS interpreted)
    PushSreg,
    PopSreg, // ES, SS, DS
    LoadFar, // LES, LDS with a memory operand (a register one interpreted)
    Convert, // CBW, CWD
    Pushf,
    Popf,    // goes on in the block unless it enables interrupts or traces
    JumpFar, // direct
    CallFar, // direct
    RetFar,  // with or without a count to release
    IntImm,  // INT n
    Jcxz,
    GroupTest, // F6, F7: TEST r/m, imm (member 0; the others interpreted)
    FlagSet,   // CLI, CLD, STD
    String,    // MOVS, CMPS, STOS, LODS, SCAS without a repeat prefix
};

struct OpcodeRow {
    Make How = Make::Interpret;
    bool ModRm = false;
    uint8_t Immediate = 0; // bytes after the opcode and its operand
    bool Ends = false; // the block ends after it when interpreted (FF: by member, see EndsBlock)
    bool ImmediateIfTest = false; // F6, F7: only TEST (members 0, 1) takes the immediate
};

namespace decoder_rows {
using M = Make;
// clang-format off
inline constexpr OpcodeRow
    // interpreted: plain, with ModR/M, with 1, 2 or 3 immediate bytes
    I{},  IM{M::Interpret, true},  I1{M::Interpret, false, 1}, I2{M::Interpret, false, 2},
    I3{M::Interpret, false, 3}, IM1{M::Interpret, true, 1}, IM2{M::Interpret, true, 2},
    // interpreted and ending the block: plain, with 1 immediate byte, with ModR/M
    E{M::Interpret, false, 0, true}, E1{M::Interpret, false, 1, true},
    EM{M::Interpret, true, 0, true},
    // F6, F7: TEST's immediate
    GT1{M::GroupTest, true, 1, false, true}, GT2{M::GroupTest, true, 2, false, true},
    SEG{M::SegmentPrefix}, REP{M::RepeatPrefix},
    ALU{M::AluRm, true}, AL1{M::AluAcc, false, 1}, AL2{M::AluAcc, false, 2},
    AI1{M::AluImm, true, 1}, AI2{M::AluImm, true, 2},
    TST{M::TestRm, true}, TA1{M::TestAcc, false, 1}, TA2{M::TestAcc, false, 2},
    INC{M::IncDecReg}, IDR{M::IncDecRm, true},
    SH{M::Shift, true}, SH1{M::Shift, true, 1},
    MOV{M::MovRm, true}, MI1{M::MovRmImm, true, 1}, MI2{M::MovRmImm, true, 2},
    MOF{M::MovMoffs, false, 2}, MR1{M::MovRegImm, false, 1}, MR2{M::MovRegImm, false, 2},
    LEA{M::Lea, true}, XCH{M::XchgRm, true}, XCA{M::XchgAcc},
    PSH{M::PushReg}, POP{M::PopReg}, PI1{M::PushImm, false, 1}, PI2{M::PushImm, false, 2},
    JCC{M::JumpIf, false, 1, true}, J1{M::Jump, false, 1, true}, J2{M::Jump, false, 2, true},
    CAL{M::CallNear, false, 2, true}, RET{M::RetNear, false, 0, true},
    RT2{M::RetNear, false, 2, true}, LOP{M::Loop, false, 1, true},
    MSR{M::MovFromSreg, true}, MTS{M::MovToSreg, true}, PSG{M::PushSreg}, PPS{M::PopSreg},
    LFP{M::LoadFar, true}, CNV{M::Convert}, PSF{M::Pushf}, PPF{M::Popf, false, 0, true},
    JFR{M::JumpFar, false, 4, true}, CFR{M::CallFar, false, 4, true},
    RF2{M::RetFar, false, 2, true}, RF{M::RetFar, false, 0, true},
    INT{M::IntImm, false, 1, true}, JCZ{M::Jcxz, false, 1, true}, FLG{M::FlagSet},
    STR{M::String};
// clang-format on
} // namespace decoder_rows

// clang-format off
inline constexpr std::array<OpcodeRow, 256> DECODER_GRID = [] {
    using namespace decoder_rows;
    return std::array<OpcodeRow, 256>{
        // 00-07: ADD, PUSH ES, POP ES           08-0F: OR, PUSH CS, (undefined)
        ALU, ALU, ALU, ALU, AL1, AL2, PSG, PPS,   ALU, ALU, ALU, ALU, AL1, AL2, PSG, E,
        // 10-17: ADC, PUSH SS, POP SS           18-1F: SBB, PUSH DS, POP DS
        ALU, ALU, ALU, ALU, AL1, AL2, PSG, PPS,   ALU, ALU, ALU, ALU, AL1, AL2, PSG, PPS,
        // 20-27: AND, ES:, DAA                  28-2F: SUB, CS:, DAS
        ALU, ALU, ALU, ALU, AL1, AL2, SEG, I,     ALU, ALU, ALU, ALU, AL1, AL2, SEG, I,
        // 30-37: XOR, SS:, AAA                  38-3F: CMP, DS:, AAS
        ALU, ALU, ALU, ALU, AL1, AL2, SEG, I,     ALU, ALU, ALU, ALU, AL1, AL2, SEG, I,
        // 40-47: INC reg                        48-4F: DEC reg
        INC, INC, INC, INC, INC, INC, INC, INC,   INC, INC, INC, INC, INC, INC, INC, INC,
        // 50-57: PUSH reg                       58-5F: POP reg
        PSH, PSH, PSH, PSH, PSH, PSH, PSH, PSH,   POP, POP, POP, POP, POP, POP, POP, POP,
        // 60-67: PUSHA, POPA, BOUND, (undefined) 68-6F: PUSH, IMUL, PUSH, IMUL, INS, OUTS
        I,   I,   IM,  E,   E,   E,   E,   E,     PI2, IM2, PI1, IM1, I,   I,   I,   I,
        // 70-7F: Jcc
        JCC, JCC, JCC, JCC, JCC, JCC, JCC, JCC,   JCC, JCC, JCC, JCC, JCC, JCC, JCC, JCC,
        // 80-87: group 80-83, TEST, XCHG        88-8F: MOV, MOV from Sreg, LEA, MOV Sreg, POP r/m
        AI1, AI2, AI1, AI1, TST, TST, XCH, XCH,   MOV, MOV, MOV, MOV, MSR, LEA, MTS, IM,
        // 90-97: NOP, XCHG AX                   98-9F: CBW, CWD, CALL far, WAIT, PUSHF, POPF, SAHF, LAHF
        XCA, XCA, XCA, XCA, XCA, XCA, XCA, XCA,   CNV, CNV, CFR, I,   PSF, PPF, I,   I,
        // A0-A7: MOV moffs, MOVS, CMPS          A8-AF: TEST, STOS, LODS, SCAS
        MOF, MOF, MOF, MOF, STR, STR, STR, STR,   TA1, TA2, STR, STR, STR, STR, STR, STR,
        // B0-B7: MOV reg8, imm                  B8-BF: MOV reg16, imm
        MR1, MR1, MR1, MR1, MR1, MR1, MR1, MR1,   MR2, MR2, MR2, MR2, MR2, MR2, MR2, MR2,
        // C0-C7: shifts, RET, LES, LDS, MOV     C8-CF: ENTER, LEAVE, RETF, INT3, INT, INTO, IRET
        SH1, SH1, RT2, RET, LFP, LFP, MI1, MI2,   I3,  I,   RF2, RF,  E,   INT, E,   E,
        // D0-D7: shifts, AAM, AAD, (undef), XLAT D8-DF: coprocessor escapes
        SH,  SH,  SH,  SH,  I1,  I1,  E,   I,     EM,  EM,  EM,  EM,  EM,  EM,  EM,  EM,
        // E0-E7: LOOPNZ, LOOPZ, LOOP, JCXZ, IN/OUT imm   E8-EF: CALL, JMP, JMP far, JMP short, IN/OUT DX
        E1,  E1,  LOP, JCZ, I1,  I1,  I1,  I1,    CAL, J2,  JFR, J1,  I,   I,   I,   I,
        // F0-F7: LOCK, trap, REPNZ, REP, HLT, CMC, group F6, F7   F8-FF: CLC, STC, CLI, STI, CLD, STD, group FE, FF
        I,   E,   REP, REP, E,   I,   GT1, GT2,   I,   I,   FLG, E,   FLG, FLG, IDR, IDR,
    };
}();
// clang-format on
static_assert(DECODER_GRID.size() == 256);

} // namespace vemlo
