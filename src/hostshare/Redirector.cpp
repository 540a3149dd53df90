// Interrupt E8h: which drive a redirector call concerns, the marking of the
// shared drives in the CDS, and the table of operations by subfunction.
#include "hostshare/Redirector.h"

#include <algorithm>
#include <cctype>

namespace vemlo {

namespace {

// RedirectorEntry acts only on this value of AH and leaves the registers and flags of other calls
// as they were.
constexpr uint8_t REDIRECTOR_FUNCTION = 0x11;
// An interrupt pushes IP, CS and FLAGS, two bytes each, so what was pushed before it begins at SP
// + 6.
constexpr uint32_t RETURN_FRAME_SIZE = 6;

} // namespace

// The table has an entry for each value a uint8_t subfunction can take, so RedirectorDispatch
// indexes it without a range check.
const std::array<Redirector::Operation, 256>& Redirector::Operations() {
    struct Row {
        uint8_t first, last;
        Operation serve;
    };
    static const std::array<Operation, 256> table = [] {
        const Row rows[] = {
            {0x00, 0x00, &Redirector::InstallationCheck},
            {0x01, 0x02, &Redirector::RemoveDirectory},
            {0x03, 0x04, &Redirector::MakeDirectory},
            {0x05, 0x05, &Redirector::ChangeDirectory},
            {0x06, 0x06, &Redirector::Close},
            {0x08, 0x08, &Redirector::Read},
            {0x09, 0x09, &Redirector::Write},
            {0x0A, 0x0A, &Redirector::LockRegion},
            {0x0C, 0x0C, &Redirector::DiskSpace},
            {0x0E, 0x0E, &Redirector::SetAttributes},
            {0x0F, 0x0F, &Redirector::GetAttributes},
            {0x11, 0x11, &Redirector::Rename},
            {0x13, 0x13, &Redirector::Delete},
            {0x16, 0x16, &Redirector::OpenExisting},
            {0x17, 0x18, &Redirector::CreateOrTruncate},
            {0x19, 0x19, &Redirector::FindFirst},
            {0x1B, 0x1B, &Redirector::FindFirst},
            {0x1C, 0x1C, &Redirector::FindNext},
            {0x1E, 0x1E, &Redirector::RedirectionList},
            {0x1F, 0x1F, &Redirector::PrinterSetup},
            {0x21, 0x21, &Redirector::SeekFromEnd},
            {0x22, 0x22, &Redirector::ProcessTermination},
            {0x23, 0x23, &Redirector::QualifyPath},
            {0x25, 0x25, &Redirector::PrinterMode},
            {0x2D, 0x2D, &Redirector::ExtendedAttributes},
            {0x2E, 0x2E, &Redirector::ExtendedOpen},
        };
        std::array<Operation, 256> operations{}; // empty: not ours
        for (const Row& row : rows) {
            // The counter is an int because a uint8_t would wrap to 0 after FFh and never end a
            // row reaching that far. The row 01h to 02h fills entries 1 and 2.
            for (int subfunction = row.first; subfunction <= row.last; ++subfunction)
                operations[subfunction] = row.serve;
        }
        return operations;
    }();
    return table;
}

void Redirector::RedirectorEntry(CpuState& cpu) {
    if (cpu.AH() != REDIRECTOR_FUNCTION) return;
    RedirectorCall call(cpu);
    call.subfunction = cpu.AL();
    // The driver calls INT E8h with the kernel's parameter word right above
    // the return frame.
    call.stackParameter = call.guest.Word(Linear(cpu.SS(), uint16_t(cpu.SP + RETURN_FRAME_SIZE)));
    switch (RedirectorDispatch(call)) {
    case RedirectorOutcome::Failed:
        cpu.CF = 1;
        cpu.ZF = 0;
        break;
    case RedirectorOutcome::Done:
        cpu.CF = 0;
        cpu.ZF = 0;
        break;
    case RedirectorOutcome::NotMine:
        // CF is left alone here; ZF alone tells the driver to pass the call on.
        cpu.ZF = 1;
        break;
    }
    // An FCB open ends in guest code that lets the kernel finish the FCB;
    // it returns to this service's own return path.
    if (call.runFcbHook) EnterInterruptFromService(cpu, FCB_OPEN_HOOK_VECTOR);
}

RedirectorOutcome Redirector::RedirectorDispatch(RedirectorCall& call) {
    // This comes before anything is read through listOfLists_, sda_ or layout_.
    if (!active_) return RedirectorOutcome::Failed;
    CpuState& cpu = call.cpu;
    // ES:DI is taken for every call, though not every call passes an SFT there: for 0Ch it is
    // compared with CDS entries, and for 2Dh it is the caller's buffer.
    call.sft = Linear(cpu.ES(), cpu.DI);
    // This is the entry the kernel calls current. SelectCallDrive compares it with the shared
    // drives, and MakeCurrent then replaces it with the chosen drive's entry.
    call.cds = call.guest.FarPointer(SdaField(layout_->CurrentCds));
    // A call about a drive that is not shared here may be another
    // redirector's, installed before the driver.
    if (!SelectCallDrive(call)) return RedirectorOutcome::NotMine;
    call.fileName1 = SdaField(layout_->FileName1);
    call.fileName2 = SdaField(layout_->FileName2);
    call.dta = call.guest.FarPointer(SdaField(layout_->Dta));
    call.searchData = SdaField(layout_->SearchData);
    const Operation serve = Operations()[call.subfunction];
    return serve ? (this->*serve)(call) : RedirectorOutcome::NotMine;
}

// Linear address of a drive's entry: slot 0 (A:) is at the array's start, slot 3 (D:) three entry
// sizes further. The entry size comes from layout_ because it depends on the DOS version.
uint32_t Redirector::CdsEntry(const GuestView& guest, int slot) const {
    return guest.FarPointer(listOfLists_ + list_of_lists::CDS_ARRAY) +
           uint32_t(slot) * layout_->CdsEntrySize;
}

uint8_t Redirector::LastDrive(const GuestView& guest) const {
    return guest.Byte(listOfLists_ + list_of_lists::LAST_DRIVE);
}

void Redirector::MarkNetworkDrive(GuestView& guest, int slot) {
    const uint32_t entry = CdsEntry(guest, slot);
    const uint16_t flags = guest.Word(entry + cds::FLAGS);
    // An entry that still has both bits is left untouched. Marking runs on every call, so without
    // this return the path that ChangeDirectory stored would go back to the root each time.
    if ((flags & (cds::NETWORK | cds::PHYSICAL)) == (cds::NETWORK | cds::PHYSICAL)) return;
    guest.SetWord(entry + cds::FLAGS, flags | cds::SHARED_DRIVE_FLAGS);
    const char root[] = {char('A' + slot), ':', '\\'};
    guest.SetString(entry + cds::CURRENT_PATH, std::string_view(root, 3));
    // Offset 2 is the backslash in a path such as "C:\".
    guest.SetWord(entry + cds::ROOT_OFFSET, 2);
}

// Finds the shared drive a call concerns and makes it current. False means the call is passed on,
// and current_ and its copies then still describe an earlier call's drive.
bool Redirector::SelectCallDrive(RedirectorCall& call) {
    GuestView& guest = call.guest;
    CpuState& cpu = call.cpu;
    // DOS rebuilds CDS entries (LASTDRIVE, SUBST, ...); every call marks
    // the shared ones again.
    const int existing = std::min<int>(slotsInUse_, LastDrive(guest));
    for (int slot = 0; slot < existing; ++slot) {
        if (drives_[slot].Attached()) MarkNetworkDrive(guest, slot);
    }

    // Gives the lowest attached slot that satisfies the test, or -1. A detached slot is never
    // chosen, even when its letter or entry matches.
    auto attachedWhere = [&](auto&& matches) {
        for (int slot = 0; slot < slotsInUse_; ++slot) {
            if (drives_[slot].Attached() && matches(slot)) return slot;
        }
        return -1;
    };
    auto byCurrentCds = [&](int slot) { return CdsEntry(guest, slot) == call.cds; };
    // The returned test outlives this call's parameters, so it copies name and follows; guest
    // lives as long as the whole method. Lower-case letters match too: "d:" finds slot 3.
    auto byLetter = [&guest](uint32_t name, auto follows) {
        return [&guest, name, follows](int slot) {
            const char letter = char(std::toupper(guest.Byte(name)));
            return letter == 'A' + slot && follows(char(guest.Byte(name + 1)));
        };
    };
    auto anything = [](char) { return true; };

    int slot = -1;
    switch (call.subfunction) {
    case 0x00:
    case 0x1E:
        // Not about one drive; the highest one stands in (none: no drive).
        if (slotsInUse_ > 0) {
            MakeCurrent(call, slotsInUse_ - 1);
        } else {
            current_ = -1;
        }
        return true;
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x21:
        // FillSft stored the drive's slot in the device word when the file was opened, so an open
        // file keeps its drive whatever the current directory is.
        slot = attachedWhere(
            [&](int s) { return (guest.Word(call.sft + sft::DEVICE_INFO) & 0x1F) == s; });
        break;
    case 0x0C:
        slot = attachedWhere([&](int s) { return CdsEntry(guest, s) == call.sft; });
        break;
    case 0x16:
    case 0x18:
    case 0x19:
    case 0x2E:
        slot = attachedWhere(byLetter(SdaField(layout_->FileName1), anything));
        break;
    case 0x1C: {
        // Read from the SDA here because RedirectorDispatch fills call.dta only after the drive is
        // chosen.
        const uint32_t dta = guest.FarPointer(SdaField(layout_->Dta));
        // A search block's first byte is the drive index plus 80h: 83h gives slot 3, D:.
        slot = attachedWhere([&](int s) { return (guest.Byte(dta) & 0x7F) == s; });
        if (slot < 0) slot = attachedWhere(byCurrentCds);
        break;
    }
    case 0x1F:
        // The next redirector counts its list without the entries held here: with ownEntryCount_
        // at 3, an index of 7 goes on as 4. Returning false is what passes it on.
        cpu.BX = uint16_t(cpu.BX - ownEntryCount_);
        return false;
    case 0x23:
        // The second character must be a colon or backslash, so that a plain name such as DATA is
        // not taken for drive D:.
        slot = attachedWhere(
            byLetter(Linear(cpu.DS(), cpu.SI), [](char c) { return c == ':' || c == '\\'; }));
        break;
    default:
        slot = attachedWhere(byCurrentCds);
        break;
    }
    if (slot < 0) return false;
    MakeCurrent(call, slot);
    return true;
}

// The operations work on these copies and on call.cds. A slot without a root path gives an empty
// currentRoot_.
void Redirector::MakeCurrent(RedirectorCall& call, int slot) {
    const SharedDriveSlot& drive = drives_[slot];
    current_ = slot;
    currentRoot_ = drive.rootPath.value_or(std::string());
    currentReadOnly_ = drive.readOnly;
    currentNativeRoot_ = drive.nativeRoot;
    call.cds = CdsEntry(call.guest, slot);
}

RedirectorOutcome Redirector::InstallationCheck(RedirectorCall& call) {
    // AL = FFh is the answer for an installed redirector.
    call.cpu.AL() = 0xFF;
    return RedirectorOutcome::Done;
}

// Lock requests succeed without effect: neither the host file nor the SFT is touched.
RedirectorOutcome Redirector::LockRegion(RedirectorCall&) {
    return RedirectorOutcome::Done;
}

RedirectorOutcome Redirector::PrinterSetup(RedirectorCall&) {
    return RedirectorOutcome::Failed;
}

RedirectorOutcome Redirector::QualifyPath(RedirectorCall&) {
    // The kernel qualifies names on shared drives itself.
    return RedirectorOutcome::NotMine;
}

RedirectorOutcome Redirector::PrinterMode(RedirectorCall& call) {
    call.cpu.DL() = 1;
    return RedirectorOutcome::Done;
}

RedirectorOutcome Redirector::ExtendedAttributes(RedirectorCall& call) {
    CpuState& cpu = call.cpu;
    // The list's length word needs two bytes of buffer. With less room, or another function in BL,
    // the call still succeeds but changes nothing.
    if ((cpu.BL() == 2 || cpu.BL() == 3) && cpu.CX >= 2) {
        call.guest.SetWord(call.sft, 0); // an empty list
        cpu.CX = 2;
    }
    return RedirectorOutcome::Done;
}

RedirectorOutcome Redirector::ProcessTermination(RedirectorCall& call) {
    // The searches the process left open end with it; its parent's (a FOR
    // of the shell that started it) go on.
    const uint16_t process = CurrentProcess(call.guest);
    for (int slot = 0; slot < SEARCH_SLOT_COUNT; ++slot) {
        // The search is tested before the owner, so a free slot is skipped whatever owner value it
        // holds.
        if (searches_[slot].search && searches_[slot].owner == process) CloseSearch(slot);
    }
    // Other redirectors see the end of the process too.
    return RedirectorOutcome::NotMine;
}

} // namespace vemlo
