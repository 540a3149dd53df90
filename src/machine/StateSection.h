// How a component puts its part of the machine into a state file and takes
// it back. Each component adds one section under its own four-character tag
// (machine/StateSections: the table the state file is written from).
//
// Loading is two steps, so that a bad file changes nothing: every section
// first stages what it reads (checked, held aside, host files opened), and
// only once the whole file has been read and checked is each staged section
// applied, in table order, between two guest instructions.
//
// A component whose saved state is one plain record needs only that record,
// its Transfer function (machine/StateStream.h) and an AddRecord call:
//
//   machine.States.AddRecord<SpeakerRecord>("SPKR",
//       [&] { return speaker.Record(); },
//       [&](const SpeakerRecord& r) { speaker.Restore(r); });
#pragma once

#include "machine/StateStream.h"

#include <functional>
#include <optional>

namespace vemlo {

class StateSection {
  public:
    virtual ~StateSection() = default;
    // Between two guest instructions (or with no emulation thread).
    virtual void Save(StateWriter& out) = 0;
    // Reads and checks a body into the section's staged copy; nothing of the
    // running machine changes. False with the reason in in.Error() (Fail it).
    virtual bool Stage(StateReader& in) = 0;
    // Puts the staged copy into the machine; cannot fail. Between two guest
    // instructions, after every section has staged.
    virtual void Apply() = 0;
    // Drops a staged copy that will not be applied.
    virtual void Discard() = 0;
};

// A section that is one record with a Transfer(Io&, Record&) found by name.
template <class Record> class RecordSection final : public StateSection {
  public:
    RecordSection(std::function<Record()> capture, std::function<void(const Record&)> restore)
        : capture_(std::move(capture)), restore_(std::move(restore)) {}

    void Save(StateWriter& out) override {
        Record record = capture_();
        Transfer(out, record);
    }
    bool Stage(StateReader& in) override {
        staged_.emplace();
        Transfer(in, *staged_);
        return in.Ok();
    }
    void Apply() override {
        restore_(*staged_);
        staged_.reset();
    }
    void Discard() override { staged_.reset(); }

  private:
    std::function<Record()> capture_;
    std::function<void(const Record&)> restore_;
    std::optional<Record> staged_;
};

} // namespace vemlo
