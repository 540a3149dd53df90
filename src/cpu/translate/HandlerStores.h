// What each interpreter handler may store into guest memory, which decides
// what a block that hands an instruction to it must check afterwards: a
// handler that stores nothing, only into its memory operand, or only words it
// pushes on the current stack (an interrupt it enters aside pushes too)
// costs a look at the blocks those bytes overlap instead of a new check epoch
// for every block. The handler store test runs each handler so marked from
// random states and fails if it stores anywhere else.
//
// A handler that traces (POPF or IRET loading TF) runs the next instruction
// itself, and that may store anywhere: the operations treat a POPF or IRET
// that loads TF, and any handler run with TF, as storing anywhere. ENTER stores its frame pointers
// far above where SP ends. The interrupt watch INT n calls stores nothing in guest memory.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vemlo {

enum class HandlerStores : uint8_t {
    Nothing,     // (N) no store but an interrupt's pushes
    Operand,     // (O) only into its ModR/M memory operand
    Stack,       // (S) only below SP on the current stack
    Destination, // (D) string stores: only the bytes DI moves over in ES
    Anywhere     // (A) anything: ports, services, prefixes
};

namespace detail {
// One row per high nibble, one letter per opcode; G: a group, by member
// (MemberStores).
//                                                  0123456789ABCDEF
inline constexpr std::array<std::string_view, 16> STORES_GRID = {"OONNNNSNOONNNNSS",  // 00
                                                                 "OONNNNSNOONNNNSN",  // 10
                                                                 "OONNNNANOONNNNAN",  // 20
                                                                 "OONNNNANNNNNNNAN",  // 30
                                                                 "NNNNNNNNNNNNNNNN",  // 40
                                                                 "SSSSSSSSNNNNNNNN",  // 50
                                                                 "SNNSSSSSSNSNAAAA",  // 60
                                                                 "NNNNNNNNNNNNNNNN",  // 70
                                                                 "GGGGNNOOOONNONGO",  // 80
                                                                 "NNNNNNNNNNSNSNNN",  // 90
                                                                 "NNAADDNNNNDDNNNN",  // A0
                                                                 "NNNNNNNNNNNNNNNN",  // B0
                                                                 "GGNNNNOOANNNSSSN",  // C0
                                                                 "GGGGNNSNSSSSSSSS",  // D0
                                                                 "NNNNAAAASNNNAAAA",  // E0
                                                                 "NAAANNGGNNNNNNGG"}; // F0

constexpr HandlerStores FromLetter(char c) {
    return c == 'N'   ? HandlerStores::Nothing
           : c == 'O' ? HandlerStores::Operand
           : c == 'S' ? HandlerStores::Stack
           : c == 'D' ? HandlerStores::Destination
                      : HandlerStores::Anywhere;
}
} // namespace detail

// Whether the opcode's handler is a group's (its members differ).
constexpr bool IsStoresGroup(uint8_t opcode) {
    return detail::STORES_GRID[opcode >> 4][opcode & 15] == 'G';
}

// The member the ModR/M byte selects: the ALU, shift and rotate groups store
// only into a memory operand (CMP, TEST, MUL and divide nothing); FE and FF
// INC and DEC into their operand, FF's calls and PUSH on the stack, its jumps
// nothing; the undefined members enter interrupt 6.
constexpr HandlerStores MemberStores(uint8_t opcode, uint8_t modrm) {
    const int reg = (modrm >> 3) & 7;
    const bool memory = modrm < 0xC0;
    const HandlerStores operand = memory ? HandlerStores::Operand : HandlerStores::Nothing;
    switch (opcode) {
    case 0x8E: // MOV to a segment register
        return HandlerStores::Nothing;
    case 0xF6:
    case 0xF7:
        return reg == 2 || reg == 3 ? operand : HandlerStores::Nothing;
    case 0xFE:
        return reg <= 1 ? operand : HandlerStores::Stack;
    case 0xFF:
        if (reg <= 1) return operand;
        return reg == 4 || reg == 5 ? HandlerStores::Nothing : HandlerStores::Stack;
    default: // 80-83, C0, C1, D0-D3
        return (opcode & 0xFC) == 0x80 && reg == 7 ? HandlerStores::Nothing : operand;
    }
}

// The handler of the opcode, its ModR/M byte choosing a group's member; one
// that stores only into its operand stores nothing when that is a register.
constexpr HandlerStores OpcodeStores(uint8_t opcode, uint8_t modrm) {
    if (IsStoresGroup(opcode)) return MemberStores(opcode, modrm);
    const HandlerStores stores = detail::FromLetter(detail::STORES_GRID[opcode >> 4][opcode & 15]);
    return stores == HandlerStores::Operand && modrm >= 0xC0 ? HandlerStores::Nothing : stores;
}

} // namespace vemlo
