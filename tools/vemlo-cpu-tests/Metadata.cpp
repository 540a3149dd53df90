/*
 * Maps an opcode, and for group opcodes its reg field, to a status and a mask of comparable flags.
 * Load fills the map from the JSON file or, when that cannot be opened, from the built-in rows;
 * both use the same keys, so Lookup need not know the source.
 */
#include "vemlo-cpu-tests/Metadata.h"

#include <nlohmann/json.hpp>

#include <array>
#include <fstream>
#include <initializer_list>
#include <stdexcept>

namespace vemlo::cputests {

namespace {

constexpr int WHOLE = 8;
// Sixteen keys per opcode keep the slots 0-7 and WHOLE apart from the next opcode: F6h slot 4 is
// 3940, F6h as a whole 3944.
int Key(int opcode, int reg) {
    return opcode * 16 + reg;
}

// Each mask has the named flags cleared. F73Bh lacks 08C4h, which is OF (800h), SF (80h), ZF (40h)
// and PF (4).
constexpr uint16_t AF_UNDEFINED = 0xFFEF;
constexpr uint16_t OF_UNDEFINED = 0xF7FF;
constexpr uint16_t OSZP_UNDEFINED = 0xF73B;
constexpr uint16_t OAC_UNDEFINED = 0xF7EE;
constexpr uint16_t SZAP_UNDEFINED = 0xFF2B;
constexpr uint16_t ARITH_UNDEFINED = 0xF72A;

// The recorded chip's documented status and undefined flags, for a vector set
// shipped without its metadata file. regs: bit n = group slot n; 0 = whole opcode.
struct Row {
    std::initializer_list<int> Opcodes;
    // 0b1011'0000 covers slots 4, 5 and 7. A slot that no row covers gets Lookup's default:
    // normal, with all flags compared.
    uint8_t Regs;
    const char* Status;
    uint16_t Mask;
};

const std::array<Row, 20> DOCUMENTED = {{
    {{0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x21, 0x22, 0x23, 0x24,
      0x25, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x84, 0x85, 0xA8, 0xA9},
     0,
     "normal",
     AF_UNDEFINED},
    {{0x80, 0x81, 0x83}, 0b0101'0010, "normal", AF_UNDEFINED},
    {{0x82}, 0b1010'1101, "alias", 0xFFFF},
    {{0x82}, 0b0101'0010, "alias", AF_UNDEFINED},
    {{0x27, 0x2F}, 0, "normal", OF_UNDEFINED},
    {{0x37, 0x3F}, 0, "normal", OSZP_UNDEFINED},
    {{0xD4, 0xD5}, 0, "normal", OAC_UNDEFINED},
    {{0xD0, 0xD1, 0xD2, 0xD3}, 0b1011'0000, "normal", AF_UNDEFINED},
    {{0xD0, 0xD1, 0xD2, 0xD3}, 0b0100'0000, "undocumented", ARITH_UNDEFINED},
    {{0xF6, 0xF7}, 0b0000'0001, "normal", AF_UNDEFINED},
    {{0xF6, 0xF7}, 0b0000'0010, "alias", AF_UNDEFINED},
    {{0xF6, 0xF7}, 0b0011'0000, "normal", SZAP_UNDEFINED},
    {{0xF6, 0xF7}, 0b1100'0000, "normal", ARITH_UNDEFINED},
    {{0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF1, 0xF2, 0xF3}, 0, "prefix", 0xFFFF},
    {{0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
      0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0xC0, 0xC1, 0xC8, 0xC9},
     0,
     "alias",
     0xFFFF},
    {{0xFF}, 0b1000'0000, "alias", 0xFFFF},
    {{0x8F, 0xC6, 0xC7}, 0b1111'1110, "undefined", 0xFFFF},
    {{0xFE}, 0b1111'1100, "undefined", 0xFFFF},
    {{0xD6}, 0, "undocumented", 0xFFFF},
    {{0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF}, 0, "fpu", 0xFFFF},
}};

OpcodeInfo InfoFrom(const nlohmann::json& j) {
    OpcodeInfo info;
    info.Status = j.value("status", "normal");
    info.FlagsMask = j.value("flags-mask", 0xFFFF);
    return info;
}

} // namespace

Metadata Metadata::Load(const std::filesystem::path& file) {
    Metadata m;
    std::ifstream in(file);
    // Only a file that cannot be opened falls back to the table. One that opens but holds bad JSON
    // throws, and main ends with an error.
    if (!in) {
        for (const Row& row : DOCUMENTED)
            for (int op : row.Opcodes) {
                const OpcodeInfo info{row.Status, row.Mask};
                if (row.Regs == 0) m.Entries_[Key(op, WHOLE)] = info;
                for (int r = 0; r < 8; ++r)
                    if (row.Regs & (1 << r)) m.Entries_[Key(op, r)] = info;
            }
        return m;
    }
    const nlohmann::json j = nlohmann::json::parse(in);
    for (const auto& [name, entry] : j.at("opcodes").items()) {
        const int op = std::stoi(name, nullptr, 16);
        // With a "reg" object only the slots are stored, so a slot it omits does not inherit from
        // the opcode's own entry.
        if (entry.contains("reg")) {
            for (const auto& [reg, sub] : entry["reg"].items())
                m.Entries_[Key(op, std::stoi(reg))] = InfoFrom(sub);
        } else {
            m.Entries_[Key(op, WHOLE)] = InfoFrom(entry);
        }
    }
    m.FromFile_ = true;
    return m;
}

// Callers pass a reg even for opcodes without groups. For D4h 0Ah it is 1, which finds no slot
// entry, so the whole-opcode entry answers.
OpcodeInfo Metadata::Lookup(uint8_t opcode, uint8_t reg) const {
    if (auto it = Entries_.find(Key(opcode, reg)); it != Entries_.end()) return it->second;
    if (auto it = Entries_.find(Key(opcode, WHOLE)); it != Entries_.end()) return it->second;
    return {};
}

} // namespace vemlo::cputests
