// The whole machine without windows, assembled from a RunnerConfig: settings,
// the BIOS, the runner's own test devices and the start program. Each option
// that acts on the machine contributes one assembly step, applied in order.
#pragma once

#include "HeadlessUi.h"
#include "RunnerOptions.h"
#include "bios/Bios.h"
#include "host/Clock.h"
#include "host/SettingsStore.h"
#include "machine/Machine.h"
#include "video/Display.h"
#include "video/VideoComponent.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vemlo {

enum class RunOutcome { Shutdown, ExitPort, Exhausted, TextSeen, Failed };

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

private:
    using AssemblyStep = std::function<bool(HeadlessMachine&, std::string& error)>;

    bool AddSettings(std::string& error);
    bool AddLoads(std::string& error);
    void AddExitPort();
    void AddCom1Stdout();
    void AddDisplayStandIn();
    void AddVideo();
    bool TextOnScreen();
    // --screen-text and --screenshot, once the emulation thread has stopped.
    void WriteScreenOutputs(RunResult& result);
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

    IoDevice exitDevice_;
    std::atomic<bool> exitWritten_{false};
    std::atomic<int> exitValue_{0};
    IoDevice com1Device_;

    Display display_;
    std::unique_ptr<VideoComponent> video_;
};

}  // namespace vemlo
