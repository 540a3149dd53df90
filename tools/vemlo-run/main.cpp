// vemlo-run: the machine without windows, for tests, benchmarks and scripts.
#include "vemlo-run/HeadlessMachine.h"
#include "vemlo-run/RunReport.h"
#include "vemlo-run/RunnerOptions.h"

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

// Set by the handler of SIGINT and SIGTERM, which may only touch a lock-free
// atomic; the run looks at it between its polls.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Stores the signal's number, which is not 0, so 0 keeps meaning that no signal has come.
void OnStopSignal(int signal) {
    stopSignal.store(signal);
}

// The first signal ends the run cleanly; SA_RESETHAND lets a second one end
// the program at once should the clean end hang.
void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    // The reset applies to each signal by itself: after a SIGINT, the first SIGTERM is still
    // caught. Without SA_RESTART a blocking call may fail with EINTR, which the WAV writer
    // retries.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    vemlo::RunnerConfig config;
    std::string error;
    if (!vemlo::ParseRunnerOptions({argv, size_t(argc)}, config, error)) {
        // The message names the option at fault; the whole option list after it
        // would push the message off the screen.
        std::fprintf(stderr, "vemlo-run: %s\nvemlo-run --help lists the options.\n", error.c_str());
        // 125 stands for a failure of the runner itself: a malformed command line, a machine that
        // cannot be assembled or a report that cannot be written. Other runs return the status in
        // their result.
        return 125;
    }
    if (config.Help) {
        std::fputs(vemlo::RunnerUsage().c_str(), stdout);
        return 0;
    }
    vemlo::HeadlessMachine runner(config);
    // stopSignal has static storage, so the pointer stays good for the runner's whole life. It is
    // set before the handlers are installed, and a signal that comes during Assemble stays stored
    // for the run to find.
    runner.StopSignal = &stopSignal;
    CatchStopSignals();
    if (!runner.Assemble(error)) {
        std::fprintf(stderr, "vemlo-run: %s\n", error.c_str());
        return 125;
    }
    vemlo::RunResult result = runner.Run();
    if (config.ScreenText) {
        for (const std::string& line : result.ScreenText)
            std::printf("%s\n", line.c_str());
    }
    // Printed without asking config.PortMap; an empty string prints nothing.
    std::fputs(result.PortMap.c_str(), stdout);
    // An error of the run does not end the program here: the statistics and the report still
    // follow, and the status comes from result.
    if (!result.Error.empty()) std::fprintf(stderr, "vemlo-run: %s\n", result.Error.c_str());
    if (config.Stats) {
        // 50 million instructions in 2 host seconds give 25.0. A run with no measured time shows 0
        // instead of dividing by zero, here and in share.
        double mips = result.HostSeconds > 0 ? result.Instructions / result.HostSeconds / 1e6 : 0;
        auto share = [&](double seconds) {
            return result.HostSeconds > 0 ? 100 * seconds / result.HostSeconds : 0;
        };
        // The statistics go to stderr, so stdout keeps just the screen text and the port map. The
        // casts are there because %llu needs unsigned long long, which uint64_t is not on every
        // platform.
        std::fprintf(stderr,
                     "instructions: %llu\nhost seconds: %.3f\nguest MIPS: %.1f\nrestarts: %u\n"
                     "host CPU seconds: %.3f\nguest idle: %.1f %% of host time\n",
                     static_cast<unsigned long long>(result.Instructions), result.HostSeconds, mips,
                     result.Restarts, result.HostCpuSeconds, share(result.IdleSeconds));
        // This group and the clock and speed limit ones below are left out when their figure is 0,
        // so a missing group means there was nothing to count.
        if (result.Translations > 0)
            std::fprintf(stderr,
                         "translations: %llu\ncheck epochs: %llu\ncode comparisons: %llu\n"
                         "stores into code pages: %llu\n",
                         static_cast<unsigned long long>(result.Translations),
                         static_cast<unsigned long long>(result.CheckEpochs),
                         static_cast<unsigned long long>(result.Comparisons),
                         static_cast<unsigned long long>(result.StoresIntoCode));
        // The length comes from the sample count, not from host time: 72000 samples at 48 kHz show
        // as 1.500 s.
        if (config.AudioFile)
            std::fprintf(stderr,
                         "audio: %llu samples (%.3f s), ring overflows: %llu, ring ran dry: %llu\n",
                         static_cast<unsigned long long>(result.AudioSamples),
                         double(result.AudioSamples) / vemlo::SOUND_RATE,
                         static_cast<unsigned long long>(result.AudioOverflows),
                         static_cast<unsigned long long>(result.AudioDryRuns));
        if (result.Cycles > 0)
            std::fprintf(stderr, "clocks: %llu\neffective MHz: %.2f\n",
                         static_cast<unsigned long long>(result.Cycles),
                         result.HostSeconds > 0 ? result.Cycles / result.HostSeconds / 1e6 : 0);
        if (result.PacedSeconds > 0)
            std::fprintf(stderr, "held back by the speed limit: %.1f %% of host time\n",
                         share(result.PacedSeconds));
    }
    // Comes after the printed output, so a report that cannot be written loses none of it, but its
    // 125 replaces the run's own status.
    if (config.Report && !vemlo::WriteRunReport(*config.Report, result, config.Screenshot, error)) {
        std::fprintf(stderr, "vemlo-run: %s\n", error.c_str());
        return 125;
    }
    return result.ExitStatus;
}
