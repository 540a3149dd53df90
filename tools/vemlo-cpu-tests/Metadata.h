// Per-opcode status and the mask of flags the recorded chip leaves undefined.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace vemlo::cputests {

struct OpcodeInfo {
    std::string Status = "normal"; // normal, alias, undefined, undocumented, fpu, prefix
    uint16_t FlagsMask = 0xFFFF;   // compare only the bits that are set
};

class Metadata {
  public:
    // Reads metadata.json; without the file, the chip's documented table is used.
    static Metadata Load(const std::filesystem::path& file);

    OpcodeInfo Lookup(uint8_t opcode, uint8_t reg) const;
    bool FromFile() const { return FromFile_; }

  private:
    // Key: opcode * 8 + reg for group opcodes, opcode * 8 + 8 (never a group key) otherwise.
    std::map<int, OpcodeInfo> Entries_;
    bool FromFile_ = false;
};

} // namespace vemlo::cputests
