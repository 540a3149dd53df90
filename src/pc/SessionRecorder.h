// A session of the user's inputs written as an input record (InputRecord.h)
// that the headless runner replays. The machine runs deterministically from
// power-on; an input given from any thread waits for the next display tick,
// where a replay feeds its own, and reaches the guest there (a key only once
// the guest has taken the keys before it, as in a replay), its line written
// with that tick's instruction count. The record ends at the display tick
// after Stop, where a replay ends too, or, when none comes (the machine is
// paused or gone), at the last one before it.
#pragma once

#include "machine/MachineWatcher.h"
#include "pc/InputFeeder.h"
#include "pc/KeyScriptStep.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>

namespace vemlo {

class AssembledMachine;

class SessionRecorder final : public MachineWatcher {
  public:
    // Follows the machine's display ticks for as long as the machine exists.
    explicit SessionRecorder(AssembledMachine& pc);

    // The record file begins, nothing recorded yet. False with error set
    // when it cannot be written.
    bool Open(const std::string& path, std::string& error);
    // After Open, while no emulation thread runs and before the machine
    // starts with its instruction count at 0: recording from now on.
    void Begin();
    bool Recording() const { return recording_.load(); }
    // A key or pointer message for the guest (any thread); while nothing is
    // recorded it is dropped.
    void Give(const KeyScriptStep& step);
    // The record ends (the inputs still waiting never reached the guest);
    // waits at most STOP_WAIT_MS for the display tick. False with error set
    // when the file could not be written whole.
    static constexpr int STOP_WAIT_MS = 1000;
    bool Stop(std::string& error);

    void DisplayRefreshed(Machine& machine) override;

  private:
    // Under mutex_.
    void End();

    InputFeeder feeder_;
    std::mutex mutex_; // all below
    std::condition_variable ended_;
    bool endAsked_ = false;
    std::ofstream file_;
    std::string path_;
    std::deque<KeyScriptStep> waiting_;
    uint64_t lastTick_ = 0; // the instruction count of the last display tick
    std::atomic<bool> recording_ = false;
};

} // namespace vemlo
