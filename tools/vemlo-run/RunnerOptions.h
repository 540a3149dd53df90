// The runner's command line as one table of options. Each option fills its
// part of RunnerConfig; a new option is a new row and, where it acts on the
// machine, a new assembly step (HeadlessMachine).
#pragma once

#include "host/Clock.h"
#include "pc/InputRecord.h"
#include "vemlo-run/KeyScript.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vemlo {

struct LoadRequest {
    std::string Path;
    uint16_t Segment = 0;
    uint16_t Offset = 0;
};

struct RunnerConfig {
    std::optional<std::string> SettingsFile;
    std::vector<std::string> SettingOverrides; // "Section/Entry=value", in order
    std::vector<LoadRequest> Loads;            // the first one is started
    std::optional<uint16_t> ExitPort;
    double Seconds = 0;           // 0: no limit
    uint64_t MaxInstructions = 0; // 0: no limit
    bool Stats = false;
    bool Com1Stdout = false;
    // Host devices of COM1 and COM2 for this run (--com1, --com2).
    std::array<std::optional<std::string>, 2> ComDevices;
    bool Help = false;
    // The display: client size of its window and surface bits per pixel.
    int WindowWidth = 640;
    int WindowHeight = 400;
    int Depth = 8;
    std::optional<std::string> Screenshot; // PNG of the surface when the run ends
    std::optional<std::string> SaveState;  // the machine state when the run ends
    std::optional<std::string> LoadState;  // the state the run starts from
    std::optional<std::string> AudioFile;  // WAV of the speaker, written as the run goes
    std::string CommandLine;               // handed to guests through trap FDh
    // Images of A:, B:, C:, D: (host paths made absolute); empty: no disk.
    std::array<std::optional<std::string>, 4> Drives;
    std::optional<int32_t> BootOrder;
    std::vector<KeyScriptStep> Typing;    // from --type, in order
    std::optional<std::string> UntilText; // stop (status 0) once the screen shows it
    bool ScreenText = false;              // print the text screen at the end
    bool PortMap = false;                 // print the I/O ports' devices at the end
    bool ExitAfterType = false;           // stop (status 0) once the --type text is typed
    // --speed: "Hardware"/"SpeedLimit" in thousands of instructions per
    // second, and "Hardware"/"SpeedPreset" (empty for a rate).
    std::optional<uint32_t> SpeedKips;
    std::optional<std::string> SpeedPreset;
    // --clock: the guest's date and time when the machine starts.
    std::optional<CalendarTime> StartClock;
    // --report: one JSON record of the run's result.
    std::optional<std::string> Report;
    // --deterministic: guest time follows the instruction count, and the
    // typing and the limits are checked at the guest's display ticks.
    bool Deterministic = false;
    // --record: the input record file to write; --replay: the one read.
    std::optional<std::string> RecordFile;
    std::optional<InputRecording> Replay;
};

struct RunnerOption {
    std::string_view Name;     // without the leading "--"
    std::string_view Argument; // empty: a flag
    std::string_view Help;
    bool (*Apply)(RunnerConfig& config, std::string_view value, std::string& error);
};

std::span<const RunnerOption> RunnerOptions();

// Fills config from argv; false with error set when the line is malformed.
bool ParseRunnerOptions(std::span<char* const> args, RunnerConfig& config, std::string& error);
std::string RunnerUsage();

// YYYY-MM-DDTHH:MM:SS, a real date from 1980 to 2099 (what the guest's BIOS
// and DOS can hold); nothing for anything else.
std::optional<CalendarTime> ParseClockTime(std::string_view text);

} // namespace vemlo
