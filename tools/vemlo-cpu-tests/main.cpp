// vemlo-cpu-tests: runs single-step CPU test vectors on the CPU core alone,
// with flat writable memory whose wrap area mirrors the first 64 KB and no
// hooks, and compares registers, flags (under the undefined-flag mask) and the
// listed memory bytes.
//
//   vemlo-cpu-tests PATH [--metadata FILE] [--show N] [--translated]
//
// --translated runs each case as a one-instruction block of the translation
// tier instead of an interpreter step, with the same skip table.
// PATH is a directory of *.json.gz files or one such file. The metadata file
// defaults to metadata.json beside the vectors.
#include "vemlo-cpu-tests/Differences.h"
#include "vemlo-cpu-tests/Metadata.h"
#include "vemlo-cpu-tests/VectorCase.h"

#include "cpu/CpuState.h"
#include "cpu/translate/CodeTranslator.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vemlo;
using namespace vemlo::cputests;

namespace {

bool ReadGzip(const fs::path& file, std::string& out) {
    gzFile gz = gzopen(file.c_str(), "rb");
    if (!gz) return false;
    char buffer[1 << 16];
    int n;
    while ((n = gzread(gz, buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    const bool ok = n == 0;
    gzclose(gz);
    return ok;
}

struct Tally {
    int Passed = 0, Failed = 0, Skipped = 0;
};

class Runner {
  public:
    explicit Runner(bool translated) : memory_(GUEST_MEMORY_SIZE), translated_(translated) {
        // 1024 KB: every store below 1 MB is direct; above it the core mirrors it down.
        InitCpu(cpu_, memory_.data(), 1024);
    }

    // Empty when the case matches; otherwise what differed.
    std::string Run(const VectorCase& c, uint16_t flagsMask, bool maskPushedFlags) {
        Load(c.Initial);
        if (translated_)
            translator_.Run(cpu_, 1);
        else
            Step(cpu_);
        return Compare(c, flagsMask, maskPushedFlags);
    }

  private:
    void Load(const MachineState& s) {
        std::memset(memory_.data(), 0, memory_.size());
        for (auto [address, value] : s.Ram)
            WriteByte(cpu_, address, value);
        const auto& r = s.Regs;
        cpu_.AX = r[AX], cpu_.BX = r[BX], cpu_.CX = r[CX], cpu_.DX = r[DX];
        cpu_.SP = r[SP], cpu_.BP = r[BP], cpu_.SI = r[SI], cpu_.DI = r[DI];
        SetSegment(cpu_, SEG_CS, r[CS]);
        SetSegment(cpu_, SEG_SS, r[SS]);
        SetSegment(cpu_, SEG_DS, r[DS]);
        SetSegment(cpu_, SEG_ES, r[ES]);
        cpu_.IP = r[IP];
        LoadFlagsWord(cpu_, r[FLAGS]);
        cpu_.Halted = 0;
        // The case's bytes replaced memory behind the tier's back.
        translator_.NoteOutsideWork();
    }

    std::string Compare(const VectorCase& c, uint16_t flagsMask, bool maskPushedFlags) {
        std::ostringstream diff;
        const std::array<uint16_t, 14> got = {
            cpu_.AX,   cpu_.BX, cpu_.CX, cpu_.DX, cpu_.CS(), cpu_.SS(), cpu_.DS(),
            cpu_.ES(), cpu_.SP, cpu_.BP, cpu_.SI, cpu_.DI,   cpu_.IP,   BuildFlagsWord(cpu_)};
        for (size_t i = 0; i < got.size(); ++i) {
            const uint16_t mask = i == FLAGS ? flagsMask : 0xFFFF;
            if ((got[i] & mask) != (c.Final.Regs[i] & mask)) {
                char line[96];
                std::snprintf(line, sizeof line, " %s=%04X (want %04X)", REGISTER_NAMES[i], got[i],
                              c.Final.Regs[i]);
                diff << line;
            }
        }
        // The flags image an interrupt pushed lies at SS:SP+4 after the entry;
        // only an instruction that did enter one (three pushes) has it.
        const bool entered = c.Final.Regs[SP] == uint16_t(c.Initial.Regs[SP] - 6);
        maskPushedFlags = maskPushedFlags && entered;
        const uint32_t image = Linear(c.Final.Regs[SS], uint16_t(c.Final.Regs[SP] + 4)) & 0xFFFFF;
        for (auto [address, value] : c.Final.Ram) {
            uint8_t mask = 0xFF;
            if (maskPushedFlags && address == image) mask = uint8_t(flagsMask);
            if (maskPushedFlags && address == ((image + 1) & 0xFFFFF))
                mask = uint8_t(flagsMask >> 8);
            const uint8_t have = ReadByte(cpu_, address);
            if ((have & mask) != (value & mask)) {
                char line[96];
                std::snprintf(line, sizeof line, " [%05X]=%02X (want %02X)", address, have, value);
                diff << line;
            }
        }
        return diff.str();
    }

    std::vector<uint8_t> memory_;
    CpuState cpu_;
    bool translated_;
    CodeTranslator translator_{1};
};

// Every case of a file, or false when the file is no JSON array of cases
// with the fields and types a case has.
bool ParseCases(const std::string& text, std::vector<VectorCase>& cases) {
    const nlohmann::json all = nlohmann::json::parse(text, nullptr, false);
    if (all.is_discarded() || !all.is_array()) return false;
    try {
        for (const auto& j : all)
            cases.push_back(ParseCase(j));
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    return true;
}

// A decimal count of at least 0, all of the text.
bool ParseCount(const char* text, int& count) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > INT32_MAX) return false;
    count = int(value);
    return true;
}

std::string OpcodeKey(const fs::path& file) {
    std::string name = file.filename().string();
    return name.substr(0, name.find(".json"));
}

} // namespace

int main(int argc, char** argv) {
    constexpr const char* USAGE =
        "usage: vemlo-cpu-tests PATH [--metadata FILE] [--show N] [--translated]\n";
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs(USAGE, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    fs::path input = argv[1];
    fs::path metadataFile;
    int show = 3;
    bool translated = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--translated") == 0) {
            translated = true;
        } else if (std::strcmp(argv[i], "--metadata") == 0 && i + 1 < argc) {
            metadataFile = argv[++i];
        } else if (std::strcmp(argv[i], "--show") == 0 && i + 1 < argc &&
                   ParseCount(argv[i + 1], show)) {
            ++i;
        } else {
            // A mistyped option must not run the vectors under other rules than asked.
            std::fprintf(stderr, "vemlo-cpu-tests: bad option %s\n%s", argv[i], USAGE);
            return 2;
        }
    }
    std::vector<fs::path> files;
    std::error_code ec;
    if (fs::is_directory(input, ec)) {
        for (const auto& e : fs::directory_iterator(input, ec))
            if (e.path().string().ends_with(".json.gz")) files.push_back(e.path());
        std::sort(files.begin(), files.end());
    } else if (fs::is_regular_file(input, ec)) {
        files.push_back(input);
    }
    if (files.empty()) {
        std::fprintf(stderr, "vemlo-cpu-tests: no *.json.gz vectors at %s\n", input.c_str());
        return 2;
    }
    if (metadataFile.empty()) metadataFile = files.front().parent_path() / "metadata.json";
    Metadata metadata;
    try {
        metadata = Metadata::Load(metadataFile);
    } catch (const std::exception&) {
        std::fprintf(stderr, "vemlo-cpu-tests: unreadable metadata file %s\n",
                     metadataFile.c_str());
        return 2;
    }
    if (!metadata.FromFile())
        std::printf("note: %s not found; using the recorded chip's documented flag table\n",
                    metadataFile.c_str());

    const auto table = DifferenceTable();
    std::vector<int> rowHits(table.size());
    auto runner = std::make_unique<Runner>(translated);
    Tally total;
    bool unreadable = false;

    for (const fs::path& file : files) {
        std::string text;
        std::vector<VectorCase> cases;
        if (!ReadGzip(file, text) || !ParseCases(text, cases)) {
            std::printf("%s: unreadable vector file\n", file.c_str());
            unreadable = true;
            continue;
        }
        Tally tally;
        int shown = 0;
        for (VectorCase& c : cases) {
            const OpcodeInfo info = metadata.Lookup(c.Opcode, c.Reg);
            c.Status = info.Status;
            c.FlagsMask = info.FlagsMask;
            uint16_t mask = c.FlagsMask;
            bool skip = false, maskPushed = false;
            for (size_t r = 0; r < table.size() && !skip; ++r) {
                if (!table[r].Applies(c)) continue;
                ++rowHits[r];
                if (table[r].How == Treatment::Skip) skip = true;
                if (table[r].How == Treatment::IgnoreFlags)
                    mask &= uint16_t(~table[r].IgnoredFlags);
                if (table[r].How == Treatment::MaskPushedFlags) maskPushed = true;
            }
            if (skip) {
                ++tally.Skipped;
                continue;
            }
            const std::string diff = runner->Run(c, mask, maskPushed);
            if (diff.empty()) {
                ++tally.Passed;
                continue;
            }
            ++tally.Failed;
            if (shown++ < show)
                std::printf("  FAIL %s \"%s\":%s\n", OpcodeKey(file).c_str(), c.Name.c_str(),
                            diff.c_str());
        }
        std::printf("%-6s %d passed, %d failed, %d skipped\n", OpcodeKey(file).c_str(),
                    tally.Passed, tally.Failed, tally.Skipped);
        total.Passed += tally.Passed;
        total.Failed += tally.Failed;
        total.Skipped += tally.Skipped;
    }

    std::printf("differences from the recorded chip:\n");
    for (size_t r = 0; r < table.size(); ++r)
        std::printf("  %-55s %6d cases: %s\n", table[r].Cases, rowHits[r], table[r].Reason);
    std::printf("%d passed, %d failed, %d skipped\n", total.Passed, total.Failed, total.Skipped);
    return total.Failed == 0 && !unreadable ? 0 : 1;
}
