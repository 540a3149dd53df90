// The dispatch tables as grids: OpcodeTable, RepeatTable and the group tables.
#include "cpu/AluInstructions.h"
#include "cpu/ControlInstructions.h"
#include "cpu/DecimalInstructions.h"
#include "cpu/GroupTables.h"
#include "cpu/MoveInstructions.h"
#include "cpu/Prefixes.h"
#include "cpu/ShiftInstructions.h"
#include "cpu/StringInstructions.h"

namespace vemlo {

namespace {

using A = AluOp;
using S = ShiftOp;
using C = Condition;

// Short names for the grid.
template <A Op> constexpr OpcodeHandler Eb_Gb = &AluRmReg8<Op>;
template <A Op> constexpr OpcodeHandler Ev_Gv = &AluRmReg16<Op>;
template <A Op> constexpr OpcodeHandler Gb_Eb = &AluRegRm8<Op>;
template <A Op> constexpr OpcodeHandler Gv_Ev = &AluRegRm16<Op>;
template <A Op> constexpr OpcodeHandler AL_Ib = &AluAccImm8<Op>;
template <A Op> constexpr OpcodeHandler AX_Iv = &AluAccImm16<Op>;
// The second argument picks the direction: true increments, false decrements.
template <int R> constexpr OpcodeHandler Inc = &IncDecReg16<R, true>;
template <int R> constexpr OpcodeHandler Dec = &IncDecReg16<R, false>;
template <int R> constexpr OpcodeHandler PushR = &PushReg<R>;
template <int R> constexpr OpcodeHandler PopR = &PopReg<R>;
// Used for registers 1 to 7 only; exchanging AX with itself is opcode 90, which the grid gives to
// Nop.
template <int R> constexpr OpcodeHandler Xchg = &XchgAccReg<R>;
template <int R> constexpr OpcodeHandler MovB = &MovRegImm8<R>;
template <int R> constexpr OpcodeHandler MovW = &MovRegImm16<R>;
template <C Cond> constexpr OpcodeHandler J = &JumpIf<Cond>;
constexpr OpcodeHandler Undef = &UndefinedOpcode;
constexpr OpcodeHandler Esc = &CoprocessorEscape;

// The handlers as written, each starting with IP past its opcode.
// clang-format off
constexpr std::array<OpcodeHandler, 256> OpcodeGrid = {
    // 00-07
    Eb_Gb<A::Add>, Ev_Gv<A::Add>, Gb_Eb<A::Add>, Gv_Ev<A::Add>, AL_Ib<A::Add>, AX_Iv<A::Add>,
    PushSreg<SEG_ES>, PopSreg<SEG_ES>,
    // 08-0F
    Eb_Gb<A::Or>, Ev_Gv<A::Or>, Gb_Eb<A::Or>, Gv_Ev<A::Or>, AL_Ib<A::Or>, AX_Iv<A::Or>,
    PushSreg<SEG_CS>, Undef,
    // 10-17
    Eb_Gb<A::Adc>, Ev_Gv<A::Adc>, Gb_Eb<A::Adc>, Gv_Ev<A::Adc>, AL_Ib<A::Adc>, AX_Iv<A::Adc>,
    PushSreg<SEG_SS>, PopSreg<SEG_SS>,
    // 18-1F
    Eb_Gb<A::Sbb>, Ev_Gv<A::Sbb>, Gb_Eb<A::Sbb>, Gv_Ev<A::Sbb>, AL_Ib<A::Sbb>, AX_Iv<A::Sbb>,
    PushSreg<SEG_DS>, PopSreg<SEG_DS>,
    // 20-27
    Eb_Gb<A::And>, Ev_Gv<A::And>, Gb_Eb<A::And>, Gv_Ev<A::And>, AL_Ib<A::And>, AX_Iv<A::And>,
    SegmentOverride<SEG_ES>, Daa,
    // 28-2F
    Eb_Gb<A::Sub>, Ev_Gv<A::Sub>, Gb_Eb<A::Sub>, Gv_Ev<A::Sub>, AL_Ib<A::Sub>, AX_Iv<A::Sub>,
    SegmentOverride<SEG_CS>, Das,
    // 30-37
    Eb_Gb<A::Xor>, Ev_Gv<A::Xor>, Gb_Eb<A::Xor>, Gv_Ev<A::Xor>, AL_Ib<A::Xor>, AX_Iv<A::Xor>,
    SegmentOverride<SEG_SS>, Aaa,
    // 38-3F
    Eb_Gb<A::Cmp>, Ev_Gv<A::Cmp>, Gb_Eb<A::Cmp>, Gv_Ev<A::Cmp>, AL_Ib<A::Cmp>, AX_Iv<A::Cmp>,
    SegmentOverride<SEG_DS>, Aas,
    // 40-4F
    Inc<0>, Inc<1>, Inc<2>, Inc<3>, Inc<4>, Inc<5>, Inc<6>, Inc<7>,
    Dec<0>, Dec<1>, Dec<2>, Dec<3>, Dec<4>, Dec<5>, Dec<6>, Dec<7>,
    // 50-5F
    PushR<0>, PushR<1>, PushR<2>, PushR<3>, PushR<4>, PushR<5>, PushR<6>, PushR<7>,
    PopR<0>, PopR<1>, PopR<2>, PopR<3>, PopR<4>, PopR<5>, PopR<6>, PopR<7>,
    // 60-67
    Pusha, Popa, Bound, Undef, Undef, Undef, Undef, Undef,
    // 68-6F
    PushImm16, ImulRegRmImm<false>, PushImm8, ImulRegRmImm<true>, Ins<false>, Ins<true>,
    Outs<false>, Outs<true>,
    // 70-7F
    J<C::O>, J<C::NO>, J<C::B>, J<C::AE>, J<C::E>, J<C::NE>, J<C::BE>, J<C::A>,
    J<C::S>, J<C::NS>, J<C::P>, J<C::NP>, J<C::L>, J<C::GE>, J<C::LE>, J<C::G>,
    // 80-87
    Group80<>, Group81<>, Group80<>, Group83<>, TestRmReg8, TestRmReg16, XchgRmReg8, XchgRmReg16,
    // 88-8F
    MovRmReg8, MovRmReg16, MovRegRm8, MovRegRm16, MovRmSreg, Lea, Group8E<>, PopRm,
    // 90-97
    Nop, Xchg<1>, Xchg<2>, Xchg<3>, Xchg<4>, Xchg<5>, Xchg<6>, Xchg<7>,
    // 98-9F
    Cbw, Cwd, CallFarImm, Wait, Pushf, Popf, Sahf, Lahf,
    // A0-A7
    MovAccMoffs8, MovAccMoffs16, MovMoffsAcc8, MovMoffsAcc16, Movs<false>, Movs<true>,
    Cmps<false>, Cmps<true>,
    // A8-AF
    TestAccImm8, TestAccImm16, Stos<false>, Stos<true>, Lods<false>, Lods<true>,
    Scas<false>, Scas<true>,
    // B0-BF
    MovB<0>, MovB<1>, MovB<2>, MovB<3>, MovB<4>, MovB<5>, MovB<6>, MovB<7>,
    MovW<0>, MovW<1>, MovW<2>, MovW<3>, MovW<4>, MovW<5>, MovW<6>, MovW<7>,
    // C0-C7
    GroupC0<>, GroupC1<>, RetNearImm, RetNear, LoadFarPointer<SEG_ES>, LoadFarPointer<SEG_DS>,
    MovRmImm8, MovRmImm16,
    // C8-CF
    Enter, Leave, RetFarImm, RetFar, Int3, IntImm, Into, Iret,
    // D0-D7
    GroupD0<>, GroupD1<>, GroupD2<>, GroupD3<>, Aam, Aad, Undef, Xlat,
    // D8-DF
    Esc, Esc, Esc, Esc, Esc, Esc, Esc, Esc,
    // E0-E7
    LoopWhile<false>, LoopWhile<true>, Loop, Jcxz, PortImm<InByte>, PortImm<InWord>,
    PortImm<OutByte>, PortImm<OutWord>,
    // E8-EF
    CallRel16, JmpRel16, JmpFarImm, JmpRel8, PortDx<InByte>, PortDx<InWord>, PortDx<OutByte>,
    PortDx<OutWord>,
    // F0-F7
    Nop, BiosTrapOpcode, RepeatPrefix<0>, RepeatPrefix<1>, Hlt, Cmc, GroupF6<>, GroupF7<>,
    // F8-FF
    Clc, Stc, Cli, Sti, Cld, Std, GroupFE, GroupFF<>,
};
// clang-format on
static_assert(OpcodeGrid.size() == 256);

// Step leaves IP on the opcode and each entry advances it itself: the handler
// then keeps IP in a register from its first fetch on, instead of reading back
// what Step has just stored.
template <OpcodeHandler Handler> void PastOpcode(CpuState& cpu) {
    // Handlers count on this step: InvalidGroupSlot goes back two bytes, this one and the ModR/M
    // byte.
    ++cpu.IP;
    Handler(cpu);
}

// Wraps the grid entry by entry. The handler is a template argument, not a pointer read at run
// time, so the compiler can build its body into the wrapper.
template <size_t... Op>
constexpr std::array<OpcodeHandler, 256> EnterPastOpcode(std::index_sequence<Op...>) {
    return {&PastOpcode<OpcodeGrid[Op]>...};
}

// Counts the finished instruction and dispatches the next one while any remain. Started with
// ChainRemaining at 3, a chain runs three instructions: the count goes to 2 and 1, each
// dispatching another, and then to 0, which returns. CodeBase and IP are read after the handler
// has run, so a taken jump continues at its target. The dispatch is the last act of the function
// and can be compiled as a jump; work added after it would keep a stack frame for each instruction
// of the chain.
inline void ChainNext(CpuState& cpu) {
    if (--cpu.ChainRemaining != 0) ChainedOpcodeTable[cpu.CodeBase[cpu.IP]](cpu);
}

// The chained form of an ordinary opcode. ChainNext must run exactly once per instruction, or
// ChainRemaining no longer matches what was executed.
template <OpcodeHandler Handler> void PastOpcodeThenNext(CpuState& cpu) {
    ++cpu.IP;
    Handler(cpu);
    ChainNext(cpu);
}

// The group opcodes chain through their members (GroupDispatch::Chained);
// every other opcode chains after its handler.
struct ChainedGroupEntry {
    OpcodeHandler Handler = nullptr;
    // Decides which form ChainedEntry builds; where it is false, Handler stays null and is not
    // used.
    bool Present = false;
};
// Lists the opcodes whose handler dispatches through DispatchGroup<true>, so that the member
// continues the chain. A group missing here still works, chained after its plain handler like any
// other opcode; GroupFE is treated that way. A chaining handler must not be put into OpcodeGrid
// instead, since it would then be followed by a second ChainNext.
constexpr std::array<ChainedGroupEntry, 256> ChainedGroupGrid = [] {
    std::array<ChainedGroupEntry, 256> t{};
    // 82 shares the table of 80, as it does in OpcodeGrid.
    t[0x80] = t[0x82] = {Group80<true>, true};
    t[0x81] = {Group81<true>, true};
    t[0x83] = {Group83<true>, true};
    t[0x8E] = {Group8E<true>, true};
    t[0xC0] = {GroupC0<true>, true};
    t[0xC1] = {GroupC1<true>, true};
    t[0xD0] = {GroupD0<true>, true};
    t[0xD1] = {GroupD1<true>, true};
    t[0xD2] = {GroupD2<true>, true};
    t[0xD3] = {GroupD3<true>, true};
    t[0xF6] = {GroupF6<true>, true};
    t[0xF7] = {GroupF7<true>, true};
    t[0xFF] = {GroupFF<true>, true};
    return t;
}();

// A group opcode gets PastOpcode without ChainNext: by the time its handler returns, the member
// has already run the rest of the chain and brought ChainRemaining to 0, and another decrement
// would go past the end. With if constexpr the branch not taken is never instantiated, so the null
// handlers of the other opcodes cause no trouble.
template <size_t Op> constexpr OpcodeHandler ChainedEntry() {
    if constexpr (ChainedGroupGrid[Op].Present)
        return &PastOpcode<ChainedGroupGrid[Op].Handler>;
    else
        return &PastOpcodeThenNext<OpcodeGrid[Op]>;
}

// Same expansion as EnterPastOpcode, but ChainedEntry chooses the wrapper for each opcode.
template <size_t... Op>
constexpr std::array<OpcodeHandler, 256> EnterPastOpcodeChained(std::index_sequence<Op...>) {
    return {ChainedEntry<Op>()...};
}

// The handler for opcodes on which a repeat prefix has no effect.
constexpr RepeatHandler Plain = &RepeatIgnored;

} // namespace

// One instruction per call: these entries return after their handler, without touching
// ChainRemaining.
constinit const std::array<OpcodeHandler, 256> OpcodeTable =
    EnterPastOpcode(std::make_index_sequence<256>{});
// The entries reach this same table again through ChainNext. That circle is harmless to build,
// because the table is filled at compile time with addresses only and is read when a chain runs.
constinit const std::array<OpcodeHandler, 256> ChainedOpcodeTable =
    EnterPastOpcodeChained(std::make_index_sequence<256>{});

// Only the segment prefixes and the string instructions take note of F2/F3.
constinit const std::array<RepeatHandler, 256> RepeatTable = [] {
    // The array starts out as null pointers, so the loop below fills all 256 slots before the
    // special ones are set; in the other order it would wipe them out.
    std::array<RepeatHandler, 256> t{};
    for (RepeatHandler& h : t)
        h = Plain;
    // The same four opcodes hold SegmentOverride in OpcodeGrid.
    t[0x26] = RepeatOverride<SEG_ES>;
    t[0x2E] = RepeatOverride<SEG_CS>;
    t[0x36] = RepeatOverride<SEG_SS>;
    t[0x3E] = RepeatOverride<SEG_DS>;
    // As in OpcodeGrid, false is the byte form at the even opcode and true the word form at the
    // odd one.
    t[0x6C] = RepIns<false>;
    t[0x6D] = RepIns<true>;
    t[0x6E] = RepOuts<false>;
    t[0x6F] = RepOuts<true>;
    t[0xA4] = RepMovs<false>;
    t[0xA5] = RepMovs<true>;
    t[0xA6] = RepCmps<false>;
    t[0xA7] = RepCmps<true>;
    // A8 and A9 are skipped: they are TEST with an immediate, not string instructions, and keep
    // the default.
    t[0xAA] = RepStos<false>;
    t[0xAB] = RepStos<true>;
    t[0xAC] = RepLods<false>;
    t[0xAD] = RepLods<true>;
    t[0xAE] = RepScas<false>;
    t[0xAF] = RepScas<true>;
    return t;
}();
static_assert(RepeatTable.size() == 256);

// Two bytes is the exact distance because the slot leaves any displacement or immediate unread:
// with the opcode at 100h, IP arrives as 102h and 100h is pushed. A slot that resolved its operand
// first would need a larger step back.
void InvalidGroupSlot(CpuState& cpu, uint8_t) {
    cpu.IP -= 2;
    EnterInterrupt(cpu, INVALID_OPCODE_VECTOR);
}

namespace {
constexpr GroupHandler Bad = &InvalidGroupSlot;
template <A Op> constexpr GroupHandler Ib = &AluRmImm8<Op>;
// The flag tells the two immediates apart: opcode 81 carries a full word, while 83 carries one
// byte that is sign-extended, so FFh stands for FFFFh.
template <A Op> constexpr GroupHandler Iw = &AluRmImm16<Op, false>;
template <A Op> constexpr GroupHandler Ix = &AluRmImm16<Op, true>;
// Sb shifts bytes and Sw words; the second parameter says where the count comes from, which is all
// that separates C0, D0 and D2, or C1, D1 and D3.
template <S Op, CountFrom F> constexpr GroupHandler Sb = &ShiftRm<Op, false, F>;
template <S Op, CountFrom F> constexpr GroupHandler Sw = &ShiftRm<Op, true, F>;
constexpr CountFrom One = CountFrom::One, Cl = CountFrom::CL, Imm = CountFrom::Immediate;

// clang-format off
// reg field:                   0             1            2             3             4             5             6             7
constexpr GroupTable Group80Grid = {Ib<A::Add>, Ib<A::Or>, Ib<A::Adc>, Ib<A::Sbb>, Ib<A::And>, Ib<A::Sub>, Ib<A::Xor>, Ib<A::Cmp>};
constexpr GroupTable Group81Grid = {Iw<A::Add>, Iw<A::Or>, Iw<A::Adc>, Iw<A::Sbb>, Iw<A::And>, Iw<A::Sub>, Iw<A::Xor>, Iw<A::Cmp>};
constexpr GroupTable Group83Grid = {Ix<A::Add>, Ix<A::Or>, Ix<A::Adc>, Ix<A::Sbb>, Ix<A::And>, Ix<A::Sub>, Ix<A::Xor>, Ix<A::Cmp>};
// The reg field selects the segment register in the order ES, CS, SS, DS. Values 4 to 7 name none
// and raise the invalid opcode interrupt.
constexpr GroupTable Group8EGrid = {MovSregRm<SEG_ES>, MovSregRm<SEG_CS>, MovSregRm<SEG_SS>, MovSregRm<SEG_DS>, Bad, Bad, Bad, Bad};
constexpr GroupTable GroupC0Grid = {Sb<S::Rol, Imm>, Sb<S::Ror, Imm>, Sb<S::Rcl, Imm>, Sb<S::Rcr, Imm>, Sb<S::Shl, Imm>, Sb<S::Shr, Imm>, Bad, Sb<S::Sar, Imm>};
constexpr GroupTable GroupC1Grid = {Sw<S::Rol, Imm>, Sw<S::Ror, Imm>, Sw<S::Rcl, Imm>, Sw<S::Rcr, Imm>, Sw<S::Shl, Imm>, Sw<S::Shr, Imm>, Bad, Sw<S::Sar, Imm>};
constexpr GroupTable GroupD0Grid = {Sb<S::Rol, One>, Sb<S::Ror, One>, Sb<S::Rcl, One>, Sb<S::Rcr, One>, Sb<S::Shl, One>, Sb<S::Shr, One>, Bad, Sb<S::Sar, One>};
constexpr GroupTable GroupD1Grid = {Sw<S::Rol, One>, Sw<S::Ror, One>, Sw<S::Rcl, One>, Sw<S::Rcr, One>, Sw<S::Shl, One>, Sw<S::Shr, One>, Bad, Sw<S::Sar, One>};
constexpr GroupTable GroupD2Grid = {Sb<S::Rol, Cl>, Sb<S::Ror, Cl>, Sb<S::Rcl, Cl>, Sb<S::Rcr, Cl>, Sb<S::Shl, Cl>, Sb<S::Shr, Cl>, Bad, Sb<S::Sar, Cl>};
constexpr GroupTable GroupD3Grid = {Sw<S::Rol, Cl>, Sw<S::Ror, Cl>, Sw<S::Rcl, Cl>, Sw<S::Rcr, Cl>, Sw<S::Shl, Cl>, Sw<S::Shr, Cl>, Bad, Sw<S::Sar, Cl>};
// Only TEST, in slot 0, is followed by an immediate; the other instructions here work on the one
// operand alone.
constexpr GroupTable GroupF6Grid = {TestRmImm<false>, Bad, NotRm<false>, NegRm<false>, MulRm<false>, ImulRm<false>, DivRm<false>, IdivRm<false>};
constexpr GroupTable GroupF7Grid = {TestRmImm<true>, Bad, NotRm<true>, NegRm<true>, MulRm<true>, ImulRm<true>, DivRm<true>, IdivRm<true>};
// Slots 2 to 5 transfer control. In a chain the next opcode is then fetched from the new CS:IP,
// since ChainNext runs after the member.
constexpr GroupTable GroupFFGrid = {IncDecRm16<true>, IncDecRm16<false>, CallRm, CallFarRm, JmpRm, JmpFarRm, PushRm, Bad};
// clang-format on

template <GroupHandler Member> void MemberThenNext(CpuState& cpu, uint8_t modrm) {
    Member(cpu, modrm);
    ChainNext(cpu);
}

// Builds both tables from one grid, so the plain and chained forms cannot drift apart. The grid is
// a template parameter rather than a function argument because Grid[R] has to be a constant to
// serve as the template argument of MemberThenNext.
template <const GroupTable& Grid, size_t... R>
constexpr GroupDispatch BothForms(std::index_sequence<R...>) {
    return {Grid, {&MemberThenNext<Grid[R]>...}};
}
// Supplies the indices 0 to 7, one for each value of the reg field.
template <const GroupTable& Grid> constexpr GroupDispatch BothForms() {
    return BothForms<Grid>(std::make_index_sequence<8>{});
}

} // namespace

// These tables are what DispatchGroup indexes; a new group needs its grid, a line here, the extern
// declaration in the header and, to chain through its members, an entry in ChainedGroupGrid.
constinit const GroupDispatch Group80Table = BothForms<Group80Grid>();
constinit const GroupDispatch Group81Table = BothForms<Group81Grid>();
constinit const GroupDispatch Group83Table = BothForms<Group83Grid>();
constinit const GroupDispatch Group8ETable = BothForms<Group8EGrid>();
constinit const GroupDispatch GroupC0Table = BothForms<GroupC0Grid>();
constinit const GroupDispatch GroupC1Table = BothForms<GroupC1Grid>();
constinit const GroupDispatch GroupD0Table = BothForms<GroupD0Grid>();
constinit const GroupDispatch GroupD1Table = BothForms<GroupD1Grid>();
constinit const GroupDispatch GroupD2Table = BothForms<GroupD2Grid>();
constinit const GroupDispatch GroupD3Table = BothForms<GroupD3Grid>();
constinit const GroupDispatch GroupF6Table = BothForms<GroupF6Grid>();
constinit const GroupDispatch GroupF7Table = BothForms<GroupF7Grid>();
constinit const GroupDispatch GroupFFTable = BothForms<GroupFFGrid>();

} // namespace vemlo
