// Find first and find next on a shared drive: up to 32 host searches at a
// time, each found by the slot number that the DOS search block carries.
#include "hostshare/Redirector.h"

#include "host/HostDirectories.h"
#include "host/ShortNames.h"
#include "hostshare/DosNames.h"

namespace vemlo {

namespace {

// Tested two ways in FindFirst: as one bit, when the label is wanted among other things, and as
// the whole attribute byte, when nothing else is.
constexpr uint8_t VOLUME_LABEL = 0x08;
// Has to fit in an FcbName, because FindFirst copies it in without a bound.
constexpr std::string_view LABEL = "WINDOWS_CE";

bool IsWholeTemplate(const FcbName& name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return c == '?'; });
}

void WriteName(GuestView& guest, uint32_t at, const FcbName& name) {
    guest.Write(at, {reinterpret_cast<const uint8_t*>(name.data()), name.size()});
}

} // namespace

// Assigning a fresh slot releases the search it held; an empty search member is what marks the
// slot as free.
void Redirector::CloseSearch(int slot) {
    searches_[slot] = SearchSlot{};
}

int Redirector::ChooseSearchSlot() {
    // Searches of every drive and process run side by side; DOS never says
    // when a program stops searching, so a full table gives up the search
    // left alone longest.
    int oldest = 0;
    // The first free slot wins. With none free, the smallest lastUse loses its search: values 7,
    // 3, 9 give up slot 1.
    for (int slot = 0; slot < SEARCH_SLOT_COUNT; ++slot) {
        if (!searches_[slot].search) return slot;
        if (searches_[slot].lastUse < searches_[oldest].lastUse) oldest = slot;
    }
    CloseSearch(oldest);
    return oldest;
}

uint16_t Redirector::CurrentProcess(const GuestView& guest) const {
    return guest.Word(SdaField(sda::CURRENT_PSP));
}

// Callers with no slot to close pass -1, which the range check skips; the guest gets the same
// answer either way.
RedirectorOutcome Redirector::EndSearch(RedirectorCall& call, int slot) {
    if (slot >= 0 && slot < SEARCH_SLOT_COUNT) CloseSearch(slot);
    return Fail(call, dos_error::NO_MORE_FILES);
}

RedirectorOutcome Redirector::FindFirst(RedirectorCall& call) {
    GuestView& guest = call.guest;
    uint8_t attribute = guest.Byte(SdaField(layout_->SearchAttribute));
    auto below = NameBelowRoot(call, call.fileName1);
    if (!below || currentNativeRoot_.empty()) return Fail(call, dos_error::PATH_NOT_FOUND);
    std::string_view directoryName = DirectoryPart(*below);
    std::string_view pattern = LastComponent(*below);
    // "DIR\NUL" is how DOS asks whether DIR exists: search for DIR itself.
    if (EqualsIgnoringCase(pattern, "NUL")) {
        // Without this bit TakeEntry would pass over the very directory being asked about.
        attribute |= dos_attribute::DIRECTORY;
        // The pattern is taken before directoryName is shortened: "\GAMES\NUL" becomes a search
        // for GAMES in the root.
        pattern = LastComponent(directoryName);
        directoryName = DirectoryPart(directoryName);
        if (pattern.empty()) pattern = "."; // the root: its own "." entry
    }
    const bool inRoot = directoryName.empty();
    auto directory = ResolveOnDrive(directoryName, PathUse::EXISTING);
    if (!directory || !IsHostDirectory(directory.value)) {
        return Fail(call, dos_error::PATH_NOT_FOUND);
    }

    const int slot = ChooseSearchSlot();
    const FcbName templateName = ToFcbName(pattern);
    // The high bit marks a redirected drive in DOS's search block, so a current_ of 3 is stored as
    // 0x83.
    const uint8_t driveByte = uint8_t(current_ + 0x80);
    const uint32_t block = call.searchData;
    guest.SetByte(block + sdb::DRIVE, driveByte);
    WriteName(guest, block + sdb::TEMPLATE, templateName);
    guest.SetByte(block + sdb::ATTRIBUTE, attribute);
    guest.SetWord(block + sdb::SLOT, uint16_t(slot));

    SearchOptions options;
    // A DOS root has no "." or ".." entries, so they are requested only below it, or when "\NUL"
    // was turned into a search for ".".
    options.withDotEntries = !inRoot || pattern == ".";
    options.confineTo = currentNativeRoot_;
    options.aliases = &aliases_;
    auto search = DirectorySearch::Start(directory.value, pattern, options);
    // A folder the host does not let us read is no empty folder.
    if (search.error == FileError::ACCESS_DENIED) return Fail(call, dos_error::ACCESS_DENIED);
    // The chosen slot holds no search yet, so there is nothing to close.
    if (!search) return EndSearch(call, -1);
    SearchSlot& entry = searches_[slot];
    entry.search = std::move(search.value);
    entry.templateName = templateName;
    entry.driveByte = driveByte;
    entry.owner = CurrentProcess(guest);
    entry.lastUse = ++searchClock_;

    // The label is answered ahead of any host entry. With attribute 0x18 the search stays open and
    // find next goes on to the files and directories; with 0x08 alone it is closed at once.
    if ((attribute & VOLUME_LABEL) && IsWholeTemplate(templateName)) {
        FcbName label;
        label.fill('\0');
        std::copy(LABEL.begin(), LABEL.end(), label.begin());
        WriteName(guest, block + sdb::FOUND_NAME, label);
        guest.SetByte(block + sdb::FOUND_ATTRIBUTE, VOLUME_LABEL);
        if (attribute == VOLUME_LABEL) CloseSearch(slot);
        return RedirectorOutcome::Done;
    }
    if (attribute == VOLUME_LABEL) return EndSearch(call, slot);
    return TakeEntry(call, slot, attribute);
}

RedirectorOutcome Redirector::FindNext(RedirectorCall& call) {
    GuestView& guest = call.guest;
    const uint32_t block = call.searchData;
    const uint16_t slot = guest.Word(block + sdb::SLOT);
    if (slot >= SEARCH_SLOT_COUNT) return EndSearch(call, -1);
    const SearchSlot& entry = searches_[slot];
    FcbName templateName;
    guest.Read(block + sdb::TEMPLATE,
               {reinterpret_cast<uint8_t*>(templateName.data()), templateName.size()});
    // The block lives in guest memory and its slot may have been reused since, so template and
    // drive must both match what FindFirst recorded.
    if (!entry.search || entry.templateName != templateName ||
        entry.driveByte != guest.Byte(block + sdb::DRIVE)) {
        return EndSearch(call, slot);
    }
    return TakeEntry(call, slot, guest.Byte(block + sdb::ATTRIBUTE));
}

// Both callers make sure the slot holds a search, which is dereferenced here unchecked. The search
// keeps its own position, so each call goes on after the last entry taken.
RedirectorOutcome Redirector::TakeEntry(RedirectorCall& call, int slot, uint8_t attribute) {
    GuestView& guest = call.guest;
    searches_[slot].lastUse = ++searchClock_;
    DirectorySearch& search = *searches_[slot].search;
    while (std::optional<DirectoryEntry> entry = search.Next()) {
        if ((entry->attributes & dos_attribute::DIRECTORY) &&
            !(attribute & dos_attribute::DIRECTORY)) {
            continue;
        }
        // Only the found fields are written; template, attribute and slot number stay as FindFirst
        // left them, since the next call reads them back.
        const uint32_t block = call.searchData;
        WriteName(guest, block + sdb::FOUND_NAME, ToFcbName(entry->shortName));
        guest.SetByte(block + sdb::FOUND_ATTRIBUTE, entry->attributes);
        const DosDateTime stamp = ToDosDateTime(entry->lastWrite);
        guest.SetWord(block + sdb::FOUND_TIME, stamp.time);
        guest.SetWord(block + sdb::FOUND_DATE, stamp.date);
        guest.SetDword(block + sdb::FOUND_SIZE, uint32_t(entry->size));
        return RedirectorOutcome::Done;
    }
    // Running out of entries frees the slot straight away, so a finished search does not push out
    // a live one.
    return EndSearch(call, slot);
}

} // namespace vemlo
