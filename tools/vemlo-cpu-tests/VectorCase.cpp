/*
 * Turns one JSON vector into a VectorCase; missing or mistyped fields throw, which main's
 * ParseCases reports as failure. Status and FlagsMask keep their defaults for the caller to fill.
 */
#include "vemlo-cpu-tests/VectorCase.h"

namespace vemlo::cputests {

namespace {

bool IsPrefix(uint8_t b) {
    return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0xF0 || b == 0xF2 || b == 0xF3;
}

MachineState ParseState(const nlohmann::json& j, const MachineState* defaults) {
    MachineState s;
    // Memory is not inherited, so Final.Ram holds just the listed cells that Compare checks.
    if (defaults) s.Regs = defaults->Regs;
    const auto& regs = j.at("regs");
    for (size_t i = 0; i < REGISTER_NAMES.size(); ++i)
        if (regs.contains(REGISTER_NAMES[i])) s.Regs[i] = regs[REGISTER_NAMES[i]].get<uint16_t>();
    for (const auto& cell : j.at("ram"))
        s.Ram.emplace_back(cell.at(0).get<uint32_t>(), cell.at(1).get<uint8_t>());
    return s;
}

} // namespace

VectorCase ParseCase(const nlohmann::json& j) {
    VectorCase c;
    c.Name = j.at("name").get<std::string>();
    c.Bytes = j.at("bytes").get<std::vector<uint8_t>>();
    c.Initial = ParseState(j.at("initial"), nullptr);
    c.Final = ParseState(j.at("final"), &c.Initial);
    size_t i = 0;
    while (i < c.Bytes.size() && IsPrefix(c.Bytes[i]))
        ++i;
    if (i < c.Bytes.size()) c.Opcode = c.Bytes[i];
    // This byte is taken whether or not the opcode has a ModRM byte. F3h F7h F3h gives Opcode F7h
    // and Reg 6.
    if (i + 1 < c.Bytes.size()) {
        c.ModRm = c.Bytes[i + 1];
        c.Reg = (c.ModRm >> 3) & 7;
    }
    return c;
}

} // namespace vemlo::cputests
