// The state sections of the machine core: CPU, guest memory, timer, speaker,
// interrupt controller, expanded memory and the run loop's pending work.
#include "machine/Machine.h"

#include <cstring>

namespace vemlo {

namespace {

struct CpuRecord {
    std::array<uint16_t, 8> words{};
    uint16_t ip = 0;
    std::array<uint16_t, 4> segments{};
    uint16_t flags = 0; // as PUSHF stores them, so no lazy record is kept
    bool halted = false;
};

template <class Io> void Transfer(Io& io, CpuRecord& r) {
    io.Values(r.words);
    io.Value(r.ip);
    io.Values(r.segments);
    io.Value(r.flags);
    io.Value(r.halted);
}

CpuRecord SaveCpu(CpuState& cpu) {
    CpuRecord record;
    std::copy(std::begin(cpu.Words), std::end(cpu.Words), record.words.begin());
    record.ip = cpu.IP;
    std::copy(std::begin(cpu.SegmentRegisters), std::end(cpu.SegmentRegisters),
              record.segments.begin());
    record.flags = BuildFlagsWord(cpu);
    record.halted = cpu.Halted != 0;
    return record;
}

void RestoreCpu(CpuState& cpu, const CpuRecord& record) {
    std::copy(record.words.begin(), record.words.end(), std::begin(cpu.Words));
    cpu.IP = record.ip;
    for (int segment : {SEG_ES, SEG_CS, SEG_SS, SEG_DS})
        SetSegment(cpu, SegmentIndex(segment), record.segments[size_t(segment)]);
    cpu.LazyKind = 0;
    LoadFlagsWord(cpu, record.flags);
    cpu.Halted = record.halted ? 1 : 0;
    EndQuietRun(cpu);
}

// The first megabyte; the wrap area above it is its mirror.
struct MemoryRecord {
    uint32_t baseMemoryKb = 0;
    uint32_t umbMemoryKb = 0;
    std::vector<uint8_t> bytes;
};

template <class Io> void Transfer(Io& io, MemoryRecord& r) {
    io.Within(r.baseMemoryKb, uint32_t(64), uint32_t(736));
    io.Within(r.umbMemoryKb, uint32_t(0), uint32_t(192));
    if constexpr (Io::READING) r.bytes.resize(ONE_MB);
    io.Packed(r.bytes);
}

void RestoreMemory(Machine& machine, const MemoryRecord& record) {
    GuestMemory& memory = machine.Memory;
    std::memcpy(memory.Base(), record.bytes.data(), ONE_MB);
    memory.RefreshWrapMirror();
    // The block is there already: this only sets the sizes.
    memory.Reserve(record.baseMemoryKb, record.umbMemoryKb);
    memory.InstallWriteHooks(machine.Cpu);
}

struct SpeakerRecord {
    bool data = false;
};

template <class Io> void Transfer(Io& io, SpeakerRecord& r) {
    io.Value(r.data);
}

// The date and time the guest set for itself, as its distance from the host's
// (two centuries either way is more than any date the BIOS can hold), and the
// guest time that deterministic waits jumped over, which with the instruction
// count is that mode's guest time.
struct GuestClockRecord {
    int64_t calendarOffsetMs = 0;
    uint64_t skippedUs = 0;
};
inline constexpr int64_t MAX_CALENDAR_OFFSET_MS = int64_t(200) * 366 * 24 * 3600 * 1000;

template <class Io> void Transfer(Io& io, GuestClockRecord& r) {
    io.Within(r.calendarOffsetMs, -MAX_CALENDAR_OFFSET_MS, MAX_CALENDAR_OFFSET_MS);
    io.Value(r.skippedUs);
}

// The run loop's count and the work it still owes the guest; requests of the
// user interface (a close, a suspension) are not the state's.
inline constexpr uint16_t SAVED_PENDING_WORK =
    PENDING_REFRESH | PENDING_DEFERRED_IRQ | PENDING_SERIAL_POLL;

struct RunRecord {
    uint64_t instructions = 0;
    uint16_t pendingWork = 0;
    uint16_t deferredIrqs = 0;
    uint32_t deferredIrqCountdown = 0;
    uint32_t serialPollCountdown = 0;
};

template <class Io> void Transfer(Io& io, RunRecord& r) {
    io.Value(r.instructions);
    io.Value(r.pendingWork);
    if constexpr (Io::READING) {
        if (r.pendingWork & ~SAVED_PENDING_WORK) io.Fail("unknown pending work");
    }
    io.Below(r.deferredIrqs, uint16_t(0x100));
    io.Value(r.deferredIrqCountdown);
    io.Value(r.serialPollCountdown);
}

RunRecord SaveRun(Machine& machine) {
    MachineLockGuard guard(machine.Lock);
    const RunState& run = machine.Run;
    return {machine.InstructionsExecuted(), uint16_t(machine.PendingWork() & SAVED_PENDING_WORK),
            run.DeferredIrqs, run.DeferredIrqCountdown, run.SerialPollCountdown};
}

void RestoreRun(Machine& machine, const RunRecord& record) {
    MachineLockGuard guard(machine.Lock);
    RunState& run = machine.Run;
    // The loop adds the instructions of its current batch when the batch ends.
    run.InstructionsRetired = record.instructions - machine.Cpu.InstructionCount;
    machine.ClearPendingWork(SAVED_PENDING_WORK);
    if (record.pendingWork) machine.SetPendingWork(record.pendingWork);
    run.DeferredIrqs = record.deferredIrqs;
    run.DeferredIrqCountdown = record.deferredIrqCountdown;
    run.SerialPollCountdown = record.serialPollCountdown;
    // The guest's code is another now: no translation of the old one is
    // kept, and the idle watch starts afresh.
    if (run.Translator) run.Translator = std::make_unique<CodeTranslator>();
    machine.Idle.Reset();
}

// Expanded memory stages its stores too, so applying cannot run out of memory.
class ExpandedMemorySection final : public StateSection {
  public:
    explicit ExpandedMemorySection(ExpandedMemory& ems) : ems_(ems) {}

    void Save(StateWriter& out) override {
        ExpandedMemory::Record record = ems_.Save();
        Transfer(out, record);
    }
    bool Stage(StateReader& in) override {
        staged_ = std::make_unique<ExpandedMemory::Record>();
        Transfer(in, *staged_);
        if (in.Ok() && !ems_.PrepareRestore(*staged_))
            in.Fail("the host has no memory for the expanded memory");
        return in.Ok();
    }
    void Apply() override {
        ems_.Restore(*staged_);
        staged_.reset();
    }
    void Discard() override {
        ems_.DropPrepared();
        staged_.reset();
    }

  private:
    ExpandedMemory& ems_;
    std::unique_ptr<ExpandedMemory::Record> staged_;
};

} // namespace

void Machine::AddStateSections() {
    Machine& m = *this;
    StateSections& states = m.States;
    states.AddRecord<CpuRecord>(
        "CPU ", [&m] { return SaveCpu(m.Cpu); },
        [&m](const CpuRecord& record) { RestoreCpu(m.Cpu, record); });
    states.AddRecord<MemoryRecord>(
        "MEM ",
        [&m] {
            const uint8_t* base = m.Memory.Base();
            return MemoryRecord{m.Memory.BaseMemoryKb(), m.Memory.UmbMemoryKb(),
                                std::vector<uint8_t>(base, base + ONE_MB)};
        },
        [&m](const MemoryRecord& record) { RestoreMemory(m, record); });
    states.AddRecord<IntervalTimer::Record>(
        "TIMR", [&m] { return m.Timer.Save(); },
        [&m](const IntervalTimer::Record& record) { m.Timer.Restore(record); });
    // The speaker's own input is port 61h bit 1; its wave is the timer's
    // channel 2, which the timer's restore hands it.
    states.AddRecord<SpeakerRecord>(
        "SPKR", [&m] { return SpeakerRecord{m.Speaker.Data()}; },
        [&m](const SpeakerRecord& record) {
            MachineLockGuard guard(m.Lock);
            m.Speaker.SetData(record.data);
        });
    states.AddRecord<GuestClockRecord>(
        "GCLK",
        [&m] {
            const GuestClockState clock = m.Time.State();
            return GuestClockRecord{clock.CalendarOffsetMs, clock.SkippedUs};
        },
        [&m](const GuestClockRecord& record) {
            MachineLockGuard guard(m.Lock);
            m.Time.Restore(record.calendarOffsetMs, record.skippedUs);
        });
    states.AddRecord<InterruptController::Record>(
        "PIC ",
        [&m] {
            MachineLockGuard guard(m.Lock);
            return m.Pic.Save();
        },
        [&m](const InterruptController::Record& record) {
            MachineLockGuard guard(m.Lock);
            m.Pic.Restore(record);
        });
    states.Add("EMS ", std::make_unique<ExpandedMemorySection>(m.Ems));
    states.AddRecord<RunRecord>(
        "RUN ", [&m] { return SaveRun(m); },
        [&m](const RunRecord& record) { RestoreRun(m, record); });
}

} // namespace vemlo
