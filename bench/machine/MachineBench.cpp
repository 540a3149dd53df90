// Whole-machine figures: the benchmark workload under the full run loop with
// the timer running against the CPU core alone, and the host CPU time that an
// idle guest (HLT with the timer running) costs for 10 s of guest time.
//
//     vemlo_machine_bench BENCH_BOOT.bin IDLE.bin
#include "HeadlessMachine.h"
#include "cpu/CpuState.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

using namespace vemlo;
using Seconds = std::chrono::duration<double>;

constexpr uint16_t EXIT_PORT = 0xF4;
constexpr uint16_t COM1_LINE_STATUS = 0x3FD;

std::vector<uint8_t> ReadFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The core alone: flat memory, no hooks, no run loop; a stand-in COM1 that
// is always ready and a port F4h that ends the run.
struct CoreRun {
    uint64_t Instructions = 0;
    double Seconds = 0;
};

CoreRun RunCoreAlone(const std::vector<uint8_t>& image) {
    auto memory = std::make_unique<uint8_t[]>(GUEST_MEMORY_SIZE);
    std::memset(memory.get(), 0, GUEST_MEMORY_SIZE);
    auto cpu = std::make_unique<CpuState>();
    InitCpu(*cpu, memory.get(), 736);
    cpu->WriteBoundary = GUEST_MEMORY_SIZE;
    std::memcpy(memory.get() + 0x7C00, image.data(), image.size());
    SetSegment(*cpu, SEG_CS, 0);
    cpu->IP = 0x7C00;
    bool done = false;
    cpu->Ports.Read = [](void*, uint16_t port) -> uint8_t {
        return port == COM1_LINE_STATUS ? 0x60 : 0xFF;
    };
    cpu->Ports.Write = [](void* context, uint16_t port, uint8_t) {
        if (port == EXIT_PORT) *static_cast<bool*>(context) = true;
    };
    cpu->Ports.Context = &done;
    CoreRun run;
    auto start = std::chrono::steady_clock::now();
    // The core's own batch of 16, the same granularity as the run loop's check.
    cpu->InstructionCount = 0;
    while (!done) Run(*cpu, 16);
    run.Instructions = cpu->InstructionCount;
    run.Seconds = Seconds(std::chrono::steady_clock::now() - start).count();
    return run;
}

RunResult RunMachine(const char* image, uint16_t segment, uint16_t offset, double seconds) {
    RunnerConfig config;
    config.Loads.push_back({image, segment, offset});
    config.ExitPort = EXIT_PORT;
    config.Com1Stdout = true;
    config.Seconds = seconds;
    HeadlessMachine runner(config);
    std::string error;
    if (!runner.Assemble(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return {};
    }
    return runner.Run();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BENCH_BOOT.bin IDLE.bin\n", argv[0]);
        return 1;
    }
    std::vector<uint8_t> bench = ReadFile(argv[1]);
    if (bench.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }

    CoreRun core = RunCoreAlone(bench);
    std::printf("\ncore alone:      %llu instructions in %.3f s = %.1f MIPS\n",
                static_cast<unsigned long long>(core.Instructions), core.Seconds,
                core.Instructions / core.Seconds / 1e6);
    RunResult full = RunMachine(argv[1], 0, 0x7C00, 600);
    std::printf("\nfull run loop:   %llu instructions in %.3f s = %.1f MIPS (%.1f %% of the core)\n",
                static_cast<unsigned long long>(full.Instructions), full.HostSeconds,
                full.Instructions / full.HostSeconds / 1e6,
                100.0 * (full.Instructions / full.HostSeconds) /
                    (core.Instructions / core.Seconds));

    double cpuBefore = ProcessCpuSeconds();
    RunResult idle = RunMachine(argv[2], 0x1000, 0, 10);
    double cpuUsed = ProcessCpuSeconds() - cpuBefore;
    std::printf("idle guest:      %.3f s host CPU for %.3f s of guest time = %.2f %% of a core\n",
                cpuUsed, idle.HostSeconds, 100.0 * cpuUsed / idle.HostSeconds);
    return 0;
}
