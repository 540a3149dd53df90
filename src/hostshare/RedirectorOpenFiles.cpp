// Files on a shared drive: open, create, read, write, seek and close, with
// the host file behind the SFT that DOS keeps for it.
#include "hostshare/Redirector.h"

#include "hostshare/DosNames.h"

#include "host/HostDirectories.h"
#include "host/ShortNames.h"

#include <algorithm>

namespace vemlo {

namespace {

// Read and Write bring the SFT and CX up to date in steps of this size.
constexpr uint32_t CHUNK_SIZE = 512;
constexpr uint8_t ARCHIVE = 0x20;

// Extended open: what to do when the file is there (low nibble) and when it
// is not (bit 4).
constexpr uint16_t ACTION_FAIL_IF_PRESENT = 0x0;
constexpr uint16_t ACTION_OPEN_IF_PRESENT = 0x1;
constexpr uint16_t ACTION_REPLACE_IF_PRESENT = 0x2;
// Combined with the low nibble: 11h opens or creates, 12h replaces or creates, and 10h creates but
// fails when the file is there.
constexpr uint16_t ACTION_CREATE_IF_MISSING = 0x10;
// The result codes go back to the caller in CX.
constexpr uint16_t RESULT_OPENED = 1;
constexpr uint16_t RESULT_CREATED = 2;
constexpr uint16_t RESULT_REPLACED = 3;

// Unpacks the DOS bit fields, with seconds stored in units of two. Time BF7Dh is 23:59:58 and
// passes; a date of 0 has month 0 and is refused, so an SFT without a date never sets the host's
// time.
bool IsValidDosTime(DosDateTime stamp) {
    const unsigned month = (stamp.date >> 5) & 0x0F, day = stamp.date & 0x1F;
    const unsigned hour = stamp.time >> 11, minute = (stamp.time >> 5) & 0x3F;
    const unsigned seconds = (stamp.time & 0x1F) * 2;
    return month >= 1 && month <= 12 && day >= 1 && hour < 24 && minute < 60 && seconds < 60;
}

} // namespace

// Gives the lowest slot whose file is closed, or -1 when all are open. Nothing is reserved: the
// slot is taken only once the caller moves an open file into it.
int Redirector::FreeHandle() const {
    for (int i = 0; i < HOST_HANDLE_COUNT; ++i) {
        if (!handles_[i].file.IsOpen()) return i;
    }
    return -1;
}

RedirectorOutcome Redirector::FinishOpen(RedirectorCall& call, bool fcb, uint16_t keptModeBits) {
    const uint32_t mode = call.sft + sft::OPEN_MODE;
    if (fcb) {
        // The kernel completes an FCB open itself, in the code at vector E7h.
        call.guest.SetByte(mode, uint8_t(call.guest.Byte(mode) | 0xF0));
        // RedirectorEntry enters the hook after the operation has returned and the flags are set.
        call.runFcbHook = true;
    } else {
        // Mode bits outside the mask are dropped: 00C2h becomes 0042h after an open (mask 7Fh) and
        // 0002h after a create (mask 03h).
        call.guest.SetWord(mode, call.guest.Word(mode) & keptModeBits);
    }
    return RedirectorOutcome::Done;
}

// The index comes from guest memory, so both its range and the slot's state are checked. Callers
// must expect null, for instance for an SFT whose host file is already closed.
HostHandle* Redirector::HandleOfSft(const RedirectorCall& call) {
    const uint16_t index = call.guest.Word(call.sft + sft::HOST_HANDLE);
    if (index >= HOST_HANDLE_COUNT || !handles_[index].file.IsOpen()) return nullptr;
    return &handles_[index];
}

RedirectorOutcome Redirector::Close(RedirectorCall& call) {
    GuestView& guest = call.guest;
    uint16_t count = guest.Word(call.sft + sft::HANDLE_COUNT);
    // The SFT may be shared by several DOS handles: a count of 2 goes to 1 and the host file stays
    // open. A count that is already 0 is not lowered, which would wrap to FFFFh, and goes on to
    // the close.
    if (count > 0) guest.SetWord(call.sft + sft::HANDLE_COUNT, --count);
    if (count != 0) return RedirectorOutcome::Done;
    HostHandle* handle = HandleOfSft(call);
    if (!handle) return RedirectorOutcome::Failed;
    // A time DOS set (a copy keeps its source's) goes to the host; a file
    // only read, or written without one, keeps the time the host gave it.
    const DosDateTime stamp{guest.Word(call.sft + sft::DATE), guest.Word(call.sft + sft::TIME)};
    // Comparing with the stamp FillSft stored tells whether DOS set a time of its own. Without
    // that, closing would replace the host's finer time with one rounded to DOS units.
    if (handle->writable && stamp != handle->stamped && IsValidDosTime(stamp)) {
        // The time is set through the open file, so this must come before the close.
        handle->file.SetLastWriteTime(FromDosDateTime(stamp));
    }
    handle->file.Close();
    return RedirectorOutcome::Done;
}

RedirectorOutcome Redirector::Read(RedirectorCall& call) {
    CpuState& cpu = call.cpu;
    GuestView& guest = call.guest;
    const uint32_t wanted = cpu.CX;
    // Cleared first, so that every early return reports no bytes read.
    cpu.CX = 0;
    if (wanted == 0) return RedirectorOutcome::Done;
    HostHandle* handle = HandleOfSft(call);
    if (!handle) return RedirectorOutcome::Failed;
    const uint32_t start = guest.Dword(call.sft + sft::POSITION);
    auto at = handle->file.Seek(start, SeekFrom::BEGIN);
    if (!at || at.value != start) return RedirectorOutcome::Failed;
    // One host read for the whole request (a host call per 512 bytes costs
    // more than everything else together); the guest gets it in 512-byte
    // pieces with the SFT brought up to date after each, as DOS expects.
    transfer_.resize(wanted);
    auto got = handle->file.Read(transfer_.data(), wanted);
    if (!got) return RedirectorOutcome::Failed;
    UpdateSftSize(call, *handle);
    // At the end of the file nothing was read: the loop is skipped and the call succeeds with CX =
    // 0. A read of 1200 bytes is delivered as 512, 512 and 176.
    for (uint32_t done = 0; done < got.value;) {
        const uint32_t piece = std::min(uint32_t(got.value) - done, CHUNK_SIZE);
        // When a piece cannot be stored, CX and the position still count the pieces delivered
        // before it.
        if (!guest.Write(call.dta + done, {transfer_.data() + done, piece})) {
            return Fail(call, dos_error::ACCESS_DENIED);
        }
        done += piece;
        cpu.CX = uint16_t(done);
        guest.SetDword(call.sft + sft::POSITION, start + done);
        guest.SetWord(call.sft + sft::RELATIVE_CLUSTER, sft::CHUNK_MARK);
    }
    return RedirectorOutcome::Done;
}

RedirectorOutcome Redirector::Write(RedirectorCall& call) {
    CpuState& cpu = call.cpu;
    GuestView& guest = call.guest;
    HostHandle* handle = HandleOfSft(call);
    // The mode the file was opened with decides here, not the drive's present state.
    if (!handle || !handle->writable) return Fail(call, dos_error::ACCESS_DENIED);
    const uint32_t start = guest.Dword(call.sft + sft::POSITION);
    auto at = handle->file.Seek(start, SeekFrom::BEGIN);
    if (!at || at.value != start) return Fail(call, dos_error::SEEK_ERROR);
    const uint32_t count = cpu.CX;
    if (count == 0) {
        // A write of nothing cuts or extends the file to the position.
        if (handle->file.SetEnd() != FileError::NONE) return Fail(call, dos_error::ACCESS_DENIED);
        guest.SetDword(call.sft + sft::SIZE, start);
        return RedirectorOutcome::Done;
    }
    // From here a failure reports nothing written; the count is already kept in a local.
    cpu.CX = 0;
    transfer_.resize(count);
    // All the data is fetched before the host write, so a bad guest address leaves the file
    // unchanged.
    if (!guest.Read(call.dta, {transfer_.data(), count}))
        return Fail(call, dos_error::ACCESS_DENIED);
    auto written = handle->file.Write(transfer_.data(), count);
    if (!written) return RedirectorOutcome::Failed;
    // Runs over what the host really wrote, which may be less than asked; CX then tells the guest
    // the smaller number.
    for (uint32_t done = 0; done < written.value;) {
        done += std::min(uint32_t(written.value) - done, CHUNK_SIZE);
        const uint32_t position = start + done;
        cpu.CX = uint16_t(done);
        guest.SetDword(call.sft + sft::POSITION, position);
        // The size only grows in this loop: 600 bytes written at 1000 in a 1200-byte file take it
        // to 1512, then 1600, while an overwrite in the middle leaves it alone.
        if (position > guest.Dword(call.sft + sft::SIZE))
            guest.SetDword(call.sft + sft::SIZE, position);
        guest.SetWord(call.sft + sft::RELATIVE_CLUSTER, sft::CHUNK_MARK);
    }
    UpdateSftSize(call, *handle);
    return RedirectorOutcome::Done;
}

void Redirector::UpdateSftSize(RedirectorCall& call, HostHandle& handle) {
    // DOS seeks from the end of a file by the SFT's size, so the size
    // follows the host file, which other programs may change meanwhile.
    auto size = handle.file.Size();
    // When the host cannot tell the size, the SFT keeps the one it has.
    if (size) {
        call.guest.SetDword(call.sft + sft::SIZE,
                            uint32_t(std::min<uint64_t>(size.value, UINT32_MAX)));
    }
}

RedirectorOutcome Redirector::SeekFromEnd(RedirectorCall& call) {
    CpuState& cpu = call.cpu;
    HostHandle* handle = HandleOfSft(call);
    if (!handle) return Fail(call, dos_error::SEEK_ERROR);
    // CX:DX is one signed 32-bit distance. FFFFh:FFF6h is -10, which in a 1000-byte file gives
    // position 990, with AX = 990 and DX = 0.
    int64_t distance = int32_t(uint32_t(cpu.CX) << 16 | cpu.DX);
    // Never beyond the end: a positive distance counts back from it.
    if (distance > 0) distance = -distance;
    auto position = handle->file.Seek(distance, SeekFrom::END);
    // The SFT and DX:AX hold 32 bits, so a position further on is an error, and the SFT keeps its
    // old position.
    if (!position || position.value > UINT32_MAX) return Fail(call, dos_error::SEEK_ERROR);
    call.guest.SetDword(call.sft + sft::POSITION, uint32_t(position.value));
    cpu.AX = uint16_t(position.value);
    cpu.DX = uint16_t(position.value >> 16);
    return RedirectorOutcome::Done;
}

// The host file must already be in handles_[handle], because its time is read from there. The
// caller must also have current_ set to the file's drive.
void Redirector::FillSft(RedirectorCall& call, int handle, std::string_view dosName,
                         uint8_t attribute, uint32_t size) {
    GuestView& guest = call.guest;
    const uint32_t entry = call.sft;
    // HandleOfSft finds the host file again through this index in later calls.
    guest.SetWord(entry + sft::HOST_HANDLE, uint16_t(handle));
    const FcbName name = ToFcbName(LastComponent(dosName));
    guest.Write(entry + sft::NAME, {reinterpret_cast<const uint8_t*>(name.data()), name.size()});
    guest.SetDword(entry + sft::DEVICE_POINTER, 0);
    guest.SetByte(entry + sft::DIRECTORY_INDEX, 0);
    guest.SetWord(entry + sft::DIRECTORY_SECTOR, 0);
    guest.SetByte(entry + sft::ATTRIBUTE, attribute);
    // SelectCallDrive reads the slot back from the low five bits of this word.
    guest.SetWord(entry + sft::DEVICE_INFO, uint16_t(sft::REMOTE_FILE + current_));
    DosDateTime stamp;
    if (auto time = handles_[handle].file.LastWriteTime()) stamp = ToDosDateTime(time.value);
    // Kept so that Close can tell a time DOS changed from the one given here.
    handles_[handle].stamped = stamp;
    guest.SetWord(entry + sft::TIME, stamp.time);
    guest.SetWord(entry + sft::DATE, stamp.date);
    guest.SetDword(entry + sft::SIZE, size);
    guest.SetDword(entry + sft::POSITION, 0);
}

RedirectorOutcome Redirector::OpenSteps(RedirectorCall& call, uint8_t accessCode, bool fcb) {
    auto below = NameBelowRoot(call, call.fileName1);
    if (!below) return Fail(call, dos_error::FILE_NOT_FOUND);
    auto found = ExistingFilePath(currentNativeRoot_, *below, &aliases_);
    if (!found) {
        return Fail(call, found.error == FileError::ACCESS_DENIED ? dos_error::ACCESS_DENIED
                                                                  : dos_error::FILE_NOT_FOUND);
    }
    std::string path = std::move(found.value);
    const int free = FreeHandle();
    // Checked before the host file is opened; the table being full is reported as a refusal.
    if (free < 0) return Fail(call, dos_error::ACCESS_DENIED);
    // Access codes 1 (write) and 2 (read and write) need a writable file; 0 and 3 open it for
    // reading.
    const bool reading = accessCode != 1 && accessCode != 2;
    // Reading is allowed on a read-only drive, so the guard applies only to the writing modes.
    if (!reading && Guarded(call, &path)) return RedirectorOutcome::Failed;
    auto file = HostFile::Open(path, reading ? OpenAccess::READ_ONLY : OpenAccess::READ_WRITE);
    if (!file) return Fail(call, dos_error::ACCESS_DENIED);
    auto size = file.value.Size();
    if (!size) return Fail(call, dos_error::ACCESS_DENIED);
    // The slot is filled only after the last step that can fail, so a failed open leaves it free.
    handles_[free].file = std::move(file.value);
    handles_[free].writable = !reading;
    handles_[free].drive = current_;
    handles_[free].below = *below;
    FillSft(call, free, *below, ARCHIVE, uint32_t(std::min<uint64_t>(size.value, UINT32_MAX)));

    return FinishOpen(call, fcb, 0x7F);
}

RedirectorOutcome Redirector::OpenExisting(RedirectorCall& call) {
    const uint8_t accessCode = call.guest.Byte(SdaField(layout_->OpenMode)) & 3;
    const bool fcb = call.guest.Word(call.sft + sft::OPEN_MODE) & sft::FCB_OPEN;
    return OpenSteps(call, accessCode, fcb);
}

RedirectorOutcome Redirector::CreateSteps(RedirectorCall& call, uint8_t attribute, bool createNew,
                                          bool fcb) {
    // Found before the file is created: with no slot left, an existing file must not be emptied.
    const int free = FreeHandle();
    if (free < 0) return Fail(call, dos_error::ACCESS_DENIED);
    auto below = NameBelowRoot(call, call.fileName1);
    auto path = TranslateDosPath(call, call.fileName1, PathUse::CREATE);
    if (!below || !path || IsHostDirectory(path.value) || !FitsShortName(LastComponent(*below))) {
        return Fail(call, dos_error::ACCESS_DENIED);
    }
    // This has to precede the create, which may discard an existing file's contents.
    if (Guarded(call, &path.value)) return RedirectorOutcome::Failed;
    // Without createNew an existing file is replaced; with it, one that is there fails as
    // FILE_EXISTS.
    auto file = HostFile::Create(path.value, 0, !createNew);
    if (!file) {
        return Fail(call, file.error == FileError::ALREADY_EXISTS ? dos_error::FILE_EXISTS
                                                                  : dos_error::ACCESS_DENIED);
    }
    handles_[free].file = std::move(file.value);
    handles_[free].writable = true;
    handles_[free].drive = current_;
    handles_[free].below = *below;
    // The size is 0 because the file is new or has just been emptied.
    FillSft(call, free, *below, attribute, 0);

    return FinishOpen(call, fcb, 0x03);
}

RedirectorOutcome Redirector::CreateOrTruncate(RedirectorCall& call) {
    // CreateSteps tests only the resolved path, so its callers test the current drive first.
    if (Guarded(call)) return RedirectorOutcome::Failed;
    const bool fcb = call.guest.Word(call.sft + sft::OPEN_MODE) & sft::FCB_OPEN;
    // The low byte is the attribute, and a high byte other than 0 demands a new file: 0120h means
    // attribute 20h and createNew.
    return CreateSteps(call, uint8_t(call.stackParameter), (call.stackParameter >> 8) != 0, fcb);
}

RedirectorOutcome Redirector::ExtendedOpen(RedirectorCall& call) {
    CpuState& cpu = call.cpu;
    const uint16_t action = call.guest.Word(SdaField(layout_->ExtendedOpenAction));
    const uint16_t mode = call.guest.Word(SdaField(layout_->ExtendedOpenMode));
    const uint8_t attribute = uint8_t(call.stackParameter);
    auto path = TranslateDosPath(call, call.fileName1, PathUse::EXISTING);
    // Whether the file is there is judged by its path resolving as an existing one; this picks the
    // branch below.
    const bool exists = path.Ok();
    const uint16_t present = action & 0x0F;
    if (!(action & ACTION_CREATE_IF_MISSING) && !exists)
        return Fail(call, dos_error::FILE_NOT_FOUND);
    if (exists && present == ACTION_FAIL_IF_PRESENT) return Fail(call, dos_error::FILE_EXISTS);
    if (exists && present == ACTION_OPEN_IF_PRESENT) {
        cpu.CX = RESULT_OPENED;
        // OpenSteps looks the name up again and applies the read-only guard itself, so none is
        // needed here.
        return OpenSteps(call, uint8_t(mode & 3), false);
    }
    if (exists && present == ACTION_REPLACE_IF_PRESENT) {
        if (Guarded(call)) return RedirectorOutcome::Failed;
        cpu.CX = RESULT_REPLACED;
        return CreateSteps(call, attribute, false, false);
    }
    if (!exists && (action & ACTION_CREATE_IF_MISSING)) {
        if (Guarded(call)) return RedirectorOutcome::Failed;
        cpu.CX = RESULT_CREATED;
        // Passing createNew means that a file which appeared since the lookup is not overwritten.
        return CreateSteps(call, attribute, true, false);
    }
    // An existing file with an action nibble above 2 ends here.
    return Fail(call, dos_error::FILE_NOT_FOUND);
}

} // namespace vemlo
