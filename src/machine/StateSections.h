// The table of a machine's state sections, in the order they are written and
// applied. The machine adds its own (CPU, memory, interrupt controller, timer,
// run loop, expanded memory); each subsystem built on top adds its own when it
// is installed. A tag is four printable characters and appears once.
#pragma once

#include "machine/StateSection.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vemlo {

using SectionTag = std::array<char, 4>;

struct StateSectionEntry {
    SectionTag Tag;
    std::unique_ptr<StateSection> Section;
};

class StateSections {
  public:
    void Add(std::string_view tag, std::unique_ptr<StateSection> section);
    template <class Record>
    void AddRecord(std::string_view tag, std::function<Record()> capture,
                   std::function<void(const Record&)> restore) {
        Add(tag, std::make_unique<RecordSection<Record>>(std::move(capture), std::move(restore)));
    }

    // Null when no section has the tag.
    StateSection* Find(const SectionTag& tag) const;
    const std::vector<StateSectionEntry>& Entries() const { return entries_; }

    // Asked while staging when a load could harm something outside the
    // machine (a disk image changed since the save): true goes on. The
    // window asks the user; unset, as in the runner, it refuses.
    std::function<bool(const std::string& question)> Confirm;

  private:
    std::vector<StateSectionEntry> entries_;
};

} // namespace vemlo
