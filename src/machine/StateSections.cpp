/*
 * Keeps the section table: Add validates a tag and appends its section, so the order of the Add
 * calls becomes the order of the file.
 */
#include "machine/StateSections.h"

#include <algorithm>
#include <stdexcept>

namespace vemlo {

void StateSections::Add(std::string_view tag, std::unique_ptr<StateSection> section) {
    SectionTag key{};
    // A wrong tag is the programmer's mistake, found at the first start.
    if (tag.size() != key.size() ||
        std::any_of(tag.begin(), tag.end(), [](char c) { return c < 0x20 || c > 0x7E; }))
        throw std::logic_error("a state section tag is four printable characters");
    std::copy(tag.begin(), tag.end(), key.begin());
    if (Find(key)) throw std::logic_error("a state section tag appears twice");
    entries_.push_back({key, std::move(section)});
}

// A plain scan in table order; the returned pointer stays owned by the table and survives later
// Adds, which move only the unique_ptr.
StateSection* StateSections::Find(const SectionTag& tag) const {
    for (const StateSectionEntry& entry : entries_) {
        if (entry.Tag == tag) return entry.Section.get();
    }
    return nullptr;
}

} // namespace vemlo
