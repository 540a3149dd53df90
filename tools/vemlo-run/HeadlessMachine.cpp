#include "vemlo-run/HeadlessMachine.h"

#include "host/SettingsTable.h"
#include "host/TerminalSerialDevice.h"
#include "machine/DriveNumbers.h"
#include "machine/MachineLifecycle.h"
#include "machine/MachineState.h"
#include "machine/StateFile.h"
#include "vemlo-run/BoundedFile.h"
#include "vemlo-run/RunReport.h"
#include "vemlo-run/SettingsFile.h"
#include "vemlo-run/StdoutSerialDevice.h"
#include "video/ScreenCapture.h"
#include "video/ScreenRenderer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

namespace vemlo {

namespace {

constexpr auto POLL_INTERVAL = std::chrono::milliseconds(20);
// While typing, the next key follows soon after the guest took the last one.
constexpr auto TYPING_POLL_INTERVAL = std::chrono::milliseconds(2);

// Both threads and the whole process: what the run cost the host.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

HeadlessMachine::HeadlessMachine(const RunnerConfig& config) : config_(config) {
    auto backend = std::make_unique<MemorySettingsBackend>();
    backend_ = backend.get();
    pc_ = std::make_unique<AssembledMachine>(std::move(backend), ui_);
    machine_ = &pc_->GetMachine();
}

HeadlessMachine::~HeadlessMachine() = default;

bool HeadlessMachine::Assemble(std::string& error) {
    // The display surface of a window of the requested client size and depth.
    pc_->Install(config_.CommandLine, config_.WindowWidth, config_.WindowHeight, config_.Depth,
                 nullptr);
    if (!AddSettings(error)) return false;
    AddDrives();
    if (!AddLoads(error) || !AddStateLoad(error) || !AddTyping(error) || !AddInputRecord(error))
        return false;
    if (config_.ExitPort) AddExitPort();
    if (config_.Com1Stdout && config_.ComDevices[0]) {
        error = "--com1 and --com1-stdout both name COM1's host";
        return false;
    }
    AddComDevices();
    if (config_.Com1Stdout) AddCom1Stdout();
    if (!AddAudio(error)) return false;
    // The screen checks of --until-text and {wait-text} look as soon as a
    // display tick has run, which after typing comes right after the echo.
    // A deterministic run looks at the tick itself, at a point in the guest's
    // run that the host's scheduling cannot move, and wakes this thread only
    // when the run ends there: its ticks come far faster than the host's.
    machine_->Components.Watchers.push_back(this);
    machine_->Run.InstructionLimit = config_.MaxInstructions;
    // The calendar of the clock the run will have, set before the BIOS reads it.
    if (deterministic_) FollowGuestInstructions(*machine_);
    if (config_.StartClock) machine_->Time.SetLocalTime(*config_.StartClock);
    return !config_.Report || ReportWritable(*config_.Report, error);
}

void HeadlessMachine::DisplayRefreshed(Machine& machine) {
    if (!deterministic_) {
        ui_.Wake();
        return;
    }
    if (guestOutcome_.load() >= 0) return;
    if (const std::optional<RunOutcome> outcome = GuestTick(machine)) {
        guestOutcome_.store(int(*outcome));
        machine.StopRunLoop();
        ui_.Wake();
    }
}

bool HeadlessMachine::AddSettings(std::string& error) {
    if (config_.SettingsFile && !LoadSettingsFile(*config_.SettingsFile, *backend_, error))
        return false;
    for (const std::string& text : config_.SettingOverrides) {
        if (!ApplySettingOverride(text, *backend_, error)) return false;
    }
    if (config_.SpeedKips)
        backend_->WriteInt(settings::SPEED_LIMIT.section, settings::SPEED_LIMIT.entry,
                           int32_t(*config_.SpeedKips));
    if (config_.SpeedPreset)
        backend_->WriteString(settings::SPEED_PRESET.section, settings::SPEED_PRESET.entry,
                              *config_.SpeedPreset);
    if (config_.Deterministic) WriteSetting(pc_->Settings(), settings::DETERMINISTIC, 1);
    deterministic_ = ReadSetting(pc_->Settings(), settings::DETERMINISTIC) != 0;
    return true;
}

void HeadlessMachine::AddDrives() {
    static constexpr std::array<std::string_view, 4> ENTRIES = {"DriveA", "DriveB", "DriveC",
                                                                "DriveD"};
    for (size_t drive = 0; drive < ENTRIES.size(); ++drive) {
        if (config_.Drives[drive])
            backend_->WriteString("Disks", ENTRIES[drive], *config_.Drives[drive]);
    }
    if (config_.BootOrder) backend_->WriteInt("Disks", "BootOrder", *config_.BootOrder);
    // The start opens its drives without a word; a drive named on the command
    // line that stays empty is opened once more with its failure reported, and
    // the run ends there: it could not use what it was given, and without a
    // way to insert another image it would only wait at the boot failure.
    machine_->Components.Disks.push_back(this);
}

bool HeadlessMachine::ConfigureDisks(Machine&) {
    static constexpr std::array<uint8_t, 4> NUMBERS = {FIRST_FLOPPY, SECOND_FLOPPY, FIRST_HARD_DISK,
                                                       SECOND_HARD_DISK};
    static constexpr std::array<std::string_view, 4> LETTERS = {"A:", "B:", "C:", "D:"};
    for (size_t drive = 0; drive < NUMBERS.size(); ++drive) {
        const std::optional<std::string>& path = config_.Drives[drive];
        if (!path || path->empty()) continue;
        if (!FindDrive(pc_->Devices().drives, NUMBERS[drive])->handle.IsOpen() &&
            !OpenDrive(pc_->Devices().drives, NUMBERS[drive], *path, 0, true) &&
            refusedDrive_.empty())
            refusedDrive_ = "drive " + std::string(LETTERS[drive]) + " cannot use " + *path;
    }
    return true;
}

// A boot failure waits for a key that only typing could bring: the run loop
// ends the run once no typing is left.
void HeadlessMachine::BootFailed(Machine&) {
    bootFailed_.store(true);
    ui_.Wake();
}

bool HeadlessMachine::AddTyping(std::string& error) {
    if (config_.ExitAfterType && config_.Typing.empty()) {
        error = "--exit-after-type needs a --type text";
        return false;
    }
    if (config_.Typing.empty()) return true;
    TypistScreen screen{[this] { return pc_->ScreenText(); },
                        [this](const std::string& path, std::string& why) {
                            return pc_->WriteScreenshot(path, why);
                        },
                        [this](const std::string& path, std::string& why) {
                            return SaveMachineState(*machine_, path, why);
                        },
                        [this](const std::string& path, std::string& why) {
                            return LoadMachineState(*machine_, path, why);
                        }};
    typist_ = std::make_unique<KeyTypist>(config_.Typing, pc_->Devices(), pc_->GetDisplay(),
                                          std::move(screen));
    return true;
}

bool HeadlessMachine::AddInputRecord(std::string& error) {
    if (!config_.RecordFile && !config_.Replay) return true;
    if (config_.RecordFile && config_.Replay) {
        error = "--record and --replay cannot be combined";
        return false;
    }
    if (config_.Replay && !config_.Typing.empty()) {
        error = "--replay feeds the recorded input: --type cannot add to it";
        return false;
    }
    if (config_.Replay && (config_.ComDevices[0] || config_.ComDevices[1])) {
        error = "--replay answers the serial ports from the recording: --com1 and --com2 cannot "
                "add a device";
        return false;
    }
    if (config_.Replay) {
        replayer_ = std::make_unique<KeyTypist>(std::vector<KeyScriptStep>{}, pc_->Devices(),
                                                pc_->GetDisplay(), TypistScreen{});
        AddReplayedComDevices();
        return true;
    }
    record_.open(*config_.RecordFile, std::ios::binary | std::ios::trunc);
    record_ << INPUT_RECORD_HEADER << '\n';
    for (size_t port = 0; port < config_.ComDevices.size(); ++port) {
        if (config_.ComDevices[port]) record_ << "com 0 " << port + 1 << '\n';
    }
    record_.flush();
    if (!record_) {
        error = "cannot write " + *config_.RecordFile;
        return false;
    }
    if (typist_)
        typist_->Sent = [this](const KeyScriptStep& step) {
            record_ << InputRecordLine(machine_->InstructionsExecuted(), step) << '\n';
        };
    return true;
}

std::optional<RunOutcome> HeadlessMachine::FeedReplay(Machine& machine) {
    const InputRecording& recording = *config_.Replay;
    const uint64_t now = machine.InstructionsExecuted();
    const auto departs = [&](const std::string& why, uint64_t at) {
        guestError_ = "the replay departs from the recording at instruction " + std::to_string(at) +
                      ": " + why;
        return RunOutcome::Failed;
    };
    if (!serialReplay_->Departure().empty())
        return departs(serialReplay_->Departure(), serialReplay_->DepartedAt());
    for (; replayNext_ < recording.Inputs.size(); ++replayNext_) {
        const RecordedInput& input = recording.Inputs[replayNext_];
        if (input.Count > now) return std::nullopt;
        if (input.Count < now)
            return departs("the input of line " + std::to_string(input.Line) +
                               ", recorded at instruction " + std::to_string(input.Count) +
                               ", met no display tick there",
                           now);
        if (input.Step.kind == KeyScriptStep::DISK) {
            KeyScriptStep change = input.Step;
            if (!replayer_->ChangeDisk(change)) return departs(replayer_->Error(), now);
            if (change.image != input.Step.image)
                return departs("the image of line " + std::to_string(input.Line) + ", " +
                                   change.text + ", is not the one recorded",
                               now);
            continue;
        }
        if (!replayer_->Send(input.Step))
            return departs("the guest has not taken the keys before the input of line " +
                               std::to_string(input.Line),
                           now);
    }
    if (now < recording.EndCount) return std::nullopt;
    if (now == recording.EndCount) {
        const std::string unmet = serialReplay_->Unmet();
        return unmet.empty() ? RunOutcome::Replayed : departs(unmet, now);
    }
    return departs("the recording ended at instruction " + std::to_string(recording.EndCount), now);
}

void HeadlessMachine::EndInputRecord(RunResult& result) {
    if (config_.RecordFile) {
        record_ << "end " << result.Instructions << '\n';
        record_.flush();
        if (!record_ && result.Error.empty()) {
            result.Error = "cannot write " + *config_.RecordFile;
            result.ExitStatus = 125;
        }
    }
    if (config_.Replay && result.Outcome != RunOutcome::Replayed && result.Error.empty()) {
        const InputRecording& recording = *config_.Replay;
        if (result.Instructions != recording.EndCount || replayNext_ < recording.Inputs.size() ||
            !serialReplay_->Unmet().empty()) {
            result.Error = "the replay departs from the recording: it ended at instruction " +
                           std::to_string(result.Instructions) + ", the recording at " +
                           std::to_string(recording.EndCount);
            result.ExitStatus = 125;
        }
    }
}

bool HeadlessMachine::AddLoads(std::string& error) {
    for (const LoadRequest& load : config_.Loads) {
        LoadedImage image{{}, load.Segment, load.Offset};
        const uint32_t at = Linear(load.Segment, load.Offset);
        const size_t room = at < ONE_MB ? ONE_MB - at : 0;
        if (!ReadFileUpTo(load.Path, room + 1, image.Bytes)) {
            error = "cannot read " + load.Path;
            return false;
        }
        if (image.Bytes.size() > room) {
            error = load.Path + " does not fit below 1 MB at the given address";
            return false;
        }
        images_.push_back(std::move(image));
    }
    if (images_.empty()) return true;
    // The program takes the place of the boot sector: it is in memory once the
    // hardware is initialised and starts at its own address.
    machine_->Components.Boot = this;
    return true;
}

bool HeadlessMachine::AddStateLoad(std::string& error) {
    if (!config_.LoadState) return true;
    if (!images_.empty()) {
        error = "--load and --load-state both say what the machine starts with";
        return false;
    }
    // The state's own drives, where the command line names none: a drive it
    // names is used when it holds the same image (the load checks that).
    std::vector<uint8_t> image;
    std::array<std::string, 4> paths;
    if (!ReadStateFile(*config_.LoadState, image, error) || !SavedDrivePaths(image, paths, error)) {
        error = "Cannot load the state " + *config_.LoadState + ": " + error;
        return false;
    }
    for (size_t drive = 0; drive < paths.size(); ++drive) {
        if (!config_.Drives[drive])
            WriteSetting(pc_->Settings(), DRIVE_SETTINGS[drive].setting, paths[drive]);
    }
    // The state takes the place of the boot, between the hardware
    // initialisation and the first guest instruction.
    machine_->Components.Boot = this;
    return true;
}

// In place of the boot: the state, or the loaded program, in memory once the
// hardware is initialised and started at its own address.
bool HeadlessMachine::BootFromDrive(Machine& machine, uint8_t) {
    if (config_.LoadState) {
        ApplyStagedState(machine);
        return true;
    }
    for (const LoadedImage& image : images_)
        std::memcpy(machine.Memory.Base() + Linear(image.Segment, image.Offset), image.Bytes.data(),
                    image.Bytes.size());
    machine.Memory.RefreshWrapMirror();
    SetSegment(machine.Cpu, SEG_CS, images_.front().Segment);
    machine.Cpu.IP = images_.front().Offset;
    return true;
}

bool HeadlessMachine::KeyQueued() {
    // A key typed at the boot failure stays queued until it has asked for the restart.
    MachineLockGuard lock(machine_->Lock);
    return !pc_->Devices().keyboard.queue.Empty();
}

bool HeadlessMachine::WriteScreenOutputs(RunResult& result) {
    // The thread has normally stopped; one that would not stop still draws.
    MachineLockGuard lock(machine_->Lock);
    if (config_.PortMap) result.PortMap = PortMapText(machine_->Ports.PortMap());
    Video& video = pc_->VideoState();
    if (!video.Window) return true;
    if (config_.ScreenText || config_.Report) result.ScreenText = ScreenTextLines(video);
    // Whoever owns the screen brings it onto the surface: the adapter renders
    // video memory, the host graphics mode has drawn already.
    if ((config_.Screenshot || config_.Report) && video.Adapter.AdapterOwnsScreen)
        DisplayTick(video, true);
    if (config_.Report) result.ScreenHash = ScreenPictureHash(pc_->GetDisplay().Surface);
    if (config_.Screenshot) {
        std::string error;
        if (!WriteSurfacePng(pc_->GetDisplay().Surface, *config_.Screenshot, &error)) {
            if (result.Error.empty()) result.Error = error;
            return false;
        }
    }
    return true;
}

bool HeadlessMachine::AddAudio(std::string& error) {
    if (!config_.AudioFile) return true;
    recorder_ = std::make_unique<WavRecorder>();
    if (!recorder_->Open(*config_.AudioFile, error)) return false;
    machine_->Speaker.Ring().Attach();
    return true;
}

bool HeadlessMachine::DrainAudio(RunResult& result) {
    if (!recorder_) return true;
    std::string error;
    if (recorder_->Drain(machine_->Speaker.Ring(), error)) return true;
    if (result.Error.empty()) result.Error = error;
    machine_->Speaker.Ring().Detach();
    recorder_.reset();
    return false;
}

uint8_t HeadlessMachine::PortRead(uint16_t) {
    return 0xFF;
}

void HeadlessMachine::PortWrite(uint16_t, uint8_t value) {
    exitValue_.store(value);
    exitWritten_.store(true);
    machine_->StopRunLoop();
    ui_.Wake();
}

bool HeadlessMachine::InitDevice(Machine& machine) {
    return machine.Ports.Register(*this, "exit port", *config_.ExitPort);
}

void HeadlessMachine::AddExitPort() {
    machine_->Components.Devices.push_back(this);
}

void HeadlessMachine::AddComDevices() {
    if (config_.RecordFile) {
        TakeSerialSteps(); // the devices open in OpenHostPorts
        return;
    }
    // --comN DEVICE is host COM port N with that device, for this run. One
    // that cannot be opened leaves the port unconnected, and the start names
    // it with the host's reason, as it does for the settings.
    for (size_t port = 0; port < config_.ComDevices.size(); ++port) {
        if (!config_.ComDevices[port]) continue;
        WriteSetting(pc_->Settings(), settings::HOST_COM_DEVICE[port], *config_.ComDevices[port]);
        WriteSetting(pc_->Settings(), settings::COM_PORT[port], int32_t(port + 1));
    }
}

void HeadlessMachine::TakeSerialSteps() {
    SerialComponent* self = this;
    std::vector<SerialComponent*>& serial = machine_->Components.Serial;
    if (std::find(serial.begin(), serial.end(), self) == serial.end()) serial.push_back(self);
}

void HeadlessMachine::AddReplayedComDevices() {
    serialReplay_ = std::make_unique<SerialReplay>(*config_.Replay,
                                                   [this] { return machine_->InstructionsSeen(); });
    TakeSerialSteps();
}

void HeadlessMachine::AddCom1Stdout() {
    TakeSerialSteps();
}

void HeadlessMachine::OpenRecordedComDevices(Machine& machine) {
    // A recorded run must not go on without the device it records: one that
    // cannot be opened ends the run at its start.
    for (size_t port = 0; port < config_.ComDevices.size(); ++port) {
        if (!config_.ComDevices[port]) continue;
        std::string why;
        std::unique_ptr<HostSerialDevice> device =
            OpenTerminalDevice(*config_.ComDevices[port], &why);
        if (!device) {
            if (refusedDrive_.empty())
                refusedDrive_ = "--com" + std::to_string(port + 1) + " cannot open " +
                                *config_.ComDevices[port] + ": " + why;
            continue;
        }
        pc_->Serial().ConnectHostDevice(
            int(port),
            std::make_unique<RecordingSerialDevice>(
                std::move(device), int(port), [&machine] { return machine.InstructionsSeen(); },
                [this](const std::string& line) { record_ << line << '\n'; }));
    }
}

bool HeadlessMachine::OpenHostPorts(Machine& machine) {
    if (config_.Com1Stdout)
        pc_->Serial().ConnectHostDevice(0, std::make_unique<StdoutSerialDevice>());
    if (config_.RecordFile) OpenRecordedComDevices(machine);
    for (int port = 0; serialReplay_ && port < SERIAL_PORT_COUNT; ++port) {
        if (config_.Replay->SerialPorts & (1u << port))
            pc_->Serial().ConnectHostDevice(
                port, std::make_unique<ReplaySerialDevice>(*serialReplay_, port));
    }
    return true;
}

std::optional<RunOutcome> HeadlessMachine::GuestTick(Machine& machine) {
    const uint64_t elapsedUs = machine.NowUs() - guestStartUs_;
    if (config_.Replay) {
        if (const std::optional<RunOutcome> outcome = FeedReplay(machine)) return outcome;
    }
    if (typist_ && !typist_->Done()) {
        typist_->Advance(std::chrono::microseconds(elapsedUs));
        if (!typist_->Error().empty()) {
            guestError_ = typist_->Error();
            return RunOutcome::Failed;
        }
    }
    const bool typed = !typist_ || typist_->Done();
    if (config_.ExitAfterType && typed) return RunOutcome::Typed;
    if (config_.UntilText && typed && pc_->ScreenContainsText(*config_.UntilText))
        return RunOutcome::TextShown;
    if (config_.Seconds > 0 && double(elapsedUs) >= config_.Seconds * 1e6)
        return RunOutcome::Exhausted;
    return std::nullopt;
}

RunResult HeadlessMachine::Run() {
    using SteadyClock = std::chrono::steady_clock;
    RunResult result;
    Machine& machine = *machine_;
    if (!StartMachine(machine)) {
        result.Error = "the machine did not start";
        return result;
    }
    if (!refusedDrive_.empty()) {
        result.Error = refusedDrive_;
        TeardownMachine(machine);
        return result;
    }
    if (config_.LoadState && !StageMachineState(machine, *config_.LoadState, result.Error)) {
        TeardownMachine(machine);
        return result;
    }
    SteadyClock::time_point start = SteadyClock::now();
    guestStartUs_ = machine.Time.NowUs();
    if (!StartEmulationThread(machine)) {
        result.Error = "the emulation thread did not start";
        return result;
    }
    auto deadline = config_.Seconds > 0 && !deterministic_
                        ? start + std::chrono::duration_cast<SteadyClock::duration>(
                                      std::chrono::duration<double>(config_.Seconds))
                        : SteadyClock::time_point::max();
    const double cpuAtStart = ProcessCpuSeconds();
    std::optional<RunOutcome> outcome;
    while (!outcome) {
        const bool typing = !deterministic_ && typist_ && !typist_->Done();
        std::optional<PostedRequest> request =
            ui_.WaitForRequest(typing ? TYPING_POLL_INTERVAL : POLL_INTERVAL);
        if (typing)
            typist_->Advance(
                std::chrono::duration_cast<KeyTypist::TimePoint>(SteadyClock::now() - start));
        if (const int guest = guestOutcome_.load(); guest >= 0) {
            outcome = RunOutcome(guest);
            result.Error = guestError_;
            break;
        }
        if (!DrainAudio(result)) {
            outcome = RunOutcome::Failed;
            break;
        }
        if (typist_ && !typist_->Error().empty()) {
            result.Error = typist_->Error();
            outcome = RunOutcome::Failed;
            break;
        }
        // A thread that stopped after the wait posted why before it ended:
        // take that request before calling the end unexpected.
        if (!request && !MachineThreadActive(machine) && !machine.Run.Running.load())
            request = ui_.WaitForRequest(std::chrono::milliseconds(0));
        if (request == PostedRequest::Shutdown || request == PostedRequest::Close) {
            outcome = RunOutcome::Shutdown;
            break;
        }
        if (request == PostedRequest::Restart) {
            ++result.Restarts;
            bootFailed_.store(false);
            if (!RestartMachine(machine) || !refusedDrive_.empty()) {
                result.Error =
                    refusedDrive_.empty() ? "the machine did not restart" : refusedDrive_;
                outcome = RunOutcome::Failed;
                break;
            }
        }
        // Looked at after every request too: a guest that restarts the
        // machine over and over must not starve the limits.
        if (config_.ExitAfterType && !deterministic_ && typist_->Done()) {
            outcome = RunOutcome::Typed;
        } else if (config_.UntilText && !deterministic_ && (!typist_ || typist_->Done()) &&
                   pc_->ScreenContainsText(*config_.UntilText)) {
            outcome = RunOutcome::TextShown;
        } else if (bootFailed_.load() && (!typist_ || typist_->Done()) && !KeyQueued() &&
                   !ui_.HasRequest()) {
            result.Error = "no drive holds a system to boot (the machine waits for a key to "
                           "restart)";
            outcome = RunOutcome::Failed;
        } else if (exitWritten_.load()) {
            outcome = RunOutcome::ExitPort;
        } else if (machine.Run.LimitReached.load() || SteadyClock::now() >= deadline) {
            outcome = RunOutcome::Exhausted;
        } else if (StopSignal && StopSignal->load() != 0) {
            outcome = RunOutcome::Interrupted;
        } else if (!MachineThreadActive(machine) && !machine.Run.Running.load() &&
                   !ui_.HasRequest()) {
            // The thread ended with nobody asking: its initialisation failed.
            // (A guest's restart or shutdown ends it too, its request posted first.)
            result.Error = "the emulation thread ended unexpectedly";
            outcome = RunOutcome::Failed;
        }
    }
    bool stopped = StopMachine(machine);
    if (recorder_) {
        // The recording ends where the machine stopped, silence included.
        machine.Speaker.Finish();
        if (!DrainAudio(result) && *outcome != RunOutcome::Failed) outcome = RunOutcome::Failed;
    }
    if (recorder_) {
        result.AudioSamples = recorder_->Samples();
        result.AudioOverflows = machine.Speaker.Ring().Overflows();
        result.AudioDryRuns = machine.Speaker.Ring().DryRuns();
    }
    result.HostSeconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    result.GuestSeconds = double(machine.Time.NowUs() - guestStartUs_) / 1e6;
    result.Instructions = machine.Run.InstructionsRetired;
    if (const CodeTranslator* tier = machine.Run.Translator.get()) {
        result.Translations = tier->Translations();
        result.CheckEpochs = tier->CheckEpochs();
        result.Comparisons = tier->Comparisons();
        result.StoresIntoCode = tier->StoresIntoCode();
    }
    result.Cycles = machine.Run.Cycles;
    result.HostCpuSeconds = ProcessCpuSeconds() - cpuAtStart;
    result.IdleSeconds = double(machine.Run.IdleMicroseconds) / 1e6;
    result.PacedSeconds = double(machine.Run.PacedMicroseconds) / 1e6;
    bool outputsWritten = WriteScreenOutputs(result);
    if (config_.SaveState && stopped) {
        std::string error;
        if (!SaveMachineState(machine, *config_.SaveState, error)) {
            if (result.Error.empty()) result.Error = error;
            outputsWritten = false;
        }
    }
    TeardownMachine(machine);
    std::fflush(stdout);
    result.Outcome = *outcome;
    switch (*outcome) {
    case RunOutcome::Shutdown:
    case RunOutcome::TextShown:
    case RunOutcome::Typed:
    case RunOutcome::Replayed:
        result.ExitStatus = 0;
        break;
    case RunOutcome::ExitPort:
        result.ExitStatus = exitValue_.load();
        break;
    case RunOutcome::Exhausted:
        result.ExitStatus = 2;
        break;
    case RunOutcome::Interrupted:
        result.ExitStatus = 128 + StopSignal->load();
        break;
    case RunOutcome::Failed:
        result.ExitStatus = 125;
        break;
    }
    // A run whose picture is missing did not do what it was asked.
    if (!outputsWritten) result.ExitStatus = 125;
    EndInputRecord(result);
    if (!stopped && result.Error.empty()) result.Error = "the emulation thread did not stop";
    return result;
}

} // namespace vemlo
