// What the run loop keeps between instructions and what other threads leave
// for it. Fields written from other threads are atomics; the rest belongs to
// the emulation thread or is changed under the MachineLock.
#pragma once

#include "cpu/CycleTables.h"
#include "cpu/translate/CodeTranslator.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace vemlo {

// The video subsystem's DisplayTick: called with 0 at each refresh, and with
// 1 when it is installed in place of another callback.
struct RefreshCallback {
    void (*Run)(void* context, int argument) = nullptr;
    void* Context = nullptr;

    explicit operator bool() const { return Run != nullptr; }
    friend bool operator==(const RefreshCallback&, const RefreshCallback&) = default;
};

inline constexpr uint32_t INITIAL_BATCH_SIZE = 10000;
inline constexpr uint32_t BATCH_SIZE_STEP = 250;
inline constexpr uint32_t DEFAULT_BATCH_TIME_TARGET_MS = 55;
inline constexpr uint32_t DEFAULT_REFRESH_INTERVAL_MS = 100;
// After input, the display tick follows the guest's first screen change by
// this much, so that a burst of writes (an echo and a scroll) is drawn once.
inline constexpr uint32_t ECHO_GATHER_MS = 5;

struct RunState {
    std::atomic<uint16_t> PendingWork{0};
    std::atomic<bool> Running{false};
    // Latched by StopRunLoop, so that a stop that comes before the loop has
    // started still ends it; cleared when a new emulation thread starts.
    std::atomic<bool> StopRequested{false};

    // A batch is BatchSize units of the work the speed limit counts (see
    // RunLoop's PacedWork): the instructions and what the work adds to them,
    // which stood at BatchExtraWork at the batch's start.
    uint32_t BatchSize = INITIAL_BATCH_SIZE;
    uint64_t BatchExtraWork = 0;
    // "HardwareRefreshTicks"; the settings page may change it while running.
    std::atomic<uint32_t> BatchTimeTarget{DEFAULT_BATCH_TIME_TARGET_MS};
    // The video subsystem's "RefreshTicks".
    std::atomic<uint32_t> RefreshInterval{DEFAULT_REFRESH_INTERVAL_MS};
    std::atomic<uint32_t> LastTickTime{0};
    bool RefreshTimeSet = false;
    uint32_t LastRefreshTime = 0;

    // Under the MachineLock.
    uint16_t DeferredIrqs = 0;
    uint32_t DeferredIrqCountdown = 0;
    uint32_t SerialPollCountdown = 0;
    RefreshCallback Refresh;

    std::atomic<uint32_t> SleepRequestMs{0};

    // "SpeedLimit": thousands of instructions per second, 0 for none; the
    // loop takes a new value at its next batch end.
    std::atomic<uint32_t> SpeedLimitKips{0};
    // "SpeedPreset": the processor whose clocks pace the guest in place of
    // SpeedLimitKips (none: SpeedLimitKips applies); taken at a batch end.
    std::atomic<const CpuTiming*> SpeedTiming{nullptr};
    // While SpeedTiming is set, the guest runs instruction by instruction in
    // the interpreter and this counts its clocks (emulation thread).
    uint64_t Cycles = 0;
    const CpuTiming* ActiveTiming = nullptr; // SpeedTiming as the loop took it

    // Input delivered to the guest and not yet shown: the first screen change
    // after it brings the next display tick forward to EchoDueMs (emulation
    // thread).
    bool EchoWatch = false;
    bool EchoDue = false;
    uint32_t EchoDueMs = 0;

    // A halted guest waits here for its next batch end instead of spinning;
    // requests from other threads wake it.
    std::atomic<bool> Idling{false};
    std::atomic<uint32_t> WakeCount{0}; // advanced by every request
    std::mutex IdleMutex;
    std::condition_variable IdleWake;

    // A call another thread waits for (Machine::CallBetweenInstructions),
    // and whether the loop is parked in a suspension. CallMutex comes before
    // the MachineLock wherever both are taken.
    std::mutex CallMutex;
    std::condition_variable CallDone;
    const std::function<void()>* PendingCall = nullptr; // under CallMutex
    std::atomic<bool> Parked{false};
    // The translation tier ("TranslateCode"); absent: the interpreter alone.
    std::unique_ptr<CodeTranslator> Translator;

    // Totals for the runner's statistics (emulation thread): host time spent
    // waiting for an idle guest, and held back by the speed limit.
    uint64_t InstructionsRetired = 0;
    // InstructionsRetired as of the last batch end, for other threads (the
    // window's speed figure).
    std::atomic<uint64_t> InstructionsAtBatchEnd{0};
    uint64_t IdleMicroseconds = 0;
    uint64_t PacedMicroseconds = 0;
    // When not 0, the loop stops once this many instructions have run (to
    // within one 16-instruction check) and sets LimitReached.
    uint64_t InstructionLimit = 0;
    std::atomic<bool> LimitReached{false};
    // The instructions executed at the run loop's last check: where a
    // deterministic run's devices read the guest's time (see
    // Machine::InstructionsSeen).
    uint64_t ExecutedAtCheck = 0;
};

} // namespace vemlo
