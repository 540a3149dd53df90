// One single-step test vector: the state before and after one instruction.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vemlo::cputests {

// Register order of the vectors' "regs" objects.
inline constexpr std::array<const char*, 14> REGISTER_NAMES = {
    "ax", "bx", "cx", "dx", "cs", "ss", "ds", "es", "sp", "bp", "si", "di", "ip", "flags"};
enum RegisterSlot { AX, BX, CX, DX, CS, SS, DS, ES, SP, BP, SI, DI, IP, FLAGS };

struct MachineState {
    std::array<uint16_t, 14> Regs{};
    std::vector<std::pair<uint32_t, uint8_t>> Ram;
};

struct VectorCase {
    std::string Name;
    std::vector<uint8_t> Bytes;
    MachineState Initial;
    MachineState Final; // registers not listed keep their initial values

    // The opcode after any prefixes, and the reg field of the byte after it.
    uint8_t Opcode = 0;
    uint8_t Reg = 0;
    uint8_t ModRm = 0;

    // From the metadata of the opcode (and reg field for group opcodes).
    std::string Status = "normal";
    uint16_t FlagsMask = 0xFFFF;
};

VectorCase ParseCase(const nlohmann::json& j);

} // namespace vemlo::cputests
