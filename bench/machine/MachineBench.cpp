// Whole-machine figures on the shared workload (boot-sector build at
// 0000:7C00, run until it writes to port F4h):
//  - guest MIPS of the full machine (run loop, timer running, BIOS, port bus)
//    against the CPU core alone, both as (W(big) - W(1)) / (t(big) - t(1)),
//    medians of N runs, which removes start-up and teardown;
//  - host CPU time of an idle guest (HLT with the timer running) over 10 s.
//
//   vemlo_machine_bench SMALL.bin BIG.bin OUTER_BIG IDLE.bin [--runs N]
//
// The workload polls the COM1 line status before each byte it sends; COM1
// has standard output as its host (--com1-stdout) and is always ready.
#include "cpu/CpuState.h"
#include "vemlo-run/HeadlessMachine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

using namespace vemlo;

constexpr uint16_t EXIT_PORT = 0xF4;
constexpr uint16_t COM1_LINE_STATUS = 0x3FD;
constexpr double IDLE_SECONDS = 10;

uint64_t Instructions(uint64_t outer) {
    return 1047 + outer * (19 + 50 * 200);
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The core alone: flat memory, no hooks, no run loop, a COM1 that is always
// ready and a port F4h that ends the run.
double CoreSeconds(const char* path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> image{std::istreambuf_iterator<char>(file), {}};
    std::vector<uint8_t> memory(GUEST_MEMORY_SIZE);
    std::copy(image.begin(), image.end(), memory.begin() + 0x7C00);
    auto cpu = std::make_unique<CpuState>();
    InitCpu(*cpu, memory.data(), 736);
    bool done = false;
    cpu->Ports.Read = [](void*, uint16_t port) -> uint8_t {
        return port == COM1_LINE_STATUS ? 0x60 : 0xFF;
    };
    cpu->Ports.Write = [](void* context, uint16_t port, uint8_t) {
        if (port == EXIT_PORT) *static_cast<bool*>(context) = true;
    };
    cpu->Ports.Context = &done;
    SetSegment(*cpu, SEG_CS, 0);
    cpu->IP = 0x7C00;
    auto start = std::chrono::steady_clock::now();
    while (!done)
        Run(*cpu, 1024);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

RunResult RunMachine(const char* image, uint16_t segment, uint16_t offset, double seconds) {
    RunnerConfig config;
    config.Loads.push_back({image, segment, offset});
    config.ExitPort = EXIT_PORT;
    config.Seconds = seconds;
    config.Com1Stdout = true;
    HeadlessMachine runner(config);
    std::string error;
    if (!runner.Assemble(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    RunResult result = runner.Run();
    if (result.Outcome != RunOutcome::ExitPort) {
        std::fprintf(stderr, "%s did not finish: %s\n", image, result.Error.c_str());
        std::exit(1);
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s SMALL.bin BIG.bin OUTER_BIG IDLE.bin [--runs N]\n",
                     argv[0]);
        return 1;
    }
    uint64_t outerBig = std::strtoull(argv[3], nullptr, 10);
    int runs =
        argc >= 7 && std::strcmp(argv[5], "--runs") == 0 ? std::max(1, std::atoi(argv[6])) : 5;
    double work = double(Instructions(outerBig) - Instructions(1));

    std::vector<double> coreSmall, coreBig, fullSmall, fullBig;
    for (int i = 0; i < runs; ++i) {
        coreSmall.push_back(CoreSeconds(argv[1]));
        coreBig.push_back(CoreSeconds(argv[2]));
        fullSmall.push_back(RunMachine(argv[1], 0, 0x7C00, 600).HostSeconds);
        fullBig.push_back(RunMachine(argv[2], 0, 0x7C00, 600).HostSeconds);
        std::fprintf(stderr, "\nrun %d: core %.1f MIPS, full machine %.1f MIPS\n", i + 1,
                     work / (coreBig.back() - coreSmall.back()) / 1e6,
                     work / (fullBig.back() - fullSmall.back()) / 1e6);
    }
    double core = work / (Median(coreBig) - Median(coreSmall)) / 1e6;
    double full = work / (Median(fullBig) - Median(fullSmall)) / 1e6;
    std::printf("core alone:    %.1f guest MIPS (median of %d)\n", core, runs);
    std::printf("full machine:  %.1f guest MIPS (%.1f %% of the core)\n", full, 100 * full / core);

    double cpuBefore = ProcessCpuSeconds();
    RunnerConfig idle;
    idle.Loads.push_back({argv[4], 0x1000, 0});
    idle.Seconds = IDLE_SECONDS;
    HeadlessMachine runner(idle);
    std::string error;
    if (!runner.Assemble(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    RunResult result = runner.Run();
    double cpuUsed = ProcessCpuSeconds() - cpuBefore;
    std::printf("idle guest:    %.3f s host CPU in %.2f s = %.2f %% of one core\n", cpuUsed,
                result.HostSeconds, 100 * cpuUsed / result.HostSeconds);
    return 0;
}
