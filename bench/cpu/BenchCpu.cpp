// vemlo-bench-cpu: the CPU core alone on the shared benchmark workload.
//
//   vemlo-bench-cpu [--translated] SMALL.bin BIG.bin OUTER_BIG [--runs N]
//   vemlo-bench-cpu [--translated] --once FILE
//
// --translated runs the guest as translated blocks instead of the
// interpreter's chained handlers.
// Both files are the workload's boot-sector build (OUTER = 1 and OUTER =
// OUTER_BIG), loaded at 0000:7C00 and run until they write to port F4h. The
// port callbacks answer the serial status poll and collect the result line.
// Guest MIPS = (W(big) - W(1)) / (t(big) - t(1)), medians of N runs each, with
// W = 1047 + OUTER * (19 + 50 * 200). --once FILE runs one file once and prints
// its result line (for callgrind and for the result check).
#include "cpu/CpuState.h"
#include "cpu/translate/CodeTranslator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace vemlo;

namespace {

constexpr uint16_t SERIAL_DATA = 0x3F8, SERIAL_STATUS = 0x3FD, DEBUG_EXIT = 0xF4;
constexpr uint8_t TRANSMITTER_EMPTY = 0x20;

struct Console {
    std::string Line;
    bool Done = false;
};

uint8_t ReadPort(void*, uint16_t port) {
    return port == SERIAL_STATUS ? TRANSMITTER_EMPTY : 0xFF;
}
void WritePort(void* context, uint16_t port, uint8_t value) {
    auto* console = static_cast<Console*>(context);
    if (port == SERIAL_DATA) console->Line.push_back(char(value));
    if (port == DEBUG_EXIT) console->Done = true;
}

struct Outcome {
    double Seconds = 0;
    uint64_t Steps = 0;
    std::string Line;
};

Outcome RunOnce(const std::vector<uint8_t>& image, bool translated) {
    std::vector<uint8_t> memory(GUEST_MEMORY_SIZE);
    std::copy(image.begin(), image.end(), memory.begin() + 0x7C00);
    CpuState cpu;
    Console console;
    InitCpu(cpu, memory.data(), 736);
    cpu.Ports = {ReadPort, WritePort, &console};
    SetSegment(cpu, SEG_CS, 0);
    SetSegment(cpu, SEG_SS, 0);
    SetSegment(cpu, SEG_DS, 0);
    SetSegment(cpu, SEG_ES, 0);
    cpu.IP = 0x7C00;
    cpu.SP = 0x7C00;
    constexpr uint32_t CHUNK = 1024;
    // A workload that never reaches the exit port is stopped after 2^40 steps.
    constexpr uint64_t LIMIT = uint64_t(1) << 40;
    Outcome out;
    std::unique_ptr<CodeTranslator> translator;
    if (translated) translator = std::make_unique<CodeTranslator>();
    const auto start = std::chrono::steady_clock::now();
    while (!console.Done && out.Steps < LIMIT) {
        if (translator) {
            // One quiet run, as the run loop gives it while nothing is due;
            // the exit port ends it, as every port access does.
            translator->Run(cpu, CHUNK);
        } else {
            Run(cpu, CHUNK);
        }
        out.Steps += CHUNK;
    }
    out.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.Line = console.Line;
    while (!out.Line.empty() && (out.Line.back() == '\r' || out.Line.back() == '\n'))
        out.Line.pop_back();
    return out;
}

bool ReadFile(const char* path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return out.size() <= 512;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

uint64_t Instructions(uint64_t outer) {
    return 1047 + outer * (19 + 50 * 200);
}

} // namespace

int main(int argc, char** argv) {
    const bool translated = argc >= 2 && std::strcmp(argv[1], "--translated") == 0;
    if (translated) --argc, ++argv;
    if (argc >= 3 && std::strcmp(argv[1], "--once") == 0) {
        std::vector<uint8_t> image;
        if (!ReadFile(argv[2], image)) {
            std::fprintf(stderr, "vemlo-bench-cpu: cannot read %s\n", argv[2]);
            return 2;
        }
        const Outcome o = RunOnce(image, translated);
        std::printf("%s\n", o.Line.c_str());
        return o.Line.empty() ? 1 : 0;
    }
    if (argc < 4) {
        std::fprintf(
            stderr, "usage: vemlo-bench-cpu [--translated] SMALL.bin BIG.bin OUTER_BIG [--runs N]\n"
                    "       vemlo-bench-cpu [--translated] --once FILE\n");
        return 2;
    }
    std::vector<uint8_t> small, big;
    if (!ReadFile(argv[1], small) || !ReadFile(argv[2], big)) {
        std::fprintf(stderr, "vemlo-bench-cpu: cannot read the workload images\n");
        return 2;
    }
    const uint64_t outerBig = std::strtoull(argv[3], nullptr, 10);
    int runs = 5;
    if (argc >= 6 && std::strcmp(argv[4], "--runs") == 0) runs = std::max(1, std::atoi(argv[5]));

    std::vector<double> tSmall, tBig;
    Outcome last;
    for (int i = 0; i < runs; ++i) {
        tSmall.push_back(RunOnce(small, translated).Seconds);
        last = RunOnce(big, translated);
        tBig.push_back(last.Seconds);
        std::printf("run %d: OUTER=1 %.4f s, OUTER=%llu %.3f s (%.1f MIPS)\n", i + 1, tSmall.back(),
                    (unsigned long long)outerBig, tBig.back(),
                    (Instructions(outerBig) - Instructions(1)) / (tBig.back() - tSmall.back()) /
                        1e6);
    }
    const double ts = Median(tSmall), tb = Median(tBig);
    const double mips = double(Instructions(outerBig) - Instructions(1)) / (tb - ts) / 1e6;
    std::printf("result: %s\n", last.Line.c_str());
    std::printf("median over %d runs: t(1) = %.4f s, t(%llu) = %.3f s\n", runs, ts,
                (unsigned long long)outerBig, tb);
    std::printf("guest MIPS: %.1f\n", mips);
    return 0;
}
