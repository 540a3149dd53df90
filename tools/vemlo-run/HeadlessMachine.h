// The whole machine without windows, assembled from a RunnerConfig: settings,
// the BIOS, the runner's own test devices and the start program. Each option
// that acts on the machine contributes one assembly step, applied in order.
#pragma once

#include "host/MemorySettingsBackend.h"
#include "machine/ComponentHooks.h"
#include "machine/IoPortBus.h"
#include "pc/AssembledMachine.h"
#include "vemlo-run/HeadlessUi.h"
#include "vemlo-run/KeyTypist.h"
#include "vemlo-run/RunResult.h"
#include "vemlo-run/RunnerOptions.h"
#include "vemlo-run/SerialRecord.h"
#include "vemlo-run/WavRecorder.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vemlo {

// Itself the device of the --exit-port, and the component of the machine's
// steps that a run adds: the screen checks at each display tick, the boot
// failure, the drives named on the command line, COM1 to standard output, the
// loaded program or state in place of the boot.
class HeadlessMachine final : PortDevice,
                              MachineDevice,
                              MachineWatcher,
                              DiskComponent,
                              SerialComponent,
                              BootComponent {
  public:
    explicit HeadlessMachine(const RunnerConfig& config);
    ~HeadlessMachine();

    // Reads the settings and prepares the steps; false with error set.
    bool Assemble(std::string& error);
    RunResult Run();

    Machine& GetMachine() { return pc_->GetMachine(); }

    // When set: a signal number stored there (by a signal handler) ends the
    // run like a limit, outputs written, with status 128 + the number.
    const std::atomic<int>* StopSignal = nullptr;

  private:
    using AssemblyStep = std::function<bool(HeadlessMachine&, std::string& error)>;

    bool AddSettings(std::string& error);
    bool AddLoads(std::string& error);
    bool AddStateLoad(std::string& error);
    void AddDrives();
    bool AddTyping(std::string& error);
    // --record and --replay; after the typing.
    bool AddInputRecord(std::string& error);
    // A replay's inputs due at this display tick, fed; what ends the run, if anything.
    std::optional<RunOutcome> FeedReplay(Machine& machine);
    // The end line of --record, and a replay's end checked against the recording's.
    void EndInputRecord(RunResult& result);
    void AddExitPort();
    void AddComDevices();
    // --replay: the recording's answers on the ports it had devices on.
    void AddReplayedComDevices();
    void AddCom1Stdout();
    // The run takes part in the machine's serial steps (once).
    void TakeSerialSteps();
    // --record with --comN: each device opened, its answers recorded.
    void OpenRecordedComDevices(Machine& machine);
    bool AddAudio(std::string& error);
    // Takes the speaker's samples into the recording; false once it fails.
    bool DrainAudio(RunResult& result);
    // A key waits in the keyboard queue for the guest to take it.
    bool KeyQueued();
    // --screen-text and --screenshot, once the emulation thread has stopped.
    // False when the screenshot asked for could not be written.
    bool WriteScreenOutputs(RunResult& result);
    // A deterministic run's typing and limits, at a display tick on the
    // emulation thread: what ends the run there, if anything.
    std::optional<RunOutcome> GuestTick(Machine& machine);
    // The exit port: reads FFh, a write ends the run with the byte.
    bool InitDevice(Machine& machine) override;
    uint8_t PortRead(uint16_t port) override;
    void PortWrite(uint16_t port, uint8_t value) override;
    void DisplayRefreshed(Machine& machine) override;
    void BootFailed(Machine& machine) override;
    bool ConfigureDisks(Machine& machine) override;
    bool OpenHostPorts(Machine& machine) override;
    bool BootFromDrive(Machine& machine, uint8_t drive) override;

    const RunnerConfig& config_;
    MemorySettingsBackend* backend_ = nullptr;
    HeadlessUi ui_;
    std::unique_ptr<AssembledMachine> pc_;
    Machine* machine_ = nullptr;
    std::unique_ptr<KeyTypist> typist_;
    std::ofstream record_;
    // A replay sends its inputs through a typist with nothing of its own to type.
    std::unique_ptr<KeyTypist> replayer_;
    size_t replayNext_ = 0;
    // A replay's answers for the serial ports the recording had devices on.
    std::unique_ptr<SerialReplay> serialReplay_;
    std::unique_ptr<WavRecorder> recorder_;

    struct LoadedImage {
        std::vector<uint8_t> Bytes;
        uint16_t Segment, Offset;
    };
    std::vector<LoadedImage> images_;

    std::atomic<bool> exitWritten_{false};
    std::atomic<bool> bootFailed_{false}; // since the last start, set by the emulation thread
    // The first drive image (or --record's serial device) the start could not open.
    std::string refusedDrive_;
    std::atomic<int> exitValue_{0};
    bool deterministic_ = false;
    uint64_t guestStartUs_ = 0;
    // A deterministic run ended at a display tick: why (a RunOutcome), or -1.
    std::atomic<int> guestOutcome_{-1};
    std::string guestError_; // ... with the typist's error, written before the outcome
};

} // namespace vemlo
