// The eight-way tables of the group opcodes, chosen by the reg field of the
// ModR/M byte. The sub-handler receives the ModR/M byte already fetched.
#pragma once

#include "cpu/CpuState.h"

#include <array>

namespace vemlo {

using GroupHandler = void (*)(CpuState&, uint8_t modrm);
using GroupTable = std::array<GroupHandler, 8>;

// Each group table as written and in its chained form (see ChainedOpcodeTable),
// whose members go on to dispatch the next instruction themselves: a group
// opcode in a chain then jumps to its member instead of calling it.
struct GroupDispatch {
    GroupTable Plain;
    GroupTable Chained;
};

extern const GroupDispatch Group80Table; // also 82
extern const GroupDispatch Group81Table;
extern const GroupDispatch Group83Table;
extern const GroupDispatch Group8ETable;
extern const GroupDispatch GroupC0Table;
extern const GroupDispatch GroupC1Table;
extern const GroupDispatch GroupD0Table;
extern const GroupDispatch GroupD1Table;
extern const GroupDispatch GroupD2Table;
extern const GroupDispatch GroupD3Table;
extern const GroupDispatch GroupF6Table;
extern const GroupDispatch GroupF7Table;
extern const GroupDispatch GroupFFTable;

template <bool Chained = false>
inline void DispatchGroup(CpuState& cpu, const GroupDispatch& table, uint8_t modrm) {
    (Chained ? table.Chained : table.Plain)[(modrm >> 3) & 7](cpu, modrm);
}

// Group slots with no instruction: IP goes back over the ModR/M byte and the
// opcode, so the pushed IP points at the opcode.
void InvalidGroupSlot(CpuState& cpu, uint8_t modrm);

} // namespace vemlo
