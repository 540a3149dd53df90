// Port-write-to-sink latency: the whole machine without windows runs a guest
// that starts a tone every half second, played through the desktop program's
// audio output to the sound server; for every tone the output reports when
// its first sample leaves the server (by the server's own latency figure)
// against the port write that started it. Prints each and the spread.
//   vemlo-sound-latency BURSTS.BIN
#include "shell/audio/AudioOutput.h"
#include "vemlo-run/HeadlessMachine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vemlo-sound-latency BURSTS.BIN\n");
        return 2;
    }
    vemlo::RunnerConfig config;
    config.Loads.push_back({argv[1], 0x1000, 0});
    config.Seconds = 30;
    vemlo::HeadlessMachine runner(config);
    std::string error;
    if (!runner.Assemble(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    vemlo::AudioOutput audio;
    if (!audio.Open(runner.GetMachine().Speaker.Ring(), error)) {
        std::fprintf(stderr, "no sound server: %s\n", error.c_str());
        return 1;
    }
    std::atomic<bool> done{false};
    std::vector<double> latencies;
    std::thread watch([&] {
        uint64_t last = 0;
        while (!done.load()) {
            const uint64_t now = audio.LastLatencyUs();
            if (now != last && now != 0) latencies.push_back(double(now) / 1000);
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const vemlo::RunResult result = runner.Run();
    done.store(true);
    watch.join();
    audio.Close();
    if (latencies.empty()) {
        std::fprintf(stderr, "no burst reached the server (%s)\n", result.Error.c_str());
        return 1;
    }
    for (double ms : latencies)
        std::printf("%.1f ", ms);
    std::sort(latencies.begin(), latencies.end());
    std::printf("\nport write to sink: %zu bursts, min %.1f ms, median %.1f ms, max %.1f ms, "
                "ring ran dry %llu times\n",
                latencies.size(), latencies.front(), latencies[latencies.size() / 2],
                latencies.back(),
                static_cast<unsigned long long>(runner.GetMachine().Speaker.Ring().DryRuns()));
    return 0;
}
