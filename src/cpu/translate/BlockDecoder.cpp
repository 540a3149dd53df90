#include "BlockDecoder.h"

#include "BlockOps.h"
#include "GroupTables.h"
#include "HandlerStores.h"

#include <utility>

namespace vemlo {

namespace {

// ---- operation tables, indexed by their template arguments ----

template <class Entry, size_t... I>
constexpr std::array<BlockOpFunction, sizeof...(I)> MakeTable(std::index_sequence<I...>) {
    return {Entry::template At<I>...};
}
template <class Entry, size_t N>
constexpr auto Table = MakeTable<Entry>(std::make_index_sequence<N>{});

// Index layout: ((code * 2 + word) * 2 + flags) * FORM_COUNT + form
constexpr size_t AluIndex(int code, bool word, bool flags) {
    return size_t((code * 2 + word) * 2 + flags);
}

struct AluRegRegEntry {
    template <size_t I>
    static constexpr BlockOpFunction At = &AluRegReg<int(I / 4), bool(I / 2 % 2), bool(I % 2)>;
};
struct AluRegImmEntry {
    template <size_t I>
    static constexpr BlockOpFunction At = &AluRegImm<int(I / 4), bool(I / 2 % 2), bool(I % 2)>;
};
struct AluRegMemEntry {
    template <size_t I>
    static constexpr BlockOpFunction At =
        &AluRegMem<int(I / 36), bool(I / 18 % 2), bool(I / 9 % 2), int(I % 9)>;
};
template <bool FromImm> struct AluMemEntry {
    template <size_t I>
    static constexpr BlockOpFunction At =
        &AluMem<int(I / 36), bool(I / 18 % 2), bool(I / 9 % 2), int(I % 9), FromImm>;
};
// (word * 2 + increment) * 2 + flags, then the form
struct IncDecRegEntry {
    template <size_t I>
    static constexpr BlockOpFunction At = &IncDecReg<bool(I / 4), bool(I / 2 % 2), bool(I % 2)>;
};
struct IncDecMemEntry {
    template <size_t I>
    static constexpr BlockOpFunction At =
        &IncDecMem<bool(I / 36), bool(I / 18 % 2), bool(I / 9 % 2), int(I % 9)>;
};
// word * FORM_COUNT + form
struct MovRegMemEntry {
    template <size_t I> static constexpr BlockOpFunction At = &MovRegMem<bool(I / 9), int(I % 9)>;
};
template <bool FromImm> struct MovMemEntry {
    template <size_t I>
    static constexpr BlockOpFunction At = &MovMem<bool(I / 9), int(I % 9), FromImm>;
};
struct LeaEntry {
    template <size_t I> static constexpr BlockOpFunction At = &LeaOp<int(I)>;
};
// (shift * 2 + word) * 2 + by CL, the shifts in ShiftOp order
struct ShiftRegEntry {
    template <size_t I>
    static constexpr BlockOpFunction At = &ShiftRegOp<ShiftOp(I / 4), bool(I / 2 % 2), bool(I % 2)>;
};
struct JumpIfEntry {
    template <size_t I> static constexpr BlockOpFunction At = &JumpIfOp<Condition(I)>;
};

constexpr size_t ALU_REG_COUNT = ALU_CODES * 4;
constexpr size_t ALU_MEM_COUNT = ALU_REG_COUNT * FORM_COUNT;

// ---- flags ----

// The six arithmetic flags, for liveness within a block.
constexpr uint8_t FLAG_CF = 1;
constexpr uint8_t ALL_FLAGS = 0x3F;

// ---- decoding ----

bool IsSegmentPrefix(uint8_t b) {
    return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E;
}

// The opcodes that take a ModR/M byte.
constexpr std::array<bool, 256> HAS_MODRM = [] {
    std::array<bool, 256> t{};
    for (int op = 0; op < 0x40; ++op)
        if ((op & 7) < 4) t[op] = true;
    for (int op : {0x62, 0x69, 0x6B, 0xC0, 0xC1, 0xC4, 0xC5, 0xC6, 0xC7, 0xD0, 0xD1, 0xD2, 0xD3,
                   0xF6, 0xF7, 0xFE, 0xFF})
        t[op] = true;
    for (int op = 0x80; op < 0x90; ++op)
        t[op] = true;
    for (int op = 0xD8; op < 0xE0; ++op)
        t[op] = true;
    return t;
}();

// Immediate bytes after the opcode and its operand (F6/F7 add theirs by the reg field).
constexpr std::array<uint8_t, 256> IMMEDIATE_BYTES = [] {
    std::array<uint8_t, 256> t{};
    for (int op = 0; op < 0x40; op += 8) {
        t[op + 4] = 1;
        t[op + 5] = 2;
    }
    for (int op : {0x6A, 0x6B, 0x80, 0x82, 0x83, 0xA8, 0xC0, 0xC1, 0xC6, 0xCD, 0xD4,
                   0xD5, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xEB})
        t[op] = 1;
    for (int op = 0x70; op < 0x80; ++op)
        t[op] = 1;
    for (int op = 0xB0; op < 0xB8; ++op)
        t[op] = 1;
    for (int op : {0x68, 0x69, 0x81, 0xA0, 0xA1, 0xA2, 0xA3, 0xA9, 0xC2, 0xC7, 0xCA, 0xE8, 0xE9})
        t[op] = 2;
    for (int op = 0xB8; op < 0xC0; ++op)
        t[op] = 2;
    t[0xC8] = 3;
    t[0x9A] = t[0xEA] = 4;
    return t;
}();

// Instructions after which the block ends, whatever they do: control
// transfers, interrupts, HLT, the trap into native services, and the ones
// that may enable interrupts or single step (STI, POPF, IRET), so the run
// loop's next check follows them at once.
constexpr std::array<bool, 256> ENDS_BLOCK = [] {
    std::array<bool, 256> t{};
    for (int op = 0x70; op < 0x80; ++op)
        t[op] = true;
    for (int op :
         {0x0F, 0x63, 0x64, 0x65, 0x66, 0x67, 0x9A, 0x9D, 0xC2, 0xC3, 0xCA, 0xCB, 0xCC, 0xCD,
          0xCE, 0xCF, 0xD6, 0xE0, 0xE1, 0xE2, 0xE3, 0xE8, 0xE9, 0xEA, 0xEB, 0xF1, 0xF4, 0xFB})
        t[op] = true;
    for (int op = 0xD8; op < 0xE0; ++op)
        t[op] = true;
    return t;
}();

// C0, C1 and D0-D3: shifts and rotates by an immediate, by 1 or by CL.
bool IsShiftGroup(uint8_t opcode) {
    return opcode == 0xC0 || opcode == 0xC1 || (opcode >= 0xD0 && opcode <= 0xD3);
}

// Group FF members 2-5 transfer control.
bool EndsBlock(uint8_t opcode, uint8_t modrm) {
    if (opcode == 0xFF) {
        const int reg = (modrm >> 3) & 7;
        return reg >= 2 && reg <= 5;
    }
    return ENDS_BLOCK[opcode];
}

// D2 and D3 take the by-one members for a count of 1 in CL, as the
// interpreter's opcode handlers do.
template <bool Word> void ShiftByCl(CpuState& cpu, uint8_t modrm) {
    const GroupDispatch& table =
        cpu.CL() == 1 ? (Word ? GroupD1Table : GroupD0Table) : (Word ? GroupD3Table : GroupD2Table);
    table.Plain[(modrm >> 3) & 7](cpu, modrm);
}

struct MemberAtEntry {
    template <size_t I> static constexpr BlockOpFunction At = &InterpretMemberAt<int(I)>;
};

// The group opcodes whose members the interpreter can be handed directly.
const GroupTable* MemberTable(uint8_t opcode) {
    static constexpr GroupTable SHIFT_BY_CL8 = {
        ShiftByCl<false>, ShiftByCl<false>, ShiftByCl<false>, ShiftByCl<false>,
        ShiftByCl<false>, ShiftByCl<false>, ShiftByCl<false>, ShiftByCl<false>};
    static constexpr GroupTable SHIFT_BY_CL16 = {ShiftByCl<true>, ShiftByCl<true>, ShiftByCl<true>,
                                                 ShiftByCl<true>, ShiftByCl<true>, ShiftByCl<true>,
                                                 ShiftByCl<true>, ShiftByCl<true>};
    switch (opcode) {
    case 0xD2:
        return &SHIFT_BY_CL8;
    case 0xD3:
        return &SHIFT_BY_CL16;
    case 0x8E:
        return &Group8ETable.Plain;
    case 0xC0:
        return &GroupC0Table.Plain;
    case 0xC1:
        return &GroupC1Table.Plain;
    case 0xD0:
        return &GroupD0Table.Plain;
    case 0xD1:
        return &GroupD1Table.Plain;
    case 0xF6:
        return &GroupF6Table.Plain;
    case 0xF7:
        return &GroupF7Table.Plain;
    case 0xFF:
        return &GroupFFTable.Plain;
    default:
        return nullptr;
    }
}

struct ModRmOperand {
    uint8_t ModRm = 0;
    bool Register = false;
    int Form = 0;       // memory forms
    uint16_t Disp = 0;  // memory forms
    bool Stack = false; // the form's default base is the stack segment
    uint32_t Length = 1;
};

ModRmOperand DecodeModRm(const uint8_t* p) {
    ModRmOperand m;
    m.ModRm = p[0];
    const int mod = m.ModRm >> 6, rm = m.ModRm & 7;
    if (mod == 3) {
        m.Register = true;
        return m;
    }
    if (mod == 0 && rm == 6) {
        m.Form = DIRECT_FORM;
        m.Disp = LoadWord(p + 1);
        m.Length = 3;
        return m;
    }
    m.Form = rm;
    m.Stack = rm == 2 || rm == 3 || rm == 6;
    if (mod == 1) {
        m.Disp = uint16_t(int8_t(p[1]));
        m.Length = 2;
    } else if (mod == 2) {
        m.Disp = LoadWord(p + 1);
        m.Length = 3;
    }
    return m;
}

// What one instruction became, beside its operation: the flags it reads and
// sets (for liveness) and its form without flags, if it has one.
struct Decoded {
    BlockOp Op;
    uint8_t FlagsIn = ALL_FLAGS;
    uint8_t FlagsOut = 0;
    BlockOpFunction WithoutFlags = nullptr;
    bool Last = false;
    // A store may end the block early (when it reaches the block's code), so
    // every flag must be right after it.
    bool MayEnd = false;
    bool Ok = true; // false: no operation of its own
};

class Decoder {
  public:
    Decoder(const uint8_t* code, uint16_t ip) : code_(code), ip_(ip) {}

    // The instruction at ip, which fits in the segment: its length and the
    // prefix bytes before its opcode.
    Decoded Next(uint32_t& length, uint32_t& prefixes);

  private:
    uint8_t Byte(uint32_t at) const { return code_[at]; }
    uint16_t Word(uint32_t at) const { return LoadWord(code_ + at); }

    void MemoryOperand(Decoded& d, const ModRmOperand& m) const {
        d.Op.Base = m.Stack ? stackBase_ : dataBase_;
        d.Op.Disp = m.Disp;
        d.Op.ModRm = m.ModRm;
    }

    const uint8_t* code_; // guest bytes from the block's first IP on
    uint16_t ip_;
    BaseField dataBase_ = &CpuState::DataBase;
    BaseField stackBase_ = &CpuState::StackDataBase;
};

void SetShape(Decoded& d, OpShape shape, int code, bool word, int form = 0) {
    d.Op.Traits.Shape = shape;
    d.Op.Traits.Code = uint8_t(code);
    d.Op.Traits.Word = word;
    d.Op.Traits.Form = uint8_t(form);
}

// Every ALU operation sets all six flags; ADC and SBB read the carry.
void Arithmetic(Decoded& d, int code) {
    d.FlagsOut = ALL_FLAGS;
    d.FlagsIn = code == int(AluOp::Adc) || code == int(AluOp::Sbb) ? FLAG_CF : 0;
}

Decoded Decoder::Next(uint32_t& length, uint32_t& prefixes) {
    Decoded d;
    uint32_t at = 0;
    prefixes = 0;
    // Segment prefixes as the interpreter applies them: each replaces both
    // override-able bases; SS and DS copy the base the other one holds.
    dataBase_ = &CpuState::DataBase;
    stackBase_ = &CpuState::StackDataBase;
    while (IsSegmentPrefix(Byte(at)) && prefixes < 4) {
        switch (Byte(at)) {
        case 0x26:
            dataBase_ = stackBase_ = &CpuState::ExtraBase;
            break;
        case 0x2E:
            dataBase_ = stackBase_ = &CpuState::CodeBase;
            break;
        case 0x36:
            dataBase_ = stackBase_;
            break;
        default:
            stackBase_ = dataBase_;
            break;
        }
        ++at;
        ++prefixes;
    }
    // Anything else before the opcode goes to the interpreter whole.
    uint32_t repeat = 0;
    while (Byte(at + repeat) == 0xF2 || Byte(at + repeat) == 0xF3 ||
           IsSegmentPrefix(Byte(at + repeat))) {
        if (++repeat > 8) break;
    }
    const uint8_t opcode = Byte(at + repeat);
    const uint32_t operandAt = at + repeat + 1;
    ModRmOperand m;
    uint32_t size = 1;
    if (HAS_MODRM[opcode]) {
        m = DecodeModRm(code_ + operandAt);
        size += m.Length;
    }
    uint32_t immediate = IMMEDIATE_BYTES[opcode];
    if ((opcode == 0xF6 || opcode == 0xF7) && ((m.ModRm >> 3) & 7) < 2)
        immediate = opcode == 0xF6 ? 1 : 2;
    const uint32_t immAt = operandAt + (HAS_MODRM[opcode] ? m.Length : 0);
    size += immediate;
    length = at + repeat + size;
    BlockOp& op = d.Op;
    op.NextIp = uint16_t(ip_ + length);
    op.ModRm = m.ModRm;
    const int reg = (m.ModRm >> 3) & 7, rm = m.ModRm & 7;
    const uint16_t imm8 = uint16_t(int8_t(Byte(immAt))), imm16 = Word(immAt);
    const bool word = opcode & 1;

    if (repeat == 0) {
        if (opcode < 0x40 && (opcode & 7) < 6) {
            const int code = opcode >> 3;
            Arithmetic(d, code);
            const int direction = opcode & 7;
            if (direction >= 4) { // AL/AX, imm
                op.Reg = 0;
                op.Imm = direction == 4 ? Byte(immAt) : imm16;
                SetShape(d, OpShape::AluRegImm, code, direction == 5);
                op.Run = Table<AluRegImmEntry, ALU_REG_COUNT>[AluIndex(code, direction == 5, true)];
                d.WithoutFlags =
                    Table<AluRegImmEntry, ALU_REG_COUNT>[AluIndex(code, direction == 5, false)];
                return d;
            }
            const bool w = direction & 1;
            const uint8_t regField = w ? uint8_t(reg) : ByteRegisterOffset[reg];
            const uint8_t rmField = w ? uint8_t(rm) : ByteRegisterOffset[rm];
            if (m.Register) {
                // direction 0/1: r/m op= reg; 2/3: reg op= r/m
                op.Reg = direction < 2 ? rmField : regField;
                op.Rm = direction < 2 ? regField : rmField;
                SetShape(d, OpShape::AluRegReg, code, w);
                op.Run = Table<AluRegRegEntry, ALU_REG_COUNT>[AluIndex(code, w, true)];
                d.WithoutFlags = Table<AluRegRegEntry, ALU_REG_COUNT>[AluIndex(code, w, false)];
                return d;
            }
            MemoryOperand(d, m);
            op.Reg = regField;
            const size_t index = AluIndex(code, w, true) * FORM_COUNT + size_t(m.Form);
            const size_t dead = AluIndex(code, w, false) * FORM_COUNT + size_t(m.Form);
            SetShape(d, direction < 2 ? OpShape::AluMemReg : OpShape::AluRegMem, code, w, m.Form);
            if (direction < 2) {
                d.MayEnd = code != int(AluOp::Cmp);
                op.Run = Table<AluMemEntry<false>, ALU_MEM_COUNT>[index];
                d.WithoutFlags = Table<AluMemEntry<false>, ALU_MEM_COUNT>[dead];
            } else {
                op.Run = Table<AluRegMemEntry, ALU_MEM_COUNT>[index];
                d.WithoutFlags = Table<AluRegMemEntry, ALU_MEM_COUNT>[dead];
            }
            return d;
        }
        if (opcode >= 0x80 && opcode <= 0x85) {
            const bool w = opcode == 0x81 || opcode == 0x83 || opcode == 0x85;
            const int code = opcode >= 0x84 ? ALU_TEST : reg;
            Arithmetic(d, code);
            if (opcode >= 0x84) {
                op.Reg = w ? uint8_t(reg) : ByteRegisterOffset[reg];
                op.Imm = 0;
            } else {
                op.Imm = opcode == 0x81 ? imm16 : opcode == 0x83 ? imm8 : Byte(immAt);
            }
            if (m.Register) {
                const uint8_t rmField = w ? uint8_t(rm) : ByteRegisterOffset[rm];
                SetShape(d, opcode >= 0x84 ? OpShape::AluRegReg : OpShape::AluRegImm, code, w);
                if (opcode >= 0x84) {
                    op.Rm = op.Reg;
                    op.Reg = rmField;
                    op.Run = Table<AluRegRegEntry, ALU_REG_COUNT>[AluIndex(code, w, true)];
                    d.WithoutFlags = Table<AluRegRegEntry, ALU_REG_COUNT>[AluIndex(code, w, false)];
                } else {
                    op.Reg = rmField;
                    op.Run = Table<AluRegImmEntry, ALU_REG_COUNT>[AluIndex(code, w, true)];
                    d.WithoutFlags = Table<AluRegImmEntry, ALU_REG_COUNT>[AluIndex(code, w, false)];
                }
                return d;
            }
            MemoryOperand(d, m);
            const size_t index = AluIndex(code, w, true) * FORM_COUNT + size_t(m.Form);
            const size_t dead = AluIndex(code, w, false) * FORM_COUNT + size_t(m.Form);
            SetShape(d, opcode >= 0x84 ? OpShape::AluMemReg : OpShape::AluMemImm, code, w, m.Form);
            if (opcode >= 0x84) {
                op.Run = Table<AluMemEntry<false>, ALU_MEM_COUNT>[index];
                d.WithoutFlags = Table<AluMemEntry<false>, ALU_MEM_COUNT>[dead];
            } else {
                d.MayEnd = code != int(AluOp::Cmp);
                op.Run = Table<AluMemEntry<true>, ALU_MEM_COUNT>[index];
                d.WithoutFlags = Table<AluMemEntry<true>, ALU_MEM_COUNT>[dead];
            }
            return d;
        }
        if (opcode == 0xA8 || opcode == 0xA9) {
            Arithmetic(d, ALU_TEST);
            op.Reg = 0;
            op.Imm = word ? imm16 : Byte(immAt);
            SetShape(d, OpShape::AluRegImm, ALU_TEST, word);
            op.Run = Table<AluRegImmEntry, ALU_REG_COUNT>[AluIndex(ALU_TEST, word, true)];
            d.WithoutFlags = Table<AluRegImmEntry, ALU_REG_COUNT>[AluIndex(ALU_TEST, word, false)];
            return d;
        }
        if (opcode >= 0x40 && opcode < 0x50) {
            d.FlagsIn = 0;
            d.FlagsOut = ALL_FLAGS & ~FLAG_CF;
            op.Rm = opcode & 7;
            SetShape(d, OpShape::IncDecReg, opcode < 0x48, true);
            const size_t index = (1 * 2 + (opcode < 0x48)) * 2;
            op.Run = Table<IncDecRegEntry, 8>[index + 1];
            d.WithoutFlags = Table<IncDecRegEntry, 8>[index];
            return d;
        }
        if ((opcode == 0xFE || opcode == 0xFF) && reg < 2) {
            const bool w = opcode == 0xFF;
            d.FlagsIn = 0;
            d.FlagsOut = ALL_FLAGS & ~FLAG_CF;
            const size_t index = (size_t(w) * 2 + (reg == 0)) * 2;
            if (m.Register) {
                op.Rm = w ? uint8_t(rm) : ByteRegisterOffset[rm];
                SetShape(d, OpShape::IncDecReg, reg == 0, w);
                op.Run = Table<IncDecRegEntry, 8>[index + 1];
                d.WithoutFlags = Table<IncDecRegEntry, 8>[index];
            } else {
                MemoryOperand(d, m);
                d.MayEnd = true;
                op.Run = Table<IncDecMemEntry, 72>[(index + 1) * FORM_COUNT + size_t(m.Form)];
                d.WithoutFlags = Table<IncDecMemEntry, 72>[index * FORM_COUNT + size_t(m.Form)];
            }
            return d;
        }
        const bool shift = IsShiftGroup(opcode);
        if (shift && m.Register && reg != 6) { // reg 6 has no instruction
            const bool w = opcode & 1, byCl = opcode >= 0xD2;
            const int kind = reg == 7 ? int(ShiftOp::Sar) : reg;
            op.Rm = w ? uint8_t(rm) : ByteRegisterOffset[rm];
            op.Imm = opcode <= 0xC1 ? Byte(immAt) : 1;
            SetShape(d, OpShape::ShiftReg, kind, w);
            op.Traits.ByCl = byCl;
            op.Run = Table<ShiftRegEntry, 28>[(size_t(kind) * 2 + w) * 2 + byCl];
            return d;
        }
        d.FlagsIn = 0;
        if (opcode >= 0x88 && opcode <= 0x8B) {
            const bool toReg = opcode >= 0x8A;
            op.Reg = word ? uint8_t(reg) : ByteRegisterOffset[reg];
            if (m.Register) {
                const uint8_t rmField = word ? uint8_t(rm) : ByteRegisterOffset[rm];
                if (!toReg) {
                    op.Rm = op.Reg;
                    op.Reg = rmField;
                } else {
                    op.Rm = rmField;
                }
                SetShape(d, OpShape::MovRegReg, 0, word);
                op.Run = word ? &MovRegReg<true> : &MovRegReg<false>;
                return d;
            }
            MemoryOperand(d, m);
            d.MayEnd = !toReg;
            SetShape(d, toReg ? OpShape::MovRegMem : OpShape::MovMemReg, 0, word, m.Form);
            const size_t index = size_t(word) * FORM_COUNT + size_t(m.Form);
            op.Run =
                toReg ? Table<MovRegMemEntry, 18>[index] : Table<MovMemEntry<false>, 18>[index];
            return d;
        }
        if (opcode == 0xC6 || opcode == 0xC7) {
            op.Imm = word ? imm16 : Byte(immAt);
            if (m.Register) {
                op.Reg = word ? uint8_t(rm) : ByteRegisterOffset[rm];
                SetShape(d, OpShape::MovRegImm, 0, word);
                op.Run = word ? &MovRegImm<true> : &MovRegImm<false>;
                return d;
            }
            MemoryOperand(d, m);
            d.MayEnd = true;
            SetShape(d, OpShape::MovMemImm, 0, word, m.Form);
            op.Run = Table<MovMemEntry<true>, 18>[size_t(word) * FORM_COUNT + size_t(m.Form)];
            return d;
        }
        if (opcode >= 0xA0 && opcode <= 0xA3) {
            op.Base = dataBase_;
            op.Disp = Word(operandAt);
            op.Reg = 0;
            d.MayEnd = opcode >= 0xA2;
            SetShape(d, opcode < 0xA2 ? OpShape::MovRegMem : OpShape::MovMemReg, 0, word,
                     DIRECT_FORM);
            const size_t index = size_t(word) * FORM_COUNT + DIRECT_FORM;
            op.Run = opcode < 0xA2 ? Table<MovRegMemEntry, 18>[index]
                                   : Table<MovMemEntry<false>, 18>[index];
            return d;
        }
        if (opcode >= 0xB0 && opcode < 0xC0) {
            const bool w = opcode >= 0xB8;
            op.Reg = w ? uint8_t(opcode & 7) : ByteRegisterOffset[opcode & 7];
            op.Imm = w ? imm16 : Byte(immAt);
            SetShape(d, OpShape::MovRegImm, 0, w);
            op.Run = w ? &MovRegImm<true> : &MovRegImm<false>;
            return d;
        }
        if (opcode == 0x8D && prefixes == 0) {
            op.Reg = uint8_t(reg);
            if (m.Register) { // the register's own value
                op.Rm = uint8_t(rm);
                SetShape(d, OpShape::MovRegReg, 0, true);
                op.Run = &MovRegReg<true>;
            } else {
                op.Disp = m.Disp;
                SetShape(d, OpShape::Lea, 0, true, m.Form);
                op.Run = Table<LeaEntry, FORM_COUNT>[size_t(m.Form)];
            }
            return d;
        }
        if ((opcode == 0x86 || opcode == 0x87) && m.Register) {
            op.Reg = word ? uint8_t(reg) : ByteRegisterOffset[reg];
            op.Rm = word ? uint8_t(rm) : ByteRegisterOffset[rm];
            SetShape(d, OpShape::XchgRegReg, 0, word);
            op.Run = word ? &XchgRegReg<true> : &XchgRegReg<false>;
            return d;
        }
        if (opcode >= 0x90 && opcode < 0x98) { // NOP is XCHG AX, AX
            op.Reg = 0;
            op.Rm = opcode & 7;
            SetShape(d, OpShape::XchgRegReg, 0, true);
            op.Run = &XchgRegReg<true>;
            return d;
        }
        if (opcode >= 0x50 && opcode < 0x58) {
            op.Rm = opcode & 7;
            d.MayEnd = true;
            SetShape(d, OpShape::PushReg, 0, true);
            op.Run = &PushRegOp;
            return d;
        }
        if (opcode >= 0x58 && opcode < 0x60) {
            op.Rm = opcode & 7;
            SetShape(d, OpShape::PopReg, 0, true);
            op.Run = &PopRegOp;
            return d;
        }
        if (opcode == 0x68 || opcode == 0x6A) {
            op.Imm = opcode == 0x68 ? imm16 : imm8;
            d.MayEnd = true;
            SetShape(d, OpShape::PushImm, 0, true);
            op.Run = &PushImmOp;
            return d;
        }
        d.FlagsIn = ALL_FLAGS;
        d.Last = true;
        if (opcode >= 0x70 && opcode < 0x80) {
            op.Imm = uint16_t(op.NextIp + imm8);
            SetShape(d, OpShape::JumpIf, opcode & 15, false);
            op.Run = Table<JumpIfEntry, 16>[opcode & 15];
            return d;
        }
        switch (opcode) {
        case 0xEB:
            op.Imm = uint16_t(op.NextIp + imm8);
            SetShape(d, OpShape::Jump, 0, false);
            op.Run = &JumpOp;
            return d;
        case 0xE9:
            op.Imm = uint16_t(op.NextIp + imm16);
            SetShape(d, OpShape::Jump, 0, false);
            op.Run = &JumpOp;
            return d;
        case 0xE8:
            op.Imm = uint16_t(op.NextIp + imm16);
            SetShape(d, OpShape::Call, 0, true);
            op.Run = &CallOp;
            return d;
        case 0xC3:
            op.Imm = 0;
            SetShape(d, OpShape::Ret, 0, true);
            op.Run = &RetOp;
            return d;
        case 0xC2:
            op.Imm = imm16;
            SetShape(d, OpShape::Ret, 0, true);
            op.Run = &RetOp;
            return d;
        case 0xE2:
            op.Imm = uint16_t(op.NextIp + imm8);
            SetShape(d, OpShape::Loop, 0, true);
            op.Run = &LoopOp;
            return d;
        default:
            break;
        }
        d.Last = false;
    }
    // The interpreter's handler: a group member directly when nothing
    // precedes the opcode, otherwise the whole instruction from its first byte.
    d.FlagsIn = ALL_FLAGS;
    d.FlagsOut = 0;
    d.Ok = false;
    d.MayEnd = true;
    d.Last = EndsBlock(opcode, m.ModRm);
    const GroupTable* group = MemberTable(opcode);
    if (group && prefixes == 0 && repeat == 0 && !d.Last) {
        op.Member = (*group)[reg];
        op.Imm = uint16_t(ip_ + operandAt + 1);
        switch (MemberStores(opcode, m.ModRm)) {
        case HandlerStores::Nothing:
            op.Run = &InterpretStorelessMember;
            // MUL, IMUL and DIV, which host code can do itself.
            if ((opcode == 0xF6 || opcode == 0xF7) && reg >= 4 && reg <= 6) {
                const bool w = opcode == 0xF7;
                if (m.Register) {
                    op.Rm = w ? uint8_t(rm) : ByteRegisterOffset[rm];
                    SetShape(d, OpShape::MulDivReg, reg, w);
                } else {
                    MemoryOperand(d, m);
                    SetShape(d, OpShape::MulDivMem, reg, w, m.Form);
                }
            }
            break;
        case HandlerStores::Operand:
            MemoryOperand(d, m);
            op.Run = Table<MemberAtEntry, FORM_COUNT>[size_t(m.Form)];
            if (IsShiftGroup(opcode) && reg != 6) { // by the count decoded, or by CL
                const bool byCl = opcode >= 0xD2;
                op.Reg = opcode <= 0xC1 ? Byte(immAt) : 1;
                SetShape(d, OpShape::ShiftMem, reg == 7 ? int(ShiftOp::Sar) : reg, opcode & 1,
                         m.Form);
                op.Traits.ByCl = byCl;
            }
            break;
        case HandlerStores::Stack:
            op.Run = &InterpretFollowed<HandlerStores::Stack, true>;
            break;
        case HandlerStores::Destination: // no member stores so
        case HandlerStores::Anywhere:
            op.Run = &InterpretMember;
            break;
        }
        return d;
    }
    // Segment and repeat prefixes run the instruction after them, which
    // stores what it stores on its own (a string store once per repetition,
    // all over the bytes DI moves across).
    op.Handler = OpcodeTable[Byte(0)];
    const HandlerStores stores = OpcodeStores(opcode, m.ModRm);
    const bool pushesAtMost = stores == HandlerStores::Nothing || stores == HandlerStores::Stack;
    if (d.Last && opcode == 0x9D) // POPF
        op.Run = &InterpretLastPushing<0>;
    else if (d.Last && opcode == 0xCF) // IRET: IP, CS, then the flags
        op.Run = &InterpretLastPushing<4>;
    else if (d.Last)
        op.Run = pushesAtMost ? &InterpretLastPushing<> : &InterpretLast;
    else if (stores == HandlerStores::Nothing && at + repeat == 0)
        op.Run = &InterpretStoreless;
    else if (pushesAtMost)
        op.Run = &InterpretFollowed<HandlerStores::Stack, false>;
    else if (stores == HandlerStores::Destination)
        op.Run = &InterpretFollowed<HandlerStores::Destination, false>;
    else
        op.Run = &Interpret;
    prefixes = at + repeat;
    return d;
}

} // namespace

void TranslateBlock(const CpuState& cpu, TranslatedBlock& block, uint32_t maxInstructions,
                    CodeMarks& marks) {
    const uint16_t cs = cpu.SegmentRegisters[SEG_CS];
    const uint16_t startIp = cpu.IP;
    block.Cs = cs;
    block.Ip = startIp;
    block.Key = BlockKey(cs, startIp);
    block.Linear = Linear(cs, startIp);
    block.Next = {&block, &block};
    block.Native = nullptr;
    block.NativeBody = nullptr;
    block.Runs = 0;
    std::array<Decoded, MAX_BLOCK_INSTRUCTIONS> decoded;
    uint32_t count = 0, codeSize = 0, counted = 0, budget = 0;
    const uint8_t* code = cpu.GuestMemoryBase + block.Linear;
    // The longest instruction the decoder reads, prefixes included.
    constexpr uint32_t LONGEST = 32;
    while (count < maxInstructions) {
        const uint32_t ip = uint32_t(startIp) + codeSize;
        const uint32_t linear = block.Linear + codeSize;
        // Near the end of the segment IP wraps; across 1 MB the code runs into
        // the wrap area. The interpreter takes such an instruction alone.
        const bool awkward =
            ip + LONGEST > 0x10000 || (linear < ONE_MB && linear + LONGEST > ONE_MB);
        if (awkward) {
            if (count > 0) break;
            Decoded& d = decoded[count++];
            d = Decoded{};
            d.Op.Run = &InterpretUnkept;
            d.Op.Ip = uint16_t(ip);
            d.Op.Counted = uint8_t(++counted);
            d.Last = true;
            break;
        }
        Decoder decoder(code + codeSize, uint16_t(ip));
        uint32_t length = 0, prefixes = 0;
        Decoded d = decoder.Next(length, prefixes);
        // The run loop's checks stay at most maxInstructions apart with every
        // prefix counted, as the interpreter counts them: an operation of its
        // own counts them here, the interpreter's handler as it runs.
        const uint32_t cost = 1 + prefixes;
        if (count > 0 && budget + cost > maxInstructions) break;
        if (codeSize + length > MAX_BLOCK_CODE) break;
        budget += cost;
        counted += d.Ok ? cost : 1;
        d.Op.Ip = uint16_t(ip);
        d.Op.Counted = uint8_t(counted);
        decoded[count++] = d;
        codeSize += length;
        if (d.Last) break;
    }
    // Flag liveness, backwards: everything is live where the block ends or
    // may end.
    uint8_t live = ALL_FLAGS;
    for (uint32_t i = count; i-- > 0;) {
        Decoded& d = decoded[i];
        if (d.MayEnd) live = ALL_FLAGS;
        if (d.WithoutFlags && (d.FlagsOut & live) == 0) {
            d.Op.Run = d.WithoutFlags;
            d.Op.Traits.FlagsDead = 1;
        }
        live = uint8_t((live & ~d.FlagsOut) | d.FlagsIn);
    }
    block.FlagsDeadAtEntry = live == 0;
    for (uint32_t i = 0; i < count; ++i)
        block.Ops[i] = decoded[i].Op;
    BlockOp& end = block.Ops[count];
    end = BlockOp{};
    end.Run = &EndOfBlock;
    end.Ip = uint16_t(startIp + codeSize);
    end.Counted = uint8_t(counted);
    block.OpCount = uint8_t(count);
    block.Counted = uint8_t(counted);
    block.CodeSize = uint16_t(codeSize);
    std::memcpy(block.Code.data(), code, codeSize);
    block.FoldedLinear = FoldWrap(block.Linear);
    MarkPages(block, marks);
    block.Marks = &marks;
    block.CheckedEpoch = marks.Epoch;
    block.Valid = true;
}

} // namespace vemlo
