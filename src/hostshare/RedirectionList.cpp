// The redirection list of INT 21h AX = 5Fxxh, as the kernel passes it on
// (subfunction 1Eh): list, add and cancel shared drives, and list the
// emulated floppies' images.
#include "hostshare/Redirector.h"

namespace vemlo {

namespace {

constexpr uint8_t GET_REDIRECTION = 0x02;
constexpr uint8_t GET_REDIRECTION_EXTENDED = 0x05;
constexpr uint8_t REDIRECT_DEVICE = 0x03;
constexpr uint8_t CANCEL_REDIRECTION = 0x04;
constexpr uint8_t LIST_FLOPPY_IMAGES = 0x94;
constexpr uint8_t DRIVE_DEVICE = 0x04;
constexpr std::string_view HOST_FILE_SYSTEM_PREFIX = "\\\\WIN32_FS\\";
constexpr size_t MAX_NETWORK_NAME = 128;
constexpr int FLOPPY_IMAGE_ROWS = 4; // A:, B:, and two rows that stay empty

std::string LocalName(int slot) {
    return {char('A' + slot), ':'};
}

// "\\" and the host path, cut to fit the caller's 128-byte buffer.
std::string NetworkName(const std::string& hostPath) {
    std::string name = "\\\\";
    name += hostPath;
    // One byte is left for the terminator: at most 127 characters and SetString's zero make 128.
    return name.substr(0, MAX_NETWORK_NAME - 1);
}

} // namespace

RedirectorOutcome Redirector::RedirectionList(RedirectorCall& call) {
    switch (uint8_t(call.stackParameter)) {
    case GET_REDIRECTION:
    case GET_REDIRECTION_EXTENDED:
        return GetRedirection(call);
    case REDIRECT_DEVICE:
        return RedirectDevice(call);
    case CANCEL_REDIRECTION:
        return CancelDevice(call);
    case LIST_FLOPPY_IMAGES:
        return ListFloppyImages(call);
    default:
        return Fail(call, dos_error::INVALID_FUNCTION);
    }
}

// The reply goes into the saved registers, not into cpu. Whole words are stored, so BH and CH
// become 0.
void Redirector::SetCallerRegisters(RedirectorCall& call, uint8_t bl, uint8_t cl) {
    // The INT 21h caller's AX, BX, CX, DX, as the kernel saved them.
    const uint32_t registers = call.guest.FarPointer(SdaField(layout_->CallerRegisters));
    call.guest.SetWord(registers + 2, bl);
    call.guest.SetWord(registers + 4, cl);
}

RedirectorOutcome Redirector::GetRedirection(RedirectorCall& call) {
    CpuState& cpu = call.cpu;
    const int wanted = cpu.BX;
    int passed = 0;
    for (int slot = 0; slot < SHARED_DRIVE_COUNT; ++slot) {
        const SharedDriveSlot& drive = drives_[slot];
        if (!drive.Attached()) continue;
        if (passed++ != wanted) continue;
        call.guest.SetString(Linear(cpu.DS(), cpu.SI), LocalName(slot));
        call.guest.SetString(Linear(cpu.ES(), cpu.DI), NetworkName(*drive.rootPath));
        SetCallerRegisters(call, DRIVE_DEVICE, uint8_t(0x80 | (drive.readOnly ? 1 : 0)));
        return RedirectorOutcome::Done;
    }
    // Past the shared drives: the end of the list, unless another redirector
    // was installed before the driver and goes on from its own index 0.
    if (!redirectorBelow_) return Fail(call, dos_error::NO_MORE_FILES);
    ownEntryCount_ = uint16_t(passed);
    cpu.BX = uint16_t(wanted - passed);
    return RedirectorOutcome::NotMine;
}

RedirectorOutcome Redirector::RedirectDevice(RedirectorCall& call) {
    CpuState& cpu = call.cpu;
    const uint32_t local = Linear(cpu.DS(), cpu.SI);
    if (cpu.BL() != DRIVE_DEVICE || call.guest.Byte(local + 1) != ':') {
        return Fail(call, dos_error::INVALID_FUNCTION);
    }
    const int slot = std::toupper(call.guest.Byte(local)) - 'A';
    if (slot < 0 || slot >= std::min<int>(LastDrive(call.guest), SHARED_DRIVE_COUNT)) {
        return Fail(call, dos_error::INVALID_DRIVE);
    }
    if (call.guest.Word(CdsEntry(call.guest, slot) + cds::FLAGS) & cds::SUBST) {
        return Fail(call, dos_error::DUPLICATE_REDIRECTION);
    }
    auto network = call.guest.String(Linear(cpu.ES(), cpu.DI), MAX_NETWORK_NAME);
    if (!network) return Fail(call, dos_error::NETWORK_NAME_NOT_FOUND);
    std::string_view name = *network;
    if (name.substr(0, HOST_FILE_SYSTEM_PREFIX.size()) == HOST_FILE_SYSTEM_PREFIX) {
        name.remove_prefix(HOST_FILE_SYSTEM_PREFIX.size());
    } else {
        name.remove_prefix(std::min<size_t>(2, name.size()));
    }
    const bool readOnly = cpu.CL() & 1;
    // A folder that a drive shows read-only is never shown writable.
    if (!readOnly) {
        auto folder = paths_.GuestFolder(name);
        if (folder && UnderReadOnlyDrive(folder.value)) {
            return Fail(call, dos_error::ACCESS_DENIED);
        }
    }
    switch (AttachHostDirectory(slot, name,
                                readOnly ? std::optional<std::string_view>("R") : std::nullopt)) {
    case FileError::NONE:
        break;
    case FileError::ACCESS_DENIED: // outside the shared folders
        return Fail(call, dos_error::PATH_NOT_FOUND);
    default:
        return Fail(call, dos_error::NETWORK_NAME_NOT_FOUND);
    }
    // The drive is usable at once, before any other call marks it.
    if (slot < LastDrive(call.guest)) MarkNetworkDrive(call.guest, slot);
    return RedirectorOutcome::Done;
}

RedirectorOutcome Redirector::CancelDevice(RedirectorCall& call) {
    CpuState& cpu = call.cpu;
    const uint32_t local = Linear(cpu.DS(), cpu.SI);
    // Unlike RedirectDevice, which fails such a name, this passes it on as not ours.
    if (call.guest.Byte(local + 1) != ':') return RedirectorOutcome::NotMine;
    const int slot = std::toupper(call.guest.Byte(local)) - 'A';
    if (slot < 0 || slot >= std::min<int>(LastDrive(call.guest), SHARED_DRIVE_COUNT)) {
        return Fail(call, dos_error::INVALID_DRIVE);
    }
    return CancelRedirection(call, slot);
}

RedirectorOutcome Redirector::CancelRedirection(RedirectorCall& call, int slot) {
    if (!drives_[slot].Attached()) return RedirectorOutcome::NotMine;
    drives_[slot] = SharedDriveSlot{};
    if (slot == current_) currentReadOnly_ = false;
    GuestView& guest = call.guest;
    const uint32_t entry = CdsEntry(guest, slot);
    guest.SetWord(entry + cds::FLAGS, 0);
    const char root[] = {char('A' + slot), ':', '\\'};
    guest.SetString(entry + cds::CURRENT_PATH, std::string_view(root, 3));
    guest.SetWord(entry + cds::ROOT_OFFSET, 2);
    guest.SetWord(entry + cds::REDIRECTOR_WORD, 0);
    // A drive with a parameter block is a local drive behind the letter.
    if (guest.Dword(entry + cds::PARAMETER_BLOCK) != 0) {
        guest.SetWord(entry + cds::FLAGS, cds::PHYSICAL);
    }
    return RedirectorOutcome::Done;
}

RedirectorOutcome Redirector::ListFloppyImages(RedirectorCall& call) {
    CpuState& cpu = call.cpu;
    const int drive = cpu.BX;
    // BX is the row: 4 and up fail, which ends the list. Rows 2 and 3, and a floppy without an
    // image, succeed with the caller's buffers and registers untouched.
    if (drive >= FLOPPY_IMAGE_ROWS) return RedirectorOutcome::Failed;
    if (drive >= 2 || !floppyImages) return RedirectorOutcome::Done;
    const std::optional<FloppyImage> image = floppyImages(drive);
    if (!image) return RedirectorOutcome::Done;
    call.guest.SetString(Linear(cpu.DS(), cpu.SI), LocalName(drive));
    call.guest.SetString(Linear(cpu.ES(), cpu.DI), NetworkName(image->path));
    SetCallerRegisters(call, DRIVE_DEVICE, uint8_t(0x80 | (image->readOnly ? 1 : 0)));
    return RedirectorOutcome::Done;
}

} // namespace vemlo
