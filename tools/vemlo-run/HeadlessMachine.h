// The whole machine without windows, assembled from a RunnerConfig: settings,
// the BIOS, the runner's own test devices and the start program. An option
// that acts on the machine adds to it in Assemble: component hooks, a stop
// condition looked at while the machine runs (a screen text, a port write),
// or a finishing step run on the stopped machine before teardown (a screen
// dump, a screenshot).
#pragma once

#include "HeadlessUi.h"
#include "RunnerOptions.h"
#include "bios/Bios.h"
#include "host/Clock.h"
#include "host/SettingsStore.h"
#include "machine/Machine.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vemlo {

enum class RunOutcome { Shutdown, ExitPort, Exhausted, Failed };

struct RunResult {
    RunOutcome Outcome = RunOutcome::Failed;
    int ExitStatus = 125;
    uint64_t Instructions = 0;
    double HostSeconds = 0;
    std::string Error;
};

class HeadlessMachine {
public:
    explicit HeadlessMachine(const RunnerConfig& config);
    ~HeadlessMachine();

    // Reads the settings and prepares the steps; false with error set.
    bool Assemble(std::string& error);
    RunResult Run();

    Machine& GetMachine() { return *machine_; }

    // Polled on the runner's thread while the machine runs; the first that
    // holds ends the run with its outcome.
    void AddStopCondition(std::function<bool()> holds, RunOutcome outcome);
    // Runs on the stopped machine, before its memory goes.
    void AddFinishingStep(std::function<void(Machine&)> step);

private:
    struct StopCondition {
        std::function<bool()> Holds;
        RunOutcome Outcome;
    };

    bool AddSettings(std::string& error);
    bool AddLoads(std::string& error);
    void AddExitPort();
    void AddCom1Stdout();
    void AddDisplayStandIn();
    // Runs extra after what the slot already does.
    static void Chain(ComponentHooks::SetupStep& slot, ComponentHooks::SetupStep extra);

    const RunnerConfig& config_;
    SettingsBackend* backend_ = nullptr;
    std::unique_ptr<SettingsStore> settings_;
    SystemClock clock_;
    HeadlessUi ui_;
    std::unique_ptr<Machine> machine_;
    std::unique_ptr<Bios> bios_;

    struct LoadedImage {
        std::vector<uint8_t> Bytes;
        uint16_t Segment, Offset;
    };
    std::vector<LoadedImage> images_;
    std::vector<StopCondition> stopConditions_;
    std::vector<std::function<void(Machine&)>> finishingSteps_;

    IoDevice exitDevice_;
    std::atomic<bool> exitWritten_{false};
    std::atomic<int> exitValue_{0};
    IoDevice com1Device_;
};

}  // namespace vemlo
