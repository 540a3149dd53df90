// How a run ended and what it measured, as the runner reports it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vemlo {

enum class RunOutcome {
    Shutdown,
    ExitPort,
    TextShown,
    Typed,
    Replayed,
    Exhausted,
    Interrupted,
    Failed
};

struct RunResult {
    RunOutcome Outcome = RunOutcome::Failed;
    int ExitStatus = 125;
    uint64_t Instructions = 0;
    uint64_t Cycles = 0; // clocks counted under a speed preset
    double HostSeconds = 0;
    double HostCpuSeconds = 0; // user and system time of the process while it ran
    double IdleSeconds = 0;    // the emulation thread waiting for an idle guest
    double PacedSeconds = 0;   // ... and held back by the speed limit
    unsigned Restarts = 0;
    // The translation tier's blocks made, check epochs begun, code
    // comparisons and stores into pages of translated code (0 without it).
    uint64_t Translations = 0;
    uint64_t CheckEpochs = 0;
    uint64_t Comparisons = 0;
    uint64_t StoresIntoCode = 0;
    // With --audio: samples recorded, samples the ring had no room for, and
    // times the speaker left the ring empty while it sounded.
    uint64_t AudioSamples = 0;
    uint64_t AudioOverflows = 0;
    uint64_t AudioDryRuns = 0;
    std::string Error;
    std::vector<std::string> ScreenText; // with --screen-text or --report: the rows at the end
    double GuestSeconds = 0;             // guest time that passed (the guest clock)
    std::optional<uint64_t> ScreenHash;  // with --report: of the final picture
    std::string PortMap;                 // with --port-map: the ports' devices at the end
};

} // namespace vemlo
