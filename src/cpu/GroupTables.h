// The eight-way tables of the group opcodes, chosen by the reg field of the
// ModR/M byte. The sub-handler receives the ModR/M byte already fetched.
#pragma once

#include "CpuState.h"

#include <array>

namespace vemlo {

using GroupHandler = void (*)(CpuState&, uint8_t modrm);
using GroupTable = std::array<GroupHandler, 8>;

extern const GroupTable Group80Table; // also 82
extern const GroupTable Group81Table;
extern const GroupTable Group83Table;
extern const GroupTable Group8ETable;
extern const GroupTable GroupC0Table;
extern const GroupTable GroupC1Table;
extern const GroupTable GroupD0Table;
extern const GroupTable GroupD1Table;
extern const GroupTable GroupD2Table;
extern const GroupTable GroupD3Table;
extern const GroupTable GroupF6Table;
extern const GroupTable GroupF7Table;
extern const GroupTable GroupFFTable;

inline void DispatchGroup(CpuState& cpu, const GroupTable& table, uint8_t modrm) {
    table[(modrm >> 3) & 7](cpu, modrm);
}

// Group slots with no instruction: IP goes back over the ModR/M byte and the
// opcode, so the pushed IP points at the opcode.
void InvalidGroupSlot(CpuState& cpu, uint8_t modrm);

} // namespace vemlo
