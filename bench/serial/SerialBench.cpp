// Sustained serial throughput of the whole machine: the transfer program
// moves 1 MB through COM1 (FIFO, interrupts, 115200 baud) to a pseudo-
// terminal, once towards the host and once from it, and the host checks
// every byte. Prints bytes per second against the line rate (11520 bytes
// per second at 10 bits a character), median of the runs.
//
//     vemlo_serial_bench SEND.bin RECEIVE.bin BYTES [--runs N]
#include "bios/SerialTransferPump.h"
#include "vemlo-run/HeadlessMachine.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vemlo;

constexpr double LINE_BYTES_PER_SECOND = 115200.0 / 10;

struct Measurement {
    double bytesPerSecond = 0;
    bool complete = false;
};

Measurement RunOnce(const std::string& program, size_t toGuest, size_t fromGuest) {
    test::PseudoTerminal pty;
    pty.HoldSlave();
    RunnerConfig config;
    config.ComDevices[0] = pty.SlavePath();
    config.Loads.push_back({program, 0x1000, 0x0000});
    config.ExitPort = 0xF4;
    config.Seconds = 300;
    HeadlessMachine runner(config);
    std::string error;
    if (!runner.Assemble(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    std::atomic<bool> running{true};
    RunResult result;
    std::thread machine([&] {
        result = runner.Run();
        running.store(false);
    });
    const test::TransferOutcome outcome = test::PumpTransfer(
        pty, toGuest, fromGuest, std::chrono::seconds(280), [&] { return running.load(); });
    machine.join();
    const size_t expected = toGuest + fromGuest;
    const size_t moved = outcome.sent + outcome.received;
    const double seconds = toGuest ? outcome.sendSeconds : outcome.receiveSeconds;
    Measurement measurement;
    measurement.complete = moved == expected && outcome.wrong == 0 &&
                           result.Outcome == RunOutcome::Shutdown && seconds > 0;
    if (!measurement.complete) {
        std::fprintf(stderr, "incomplete run: %zu of %zu bytes, %zu wrong, exit status %d\n", moved,
                     expected, outcome.wrong, result.ExitStatus);
        return measurement;
    }
    measurement.bytesPerSecond = double(expected) / seconds;
    return measurement;
}

void Report(const char* name, const std::string& program, size_t toGuest, size_t fromGuest,
            int runs) {
    std::vector<double> rates;
    for (int run = 0; run < runs; ++run) {
        Measurement m = RunOnce(program, toGuest, fromGuest);
        if (!m.complete) std::exit(1);
        rates.push_back(m.bytesPerSecond);
    }
    std::sort(rates.begin(), rates.end());
    const double median = rates[rates.size() / 2];
    std::printf("%-14s %8zu bytes  %10.0f bytes/s  %6.1f x line rate  (runs: %d, no byte lost)\n",
                name, toGuest + fromGuest, median, median / LINE_BYTES_PER_SECOND, runs);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 6 && std::strcmp(argv[4], "--runs") == 0)) {
        std::fprintf(stderr, "usage: %s SEND.bin RECEIVE.bin BYTES [--runs N]\n", argv[0]);
        return 2;
    }
    const size_t bytes = std::strtoul(argv[3], nullptr, 10);
    const int runs = argc == 6 ? std::max(1, std::atoi(argv[5])) : 3;
    Report("guest to host", argv[1], 0, bytes, runs);
    Report("host to guest", argv[2], bytes, 0, runs);
    return 0;
}
