#include "cpu/translate/BlockDecoder.h"

#include "cpu/GroupTables.h"
#include "cpu/translate/BlockOps.h"
#include "cpu/translate/DecoderGrid.h"
#include "cpu/translate/HandlerStores.h"
#include "cpu/translate/SegmentOps.h"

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
// The operations on a memory operand alone, by its form.
struct MovMemSegEntry {
    template <size_t I> static constexpr BlockOpFunction At = &MovMemSegOp<int(I)>;
};
struct MovSegMemEntry {
    template <size_t I> static constexpr BlockOpFunction At = &MovSegMemOp<int(I)>;
};
struct LoadFarEntry {
    template <size_t I> static constexpr BlockOpFunction At = &LoadFarOp<int(I)>;
};
struct PushMemEntry {
    template <size_t I> static constexpr BlockOpFunction At = &PushMemOp<int(I)>;
};
struct JumpMemEntry {
    template <size_t I> static constexpr BlockOpFunction At = &JumpMemOp<int(I)>;
};
struct CallMemEntry {
    template <size_t I> static constexpr BlockOpFunction At = &CallMemOp<int(I)>;
};
template <class Entry> constexpr BlockOpFunction ByForm(int form) {
    return Table<Entry, FORM_COUNT>[size_t(form)];
}

// The string instructions once, by opcode from A4 (0 where there is none).
constexpr std::array<BlockOpFunction, 12> STRING_OPS = {
    &MovsOp<false>, &MovsOp<true>, &CmpsOp<false>, &CmpsOp<true>, nullptr,        nullptr,
    &StosOp<false>, &StosOp<true>, &LodsOp<false>, &LodsOp<true>, &ScasOp<false>, &ScasOp<true>};
// The repeated string instructions, by opcode from A4 (0 where there is none).
constexpr std::array<BlockOpFunction, 12> REPEATED_STRING_OPS = {
    &RepStringOp<&RepMovs<false>, true>,
    &RepStringOp<&RepMovs<true>, true>,
    &RepStringOp<&RepCmps<false>, false>,
    &RepStringOp<&RepCmps<true>, false>,
    nullptr,
    nullptr,
    &RepStringOp<&RepStos<false>, true>,
    &RepStringOp<&RepStos<true>, true>,
    &RepStringOp<&RepLods<false>, false>,
    &RepStringOp<&RepLods<true>, false>,
    &RepStringOp<&RepScas<false>, false>,
    &RepStringOp<&RepScas<true>, false>};

constexpr size_t ALU_REG_COUNT = ALU_CODES * 4;
constexpr size_t ALU_MEM_COUNT = ALU_REG_COUNT * FORM_COUNT;

// ---- flags ----

// The six arithmetic flags, for liveness within a block (one bit each; those
// named are the ones some instruction handles apart).
constexpr uint8_t FLAG_CF = 1;
constexpr uint8_t LIVE_AF = 1 << 2;
constexpr uint8_t LIVE_OF = 1 << 5;
constexpr uint8_t ALL_FLAGS = 0x3F;

// ---- decoding ----

bool IsSegmentPrefix(uint8_t b) {
    return DECODER_GRID[b].How == Make::SegmentPrefix;
}
bool IsPrefix(uint8_t b) {
    return IsSegmentPrefix(b) || DECODER_GRID[b].How == Make::RepeatPrefix;
}

bool IsShiftGroup(uint8_t opcode) {
    return DECODER_GRID[opcode].How == Make::Shift;
}

// Whether the instruction of length bytes at code may end a quiet run from
// inside a block: port I/O calls out of the core, and a repeated string
// instruction counts its repetitions. (The others that do end their blocks.)
bool MayEndQuietRun(const uint8_t* code, uint32_t length) {
    bool repeated = false;
    uint32_t at = 0;
    while (at + 1 < length && IsPrefix(code[at]))
        repeated |= DECODER_GRID[code[at++]].How == Make::RepeatPrefix;
    const uint8_t opcode = code[at];
    const bool ports = (opcode >= 0xE4 && opcode <= 0xE7) || (opcode >= 0xEC && opcode <= 0xEF) ||
                       (opcode >= 0x6C && opcode <= 0x6F);
    const bool strings = opcode >= 0xA4 && opcode <= 0xAF && opcode != 0xA8 && opcode != 0xA9;
    return ports || (repeated && strings);
}

// Group FF members 2-5 transfer control.
bool EndsBlock(uint8_t opcode, uint8_t modrm) {
    if (opcode == 0xFF) {
        const int reg = (modrm >> 3) & 7;
        return reg >= 2 && reg <= 5;
    }
    return DECODER_GRID[opcode].Ends;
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
struct InterpretAtEntry {
    template <size_t I> static constexpr BlockOpFunction At = &InterpretAt<int(I)>;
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
    // Flags it keeps but brings into CpuState from the record first (a
    // shift's AF and OF), which host code need not do where they are dead.
    uint8_t FlagsKept = 0;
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
    // The immediate as the row sizes it: a word, or a byte (sign extended if asked).
    uint16_t Immediate(bool signExtended = false) const {
        if (DECODER_GRID[opcode_].Immediate == 2) return Word(immAt_);
        return signExtended ? uint16_t(int8_t(Byte(immAt_))) : Byte(immAt_);
    }
    // A register field of the instruction's width: a word index or a byte offset.
    static uint8_t Field(bool word, int field) {
        return word ? uint8_t(field) : ByteRegisterOffset[field];
    }

    void MemoryOperand(Decoded& d) const {
        d.Op.Base = m_.Stack ? stackBase_ : dataBase_;
        d.Op.Disp = m_.Disp;
        d.Op.ModRm = m_.ModRm;
    }

    // One per kind of row; false: the instruction is the interpreter's after all.
    bool DecodeAluRm(Decoded& d) const;
    bool DecodeAluAcc(Decoded& d) const;
    bool DecodeAluImmOrTest(Decoded& d) const;
    bool DecodeIncDecReg(Decoded& d) const;
    bool DecodeIncDecRm(Decoded& d) const;
    bool DecodeShift(Decoded& d) const;
    bool DecodeMovRm(Decoded& d) const;
    bool DecodeMovRmImm(Decoded& d) const;
    bool DecodeMovMoffs(Decoded& d) const;
    bool DecodeMovRegImm(Decoded& d) const;
    bool DecodeLea(Decoded& d, uint32_t prefixes) const;
    bool DecodeXchgRm(Decoded& d) const;
    bool DecodeStack(Decoded& d) const;
    bool DecodeTransfer(Decoded& d) const;
    bool DecodeSegment(Decoded& d) const;
    bool DecodeFlagsWord(Decoded& d, uint32_t prefixes) const;
    bool DecodeFar(Decoded& d) const;
    bool DecodeGroupFF(Decoded& d) const;
    bool DecodeTestImm(Decoded& d) const;
    bool DecodeString(Decoded& d) const;
    bool DecodeRepeated(Decoded& d, uint32_t at, uint32_t repeat);
    bool Decode(Decoded& d, uint32_t prefixes) const;
    void ApplySegmentPrefix(uint8_t prefix);
    void Interpreted(Decoded& d, uint32_t prefixes, uint32_t repeat) const;

    const uint8_t* code_; // guest bytes from the block's first IP on
    uint16_t ip_;
    BaseField dataBase_ = &CpuState::DataBase;
    BaseField stackBase_ = &CpuState::StackDataBase;
    // The instruction being decoded.
    uint8_t opcode_ = 0;
    ModRmOperand m_;
    int reg_ = 0, rm_ = 0;
    uint32_t operandAt_ = 0, immAt_ = 0;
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

// An ALU operation on a register and an immediate (in Op.Reg and Op.Imm).
void AluRegImmOp(Decoded& d, int code, bool word) {
    SetShape(d, OpShape::AluRegImm, code, word);
    d.Op.Run = Table<AluRegImmEntry, ALU_REG_COUNT>[AluIndex(code, word, true)];
    d.WithoutFlags = Table<AluRegImmEntry, ALU_REG_COUNT>[AluIndex(code, word, false)];
}
// Between two registers (Op.Reg op= Op.Rm).
void AluRegRegOp(Decoded& d, int code, bool word) {
    SetShape(d, OpShape::AluRegReg, code, word);
    d.Op.Run = Table<AluRegRegEntry, ALU_REG_COUNT>[AluIndex(code, word, true)];
    d.WithoutFlags = Table<AluRegRegEntry, ALU_REG_COUNT>[AluIndex(code, word, false)];
}
// With a memory operand: into it (from a register or an immediate), or into a register.
void AluMemOp(Decoded& d, OpShape shape, int code, bool word, int form) {
    const size_t index = AluIndex(code, word, true) * FORM_COUNT + size_t(form);
    const size_t dead = AluIndex(code, word, false) * FORM_COUNT + size_t(form);
    SetShape(d, shape, code, word, form);
    if (shape == OpShape::AluRegMem) {
        d.Op.Run = Table<AluRegMemEntry, ALU_MEM_COUNT>[index];
        d.WithoutFlags = Table<AluRegMemEntry, ALU_MEM_COUNT>[dead];
        return;
    }
    const bool fromImm = shape == OpShape::AluMemImm;
    d.MayEnd = code != int(AluOp::Cmp) && code != ALU_TEST;
    d.Op.Run = fromImm ? Table<AluMemEntry<true>, ALU_MEM_COUNT>[index]
                       : Table<AluMemEntry<false>, ALU_MEM_COUNT>[index];
    d.WithoutFlags = fromImm ? Table<AluMemEntry<true>, ALU_MEM_COUNT>[dead]
                             : Table<AluMemEntry<false>, ALU_MEM_COUNT>[dead];
}

// 00-3F directions 0-3: 0/1 r/m op= reg, 2/3 reg op= r/m.
bool Decoder::DecodeAluRm(Decoded& d) const {
    const int code = opcode_ >> 3, direction = opcode_ & 7;
    const bool w = direction & 1;
    Arithmetic(d, code);
    const uint8_t regField = Field(w, reg_), rmField = Field(w, rm_);
    if (m_.Register) {
        d.Op.Reg = direction < 2 ? rmField : regField;
        d.Op.Rm = direction < 2 ? regField : rmField;
        AluRegRegOp(d, code, w);
        return true;
    }
    MemoryOperand(d);
    d.Op.Reg = regField;
    AluMemOp(d, direction < 2 ? OpShape::AluMemReg : OpShape::AluRegMem, code, w, m_.Form);
    return true;
}

// 04, 05 ... 3C, 3D and TEST (A8, A9): AL/AX and an immediate.
bool Decoder::DecodeAluAcc(Decoded& d) const {
    const int code = DECODER_GRID[opcode_].How == Make::TestAcc ? ALU_TEST : opcode_ >> 3;
    Arithmetic(d, code);
    d.Op.Reg = 0;
    d.Op.Imm = Immediate();
    AluRegImmOp(d, code, opcode_ & 1);
    return true;
}

// 80-83 by the reg field against an immediate; 84, 85 TEST r/m, reg.
bool Decoder::DecodeAluImmOrTest(Decoded& d) const {
    const bool test = DECODER_GRID[opcode_].How == Make::TestRm;
    const bool w = opcode_ & 1;
    const int code = test ? ALU_TEST : reg_;
    Arithmetic(d, code);
    if (test) {
        d.Op.Reg = Field(w, reg_);
        d.Op.Imm = 0;
    } else {
        d.Op.Imm = Immediate(true);
        if (!w) d.Op.Imm = Byte(immAt_);
    }
    if (m_.Register) {
        const uint8_t rmField = Field(w, rm_);
        if (test) {
            d.Op.Rm = d.Op.Reg;
            d.Op.Reg = rmField;
            AluRegRegOp(d, code, w);
        } else {
            d.Op.Reg = rmField;
            AluRegImmOp(d, code, w);
        }
        return true;
    }
    MemoryOperand(d);
    AluMemOp(d, test ? OpShape::AluMemReg : OpShape::AluMemImm, code, w, m_.Form);
    return true;
}

// INC and DEC leave the carry as it was.
bool Decoder::DecodeIncDecReg(Decoded& d) const {
    d.FlagsIn = 0;
    d.FlagsOut = ALL_FLAGS & ~FLAG_CF;
    d.Op.Rm = opcode_ & 7;
    SetShape(d, OpShape::IncDecReg, opcode_ < 0x48, true);
    const size_t index = (1 * 2 + (opcode_ < 0x48)) * 2;
    d.Op.Run = Table<IncDecRegEntry, 8>[index + 1];
    d.WithoutFlags = Table<IncDecRegEntry, 8>[index];
    return true;
}

bool Decoder::DecodeIncDecRm(Decoded& d) const {
    if (reg_ >= 2) return opcode_ == 0xFF && DecodeGroupFF(d);
    const bool w = opcode_ == 0xFF;
    d.FlagsIn = 0;
    d.FlagsOut = ALL_FLAGS & ~FLAG_CF;
    const size_t index = (size_t(w) * 2 + (reg_ == 0)) * 2;
    if (m_.Register) {
        d.Op.Rm = Field(w, rm_);
        SetShape(d, OpShape::IncDecReg, reg_ == 0, w);
        d.Op.Run = Table<IncDecRegEntry, 8>[index + 1];
        d.WithoutFlags = Table<IncDecRegEntry, 8>[index];
    } else {
        MemoryOperand(d);
        d.MayEnd = true;
        d.Op.Run = Table<IncDecMemEntry, 72>[(index + 1) * FORM_COUNT + size_t(m_.Form)];
        d.WithoutFlags = Table<IncDecMemEntry, 72>[index * FORM_COUNT + size_t(m_.Form)];
    }
    return true;
}

// By an immediate (C0, C1), by 1 (D0, D1) or by CL (D2, D3); reg 6 has no instruction.
bool Decoder::DecodeShift(Decoded& d) const {
    if (!m_.Register || reg_ == 6) return false;
    const bool w = opcode_ & 1, byCl = opcode_ >= 0xD2;
    const int kind = reg_ == 7 ? int(ShiftOp::Sar) : reg_;
    d.Op.Rm = Field(w, rm_);
    d.Op.Imm = DECODER_GRID[opcode_].Immediate ? Byte(immAt_) : 1;
    SetShape(d, OpShape::ShiftReg, kind, w);
    d.Op.Traits.ByCl = byCl;
    d.Op.Run = Table<ShiftRegEntry, 28>[(size_t(kind) * 2 + w) * 2 + byCl];
    // What it sets for certain (nothing for a count from CL, which may be
    // 0); the rest it keeps. Through the carry it reads CF. SHL, SHR and SAR
    // record a new result and bring only the AF and OF they keep up to date.
    const bool rotate = ShiftOp(kind) <= ShiftOp::Rcr;
    const uint32_t width = w ? 16 : 8;
    const uint32_t n = rotate && kind <= int(ShiftOp::Ror) ? d.Op.Imm & (width - 1)
                       : rotate                            ? (d.Op.Imm & 0x1F) % (width + 1)
                                                           : d.Op.Imm & 0x1F;
    uint8_t sets = 0;
    if (!byCl && n != 0)
        sets =
            uint8_t((rotate ? FLAG_CF : ALL_FLAGS & ~(LIVE_AF | LIVE_OF)) | (n == 1 ? LIVE_OF : 0));
    d.FlagsOut = sets;
    d.FlagsIn = kind == int(ShiftOp::Rcl) || kind == int(ShiftOp::Rcr) ? FLAG_CF : 0;
    if (!rotate) d.FlagsKept = uint8_t((LIVE_AF | LIVE_OF) & ~sets);
    return true;
}

bool Decoder::DecodeMovRm(Decoded& d) const {
    const bool word = opcode_ & 1, toReg = opcode_ >= 0x8A;
    d.Op.Reg = Field(word, reg_);
    if (m_.Register) {
        const uint8_t rmField = Field(word, rm_);
        if (!toReg) {
            d.Op.Rm = d.Op.Reg;
            d.Op.Reg = rmField;
        } else {
            d.Op.Rm = rmField;
        }
        SetShape(d, OpShape::MovRegReg, 0, word);
        d.Op.Run = word ? &MovRegReg<true> : &MovRegReg<false>;
        return true;
    }
    MemoryOperand(d);
    d.MayEnd = !toReg;
    SetShape(d, toReg ? OpShape::MovRegMem : OpShape::MovMemReg, 0, word, m_.Form);
    const size_t index = size_t(word) * FORM_COUNT + size_t(m_.Form);
    d.Op.Run = toReg ? Table<MovRegMemEntry, 18>[index] : Table<MovMemEntry<false>, 18>[index];
    return true;
}

bool Decoder::DecodeMovRmImm(Decoded& d) const {
    const bool word = opcode_ & 1;
    d.Op.Imm = Immediate();
    if (m_.Register) {
        d.Op.Reg = Field(word, rm_);
        SetShape(d, OpShape::MovRegImm, 0, word);
        d.Op.Run = word ? &MovRegImm<true> : &MovRegImm<false>;
        return true;
    }
    MemoryOperand(d);
    d.MayEnd = true;
    SetShape(d, OpShape::MovMemImm, 0, word, m_.Form);
    d.Op.Run = Table<MovMemEntry<true>, 18>[size_t(word) * FORM_COUNT + size_t(m_.Form)];
    return true;
}

// A0, A1 load AL/AX from the address; A2, A3 store it there.
bool Decoder::DecodeMovMoffs(Decoded& d) const {
    const bool word = opcode_ & 1, load = opcode_ < 0xA2;
    d.Op.Base = dataBase_;
    d.Op.Disp = Word(operandAt_);
    d.Op.Reg = 0;
    d.MayEnd = !load;
    SetShape(d, load ? OpShape::MovRegMem : OpShape::MovMemReg, 0, word, DIRECT_FORM);
    const size_t index = size_t(word) * FORM_COUNT + DIRECT_FORM;
    d.Op.Run = load ? Table<MovRegMemEntry, 18>[index] : Table<MovMemEntry<false>, 18>[index];
    return true;
}

bool Decoder::DecodeMovRegImm(Decoded& d) const {
    const bool w = opcode_ >= 0xB8;
    d.Op.Reg = Field(w, opcode_ & 7);
    d.Op.Imm = Immediate();
    SetShape(d, OpShape::MovRegImm, 0, w);
    d.Op.Run = w ? &MovRegImm<true> : &MovRegImm<false>;
    return true;
}

bool Decoder::DecodeLea(Decoded& d, uint32_t prefixes) const {
    if (prefixes != 0) return false;
    d.Op.Reg = uint8_t(reg_);
    if (m_.Register) { // the register's own value
        d.Op.Rm = uint8_t(rm_);
        SetShape(d, OpShape::MovRegReg, 0, true);
        d.Op.Run = &MovRegReg<true>;
    } else {
        d.Op.Disp = m_.Disp;
        SetShape(d, OpShape::Lea, 0, true, m_.Form);
        d.Op.Run = Table<LeaEntry, FORM_COUNT>[size_t(m_.Form)];
    }
    return true;
}

// 86, 87 between registers; 90-97 with AX (90 is NOP, XCHG AX, AX).
bool Decoder::DecodeXchgRm(Decoded& d) const {
    const bool acc = DECODER_GRID[opcode_].How == Make::XchgAcc;
    if (!acc && !m_.Register) return false;
    const bool word = acc || (opcode_ & 1);
    d.Op.Reg = acc ? 0 : Field(word, reg_);
    d.Op.Rm = acc ? opcode_ & 7 : Field(word, rm_);
    SetShape(d, OpShape::XchgRegReg, 0, word);
    d.Op.Run = word ? &XchgRegReg<true> : &XchgRegReg<false>;
    return true;
}

bool Decoder::DecodeStack(Decoded& d) const {
    switch (DECODER_GRID[opcode_].How) {
    case Make::PushReg:
        d.Op.Rm = opcode_ & 7;
        d.MayEnd = true;
        SetShape(d, OpShape::PushReg, 0, true);
        d.Op.Run = &PushRegOp;
        return true;
    case Make::PopReg:
        d.Op.Rm = opcode_ & 7;
        SetShape(d, OpShape::PopReg, 0, true);
        d.Op.Run = &PopRegOp;
        return true;
    default: // PUSH imm
        d.Op.Imm = Immediate(true);
        d.MayEnd = true;
        SetShape(d, OpShape::PushImm, 0, true);
        d.Op.Run = &PushImmOp;
        return true;
    }
}

// The near transfers with a target in the instruction (RET's is its count).
bool Decoder::DecodeTransfer(Decoded& d) const {
    d.FlagsIn = ALL_FLAGS;
    d.Last = true;
    BlockOp& op = d.Op;
    const uint16_t relative = uint16_t(op.NextIp + Immediate(true));
    switch (DECODER_GRID[opcode_].How) {
    case Make::JumpIf:
        op.Imm = relative;
        SetShape(d, OpShape::JumpIf, opcode_ & 15, false);
        op.Run = Table<JumpIfEntry, 16>[opcode_ & 15];
        return true;
    case Make::Jump:
        op.Imm = relative;
        SetShape(d, OpShape::Jump, 0, false);
        op.Run = &JumpOp;
        return true;
    case Make::CallNear:
        op.Imm = relative;
        SetShape(d, OpShape::Call, 0, true);
        op.Run = &CallOp;
        return true;
    case Make::RetNear:
        op.Imm = DECODER_GRID[opcode_].Immediate ? Immediate() : 0;
        SetShape(d, OpShape::Ret, 0, true);
        op.Run = &RetOp;
        return true;
    case Make::Jcxz:
        op.Imm = relative;
        SetShape(d, OpShape::JumpIfCxZero, 0, true);
        op.Run = &JcxzOp;
        return true;
    default: // LOOP
        op.Imm = relative;
        SetShape(d, OpShape::Loop, 0, true);
        op.Run = &LoopOp;
        return true;
    }
}

// 8C, 8E, PUSH and POP of a segment register, LES and LDS, CBW and CWD.
bool Decoder::DecodeSegment(Decoded& d) const {
    BlockOp& op = d.Op;
    switch (DECODER_GRID[opcode_].How) {
    case Make::MovFromSreg:
        if (reg_ > 3) return false;
        op.Reg = uint8_t(reg_);
        if (m_.Register) {
            op.Rm = uint8_t(rm_);
            SetShape(d, OpShape::MovRegSeg, 0, true);
            op.Run = &MovRegSegOp;
            return true;
        }
        MemoryOperand(d);
        d.MayEnd = true;
        SetShape(d, OpShape::MovMemSeg, 0, true, m_.Form);
        op.Run = ByForm<MovMemSegEntry>(m_.Form);
        return true;
    case Make::MovToSreg:
        if (reg_ == SEG_CS || reg_ > 3) return false;
        op.Reg = uint8_t(reg_);
        if (m_.Register) {
            op.Rm = uint8_t(rm_);
            op.Run = &MovSegRegOp;
        } else {
            MemoryOperand(d);
            op.Run = ByForm<MovSegMemEntry>(m_.Form);
        }
        return true;
    case Make::PushSreg:
        op.Reg = uint8_t(opcode_ >> 3);
        d.MayEnd = true;
        SetShape(d, OpShape::PushSeg, 0, true);
        op.Run = &PushSegOp;
        return true;
    case Make::PopSreg:
        op.Reg = uint8_t(opcode_ >> 3);
        op.Run = &PopSegOp;
        return true;
    case Make::LoadFar:
        if (m_.Register) return false;
        MemoryOperand(d);
        op.Reg = uint8_t(reg_);
        op.Imm = opcode_ == 0xC4 ? SEG_ES : SEG_DS;
        op.Run = ByForm<LoadFarEntry>(m_.Form);
        return true;
    default: // CBW, CWD
        SetShape(d, OpShape::Convert, opcode_ & 1, true);
        op.Run = opcode_ == 0x98 ? &CbwOp : &CwdOp;
        return true;
    }
}

// PUSHF reads every flag; POPF replaces them all, and may end the block.
// A prefixed one is the interpreter's, which counts the prefix itself.
bool Decoder::DecodeFlagsWord(Decoded& d, uint32_t prefixes) const {
    if (DECODER_GRID[opcode_].How == Make::Pushf) {
        d.FlagsIn = ALL_FLAGS;
        d.MayEnd = true;
        d.Op.Run = &PushfOp;
        return true;
    }
    if (prefixes != 0) return false;
    d.FlagsOut = ALL_FLAGS;
    d.MayEnd = true;
    d.Op.Handler = OpcodeTable[opcode_];
    d.Op.Run = &PopfOp;
    return true;
}

// JMP and CALL to a segment and offset in the instruction, RETF, INT n.
bool Decoder::DecodeFar(Decoded& d) const {
    d.FlagsIn = ALL_FLAGS;
    d.Last = true;
    BlockOp& op = d.Op;
    switch (DECODER_GRID[opcode_].How) {
    case Make::JumpFar:
    case Make::CallFar:
        op.Imm = Word(operandAt_);
        op.Disp = Word(operandAt_ + 2);
        op.Run = DECODER_GRID[opcode_].How == Make::JumpFar ? &JumpFarOp : &CallFarOp;
        return true;
    case Make::IntImm:
        op.Imm = Immediate();
        op.Run = &IntOp;
        return true;
    default:
        op.Imm = DECODER_GRID[opcode_].Immediate ? Immediate() : 0;
        op.Run = &RetFarOp;
        return true;
    }
}

// FF members 2 (CALL), 4 (JMP) and 6 (PUSH); the far ones are interpreted.
bool Decoder::DecodeGroupFF(Decoded& d) const {
    BlockOp& op = d.Op;
    if (reg_ == 6) {
        d.MayEnd = true;
        if (m_.Register) {
            op.Rm = uint8_t(rm_);
            SetShape(d, OpShape::PushReg, 0, true);
            op.Run = &PushRegOp;
        } else {
            MemoryOperand(d);
            SetShape(d, OpShape::PushMem, 0, true, m_.Form);
            op.Run = ByForm<PushMemEntry>(m_.Form);
        }
        return true;
    }
    if (reg_ != 2 && reg_ != 4) return false;
    const bool call = reg_ == 2;
    d.FlagsIn = ALL_FLAGS;
    d.Last = true;
    if (m_.Register) {
        op.Rm = uint8_t(rm_);
        SetShape(d, call ? OpShape::CallReg : OpShape::JumpReg, 0, true);
        op.Run = call ? &CallRegOp : &JumpRegOp;
    } else {
        MemoryOperand(d);
        SetShape(d, call ? OpShape::CallMem : OpShape::JumpMem, 0, true, m_.Form);
        op.Run = call ? ByForm<CallMemEntry>(m_.Form) : ByForm<JumpMemEntry>(m_.Form);
    }
    return true;
}

// F6, F7 member 0: TEST r/m, imm (the others are the interpreter's; 1 is undefined).
bool Decoder::DecodeTestImm(Decoded& d) const {
    if (reg_ != 0) return false;
    const bool w = opcode_ & 1;
    Arithmetic(d, ALU_TEST);
    d.Op.Imm = Immediate();
    if (m_.Register) {
        d.Op.Reg = Field(w, rm_);
        AluRegImmOp(d, ALU_TEST, w);
        return true;
    }
    MemoryOperand(d);
    AluMemOp(d, OpShape::AluMemImm, ALU_TEST, w, m_.Form);
    return true;
}

// MOVS, CMPS, STOS, LODS and SCAS once, the source through the prefixes'
// base. CMPS and SCAS set every flag.
bool Decoder::DecodeString(Decoded& d) const {
    d.Op.Base = dataBase_;
    d.Op.Run = STRING_OPS[opcode_ - 0xA4];
    const bool compares = (opcode_ & 0xF6) == 0xA6;
    if (compares) d.FlagsOut = ALL_FLAGS;
    d.MayEnd = opcode_ <= 0xA5 || opcode_ == 0xAA || opcode_ == 0xAB;
    return true;
}

// F2 or F3, at most one segment prefix, then a string instruction but INS
// and OUTS. The inner prefix counts as the interpreter counts it: not at all.
bool Decoder::DecodeRepeated(Decoded& d, uint32_t at, uint32_t repeat) {
    if (DECODER_GRID[Byte(at)].How != Make::RepeatPrefix) return false;
    if (repeat > 2 || (repeat == 2 && !IsSegmentPrefix(Byte(at + 1)))) return false;
    if (opcode_ < 0xA4 || opcode_ > 0xAF || !REPEATED_STRING_OPS[opcode_ - 0xA4]) return false;
    if (repeat == 2) ApplySegmentPrefix(Byte(at + 1));
    d.FlagsIn = 0; // CMPS and SCAS with CX = 0 leave the flags as they were
    d.Op.Base = dataBase_;
    d.Op.Imm = Byte(at) == 0xF3 ? 1 : 0;
    d.Op.Run = REPEATED_STRING_OPS[opcode_ - 0xA4];
    const bool stores = opcode_ <= 0xA5 || opcode_ == 0xAA || opcode_ == 0xAB;
    d.MayEnd = stores;
    return true;
}

// The operation of the opcode's row, if it has one; the flags default to
// none read or set, the interpreter's path sets its own.
bool Decoder::Decode(Decoded& d, uint32_t prefixes) const {
    d.FlagsIn = 0;
    switch (DECODER_GRID[opcode_].How) {
    case Make::AluRm:
        return DecodeAluRm(d);
    case Make::AluAcc:
    case Make::TestAcc:
        return DecodeAluAcc(d);
    case Make::AluImm:
    case Make::TestRm:
        return DecodeAluImmOrTest(d);
    case Make::IncDecReg:
        return DecodeIncDecReg(d);
    case Make::IncDecRm:
        return DecodeIncDecRm(d);
    case Make::Shift:
        return DecodeShift(d);
    case Make::MovRm:
        return DecodeMovRm(d);
    case Make::MovRmImm:
        return DecodeMovRmImm(d);
    case Make::MovMoffs:
        return DecodeMovMoffs(d);
    case Make::MovRegImm:
        return DecodeMovRegImm(d);
    case Make::Lea:
        return DecodeLea(d, prefixes);
    case Make::XchgRm:
    case Make::XchgAcc:
        return DecodeXchgRm(d);
    case Make::PushReg:
    case Make::PopReg:
    case Make::PushImm:
        return DecodeStack(d);
    case Make::JumpIf:
    case Make::Jump:
    case Make::CallNear:
    case Make::RetNear:
    case Make::Loop:
    case Make::Jcxz:
        return DecodeTransfer(d);
    case Make::GroupTest:
        return DecodeTestImm(d);
    case Make::FlagSet:
        SetShape(d, OpShape::SetFlag, opcode_ == 0xFA ? 0 : opcode_ == 0xFC ? 1 : 2, false);
        d.Op.Run = opcode_ == 0xFA   ? &SetFlagOp<&CpuState::IF, 0>
                   : opcode_ == 0xFC ? &SetFlagOp<&CpuState::DF, 0>
                                     : &SetFlagOp<&CpuState::DF, 1>;
        return true;
    case Make::String:
        return DecodeString(d);
    case Make::MovFromSreg:
    case Make::MovToSreg:
    case Make::PushSreg:
    case Make::PopSreg:
    case Make::LoadFar:
    case Make::Convert:
        return DecodeSegment(d);
    case Make::Pushf:
    case Make::Popf:
        return DecodeFlagsWord(d, prefixes);
    case Make::JumpFar:
    case Make::CallFar:
    case Make::RetFar:
    case Make::IntImm:
        return DecodeFar(d);
    case Make::Interpret:
    case Make::SegmentPrefix:
    case Make::RepeatPrefix:
        return false;
    }
    return false;
}

// Segment prefixes as the interpreter applies them: each replaces both
// override-able bases; SS and DS copy the base the other one holds.
void Decoder::ApplySegmentPrefix(uint8_t prefix) {
    switch (prefix) {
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
}

Decoded Decoder::Next(uint32_t& length, uint32_t& prefixes) {
    Decoded d;
    uint32_t at = 0;
    prefixes = 0;
    dataBase_ = &CpuState::DataBase;
    stackBase_ = &CpuState::StackDataBase;
    while (IsSegmentPrefix(Byte(at)) && prefixes < 4) {
        ApplySegmentPrefix(Byte(at));
        ++at;
        ++prefixes;
    }
    // Anything else before the opcode goes to the interpreter whole.
    uint32_t repeat = 0;
    while (IsPrefix(Byte(at + repeat))) {
        if (++repeat > 8) break;
    }
    opcode_ = Byte(at + repeat);
    const OpcodeRow& row = DECODER_GRID[opcode_];
    operandAt_ = at + repeat + 1;
    m_ = row.ModRm ? DecodeModRm(code_ + operandAt_) : ModRmOperand{};
    reg_ = (m_.ModRm >> 3) & 7;
    rm_ = m_.ModRm & 7;
    immAt_ = operandAt_ + (row.ModRm ? m_.Length : 0);
    const uint32_t immediate = row.ImmediateIfTest && reg_ >= 2 ? 0 : row.Immediate;
    length = immAt_ + immediate;
    d.Op.NextIp = uint16_t(ip_ + length);
    d.Op.ModRm = m_.ModRm;
    if (repeat == 0 ? Decode(d, prefixes) : DecodeRepeated(d, at, repeat)) return d;
    Interpreted(d, prefixes, repeat);
    prefixes = at + repeat;
    return d;
}

// The interpreter's handler: a group member directly when nothing precedes
// the opcode, otherwise the whole instruction from its first byte.
void Decoder::Interpreted(Decoded& d, uint32_t prefixes, uint32_t repeat) const {
    BlockOp& op = d.Op;
    d.FlagsIn = ALL_FLAGS;
    d.FlagsOut = 0;
    d.Ok = false;
    d.MayEnd = true;
    d.Last = EndsBlock(opcode_, m_.ModRm);
    const uint8_t opcode = opcode_;
    const int reg = reg_;
    const GroupTable* group = MemberTable(opcode);
    if (group && prefixes == 0 && repeat == 0 && !d.Last) {
        op.Member = (*group)[reg];
        op.Imm = uint16_t(ip_ + operandAt_ + 1);
        switch (MemberStores(opcode, m_.ModRm)) {
        case HandlerStores::Nothing:
            op.Run = &InterpretStorelessMember;
            // MUL, IMUL, DIV and IDIV, which host code can do itself.
            if ((opcode == 0xF6 || opcode == 0xF7) && reg >= 4) {
                const bool w = opcode == 0xF7;
                if (m_.Register) {
                    op.Rm = Field(w, rm_);
                    SetShape(d, OpShape::MulDivReg, reg, w);
                } else {
                    MemoryOperand(d);
                    SetShape(d, OpShape::MulDivMem, reg, w, m_.Form);
                }
            }
            break;
        case HandlerStores::Operand:
            MemoryOperand(d);
            op.Run = Table<MemberAtEntry, FORM_COUNT>[size_t(m_.Form)];
            if (IsShiftGroup(opcode) && reg != 6) { // by the count decoded, or by CL
                op.Reg = DECODER_GRID[opcode].Immediate ? Byte(immAt_) : 1;
                SetShape(d, OpShape::ShiftMem, reg == 7 ? int(ShiftOp::Sar) : reg, opcode & 1,
                         m_.Form);
                op.Traits.ByCl = opcode >= 0xD2;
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
        return;
    }
    // Segment and repeat prefixes run the instruction after them, which
    // stores what it stores on its own (a string store once per repetition,
    // all over the bytes DI moves across).
    op.Handler = OpcodeTable[Byte(0)];
    const uint32_t before = operandAt_ - 1;
    const HandlerStores stores = OpcodeStores(opcode, m_.ModRm);
    const bool pushesAtMost = stores == HandlerStores::Nothing || stores == HandlerStores::Stack;
    if (d.Last && opcode == 0x9D) // POPF
        op.Run = &InterpretLastPushing<0>;
    else if (d.Last && opcode == 0xCF) // IRET: IP, CS, then the flags
        op.Run = &InterpretLastPushing<4>;
    else if (d.Last && opcode == 0xF1 && before == 0) // a native service
        op.Run = &InterpretService;
    else if (d.Last)
        op.Run = pushesAtMost ? &InterpretLastPushing<> : &InterpretLast;
    else if (stores == HandlerStores::Nothing && before == 0)
        op.Run = &InterpretStoreless;
    else if (pushesAtMost)
        op.Run = &InterpretFollowed<HandlerStores::Stack, false>;
    else if (stores == HandlerStores::Destination)
        op.Run = &InterpretFollowed<HandlerStores::Destination, false>;
    else if (stores == HandlerStores::Operand && repeat == 0) { // the operand's base known
        MemoryOperand(d);
        op.Run = Table<InterpretAtEntry, FORM_COUNT>[size_t(m_.Form)];
    } else
        op.Run = &Interpret;
}

} // namespace

void TranslateBlock(const CpuState& cpu, TranslatedBlock& block, uint32_t maxInstructions,
                    CodeMarks& marks, const CpuTiming* timing) {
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
    uint32_t count = 0, codeSize = 0, counted = 0, budget = 0, clocksBefore = 0;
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
        if (timing) {
            // An instruction whose clocks depend on the state it starts from
            // makes a block of its own, so that the state is the block's own
            // at its entry.
            const StaticClocks clocks = ReadClocks(cpu.CodeBase, uint16_t(ip), *timing);
            if (clocks.DependsOnData()) {
                if (count > 0) break;
                d.Last = true;
            }
            block.Clocks[count] = clocks;
            block.ClocksBefore[count] = uint16_t(clocksBefore);
            clocksBefore += CountClocks(clocks, *timing, {}, {true, uint16_t(length), 0});
        }
        budget += cost;
        counted += d.Ok ? cost : 1;
        d.Op.Ip = uint16_t(ip);
        d.Op.Counted = uint8_t(counted);
        decoded[count++] = d;
        // A deterministic run checks right after such an instruction, so the
        // block ends there as the interpreter's chain does.
        const bool exactEnd = cpu.ExactChecks && MayEndQuietRun(code + codeSize, length);
        codeSize += length;
        if (d.Last || exactEnd) break;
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
        d.Op.Traits.KeptFlagsDead = d.FlagsKept != 0 && (d.FlagsKept & live) == 0;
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
    AddToMarks(block, marks);
    block.CheckedEpoch = marks.Epoch;
    block.Valid = true;
}

} // namespace vemlo
