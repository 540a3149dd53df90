// The driver's set-up channel (interrupt E6h): the installation check, the
// DOS structures' addresses, and the drives of the driver's DEVICE line.
#include "hostshare/Redirector.h"

#include "host/HostDirectories.h"
#include "host/SettingsTable.h"

namespace vemlo {

namespace {

constexpr uint16_t INSTALLED_AX = 0xAA55;
constexpr uint16_t INSTALLED_BX = 0x9114;
constexpr uint8_t CHECK_FUNCTION = 0x00;
constexpr uint8_t SETUP_FUNCTION = 0x20;
constexpr uint16_t SETUP_DOS = 0x0500;
constexpr uint16_t SETUP_ATTACH = 0x0000;
// A DEVICE line is one line of CONFIG.SYS; nothing longer is read.
constexpr size_t MAX_DEVICE_LINE = 512;
constexpr std::string_view MESSAGE_MARK = "directory ";
constexpr size_t MAX_MESSAGE_PATH = 128;
// Paths in the message's notes are cut to this, so that the directory and
// two notes fit the 400 bytes the driver leaves for them.
constexpr size_t MAX_NOTE_PATH = 100;
// DX of the attachment call: INT 2Fh AX = 1100h found a redirector.
constexpr uint16_t OTHER_REDIRECTOR = 1;
// BX of its reply: an earlier driver's INT 2Fh hook serves this one's drives.
constexpr uint16_t ALREADY_HOOKED = 1;

// The DEVICE line after the equals sign, up to its end.
std::string DeviceLine(const GuestView& guest, uint32_t text) {
    // Reading stops at a NUL, a carriage return, a line feed, the end of guest memory or the
    // length limit, and what was read so far is returned.
    std::string line;
    for (size_t i = 0; i < MAX_DEVICE_LINE; ++i) {
        const uint32_t at = text + uint32_t(i);
        if (!GuestView::Contains(at, 1)) break;
        const char c = char(guest.Byte(at));
        if (c == '\0' || c == '\r' || c == '\n') break;
        line += c;
    }
    return line;
}

struct DriverArgument {
    std::string token;
    // None when the line ends with the token or a tab ends it; otherwise the text after the one
    // blank that ended the token.
    std::optional<std::string> options;
};

// The word after the driver's own name: a host directory, quoted when it
// holds blanks, then the options.
DriverArgument ParseDriverArgument(std::string_view line) {
    // For DRIVER.SYS "C:\My Files" R the first blank ends the driver's name, the quotes are
    // dropped while the token becomes C:\My Files, and the options are R. A line without a blank
    // gives an empty token.
    size_t at = line.find(' ');
    at = at == std::string_view::npos ? line.size() : at;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    DriverArgument argument;
    bool quoted = false;
    for (; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        // Quotes protect blanks but not tabs.
        if ((c == ' ' && !quoted) || c == '\t') break;
        argument.token += c;
    }
    if (at < line.size() && line[at] == ' ') argument.options = std::string(line.substr(at + 1));
    return argument;
}

// A line of the driver's message: "VSHARE: ", before, path (cut), after.
void AddNote(std::string& notes, std::string_view before, std::string_view path,
             std::string_view after) {
    notes += "VSHARE: ";
    notes += before;
    notes += path.substr(0, MAX_NOTE_PATH);
    notes += after;
    notes += "\r\n";
}

} // namespace

// AL chooses the function and, for set-up, BX the step. An unknown AL sets carry; an unknown BX
// leaves the registers as they were.
void Redirector::DriverService(CpuState& cpu) {
    if (cpu.AL() == CHECK_FUNCTION) {
        cpu.AX = INSTALLED_AX;
        cpu.BX = INSTALLED_BX;
        return;
    }
    if (cpu.AL() != SETUP_FUNCTION) {
        cpu.CF = 1;
        return;
    }
    if (cpu.BX == SETUP_DOS) {
        Setup(cpu);
        cpu.AX = 1;
    } else if (cpu.BX == SETUP_ATTACH) {
        cpu.AX = Attachment(cpu) ? 1 : 0;
    }
}

void Redirector::EmptyTables() {
    for (SharedDriveSlot& slot : drives_)
        slot = SharedDriveSlot{};
    // Setup and Attachment both test this flag, so whichever comes first clears the table and
    // later calls keep the drives already attached.
    tablesInitialised_ = true;
}

void Redirector::Setup(CpuState& cpu) {
    if (!tablesInitialised_) EmptyTables();
    active_ = true;
    listOfLists_ = Linear(cpu.ES(), cpu.DX);
    sda_ = Linear(cpu.DS(), cpu.SI);
    dosMajor_ = cpu.CL();
    dosMinor_ = cpu.CH();
    versionClass_ = DosVersionClass(dosMajor_, dosMinor_);
    // The layout follows from the version class, so the version must be stored first. FindFirst
    // reads the search attribute through this pointer.
    layout_ = &LayoutOfClass(versionClass_);
}

bool Redirector::Attachment(CpuState& cpu) {
    GuestView guest(cpu);
    const uint32_t request = Linear(cpu.ES(), cpu.DI);
    const uint8_t ownDrive = guest.Byte(request + init_request::FIRST_DRIVE);
    if (firstDrive_ == 0) {
        firstDrive_ = ownDrive;
        if (!tablesInitialised_) EmptyTables();
    }
    if (ownDrive < firstDrive_) return false;
    // Only the first driver's check sees what was there before: later ones
    // find the first driver's hook.
    const bool redirectorBelow = cpu.DX == OTHER_REDIRECTOR;

    int drive = ownDrive;
    std::string notes; // what the driver's message says beyond the directory
    const DriverArgument argument = ParseDriverArgument(
        DeviceLine(guest, guest.FarPointer(request + init_request::COMMAND_LINE)));
    if (!argument.token.empty()) {
        const FileError attached = AttachHostDirectory(drive, argument.token, argument.options);
        if (attached == FileError::NONE) {
            ++drive;
        } else {
            AddNote(notes, "\"", argument.token,
                    attached == FileError::ACCESS_DENIED ? "\" refused: not in a HostDrives folder"
                                                         : "\" is not a host directory");
        }
    }
    // The host's C: root always follows, so that a DEVICE line without an
    // argument still shows something.
    if (AttachHostDirectory(drive, "C:\\", std::nullopt) != FileError::NONE && drive == ownDrive) {
        const std::string folder = settings::HostDriveDirectory(paths_.Store(), 'C').value_or("");
        AddNote(notes, "\"C:\\\" is not a folder: HostDrives C is ", folder, "");
    }
    const bool attached = ownDrive < SHARED_DRIVE_COUNT && drives_[ownDrive].Attached();
    if (attached) active_ = true;
    WriteDriverMessage(guest, Linear(cpu.DS(), cpu.SI), ownDrive, attached, notes);
    if (!attached) return false;
    // Every driver's hook reaches all the shared drives; a later driver that
    // hooked too would hand the calls the first declines back a second time.
    cpu.BX = driverAttached_ ? ALREADY_HOOKED : 0;
    if (!driverAttached_) redirectorBelow_ = redirectorBelow;
    driverAttached_ = true;
    guest.SetByte(request + init_request::UNIT_COUNT, 1);
    return true;
}

void Redirector::WriteDriverMessage(GuestView& guest, uint32_t message, int ownDrive, bool attached,
                                    const std::string& notes) {
    std::string before(MESSAGE_MARK.size(), '\0');
    const bool marked = message >= MESSAGE_MARK.size() &&
                        guest.Read(message - uint32_t(MESSAGE_MARK.size()),
                                   {reinterpret_cast<uint8_t*>(before.data()), before.size()}) &&
                        before == MESSAGE_MARK;
    if (!marked) return;
    std::string text = "(none)\r\n";
    if (attached) {
        text = '"';
        text += drives_[ownDrive].rootPath->substr(0, MAX_MESSAGE_PATH);
        text += "\"\r\n";
    }
    text += notes;
    if (attached) text += "\n";
    text += "$";
    guest.SetString(message, text, false);
}

FileError Redirector::AttachHostDirectory(int slot, std::string_view path,
                                          std::optional<std::string_view> options) {
    if (slot < 0 || slot >= SHARED_DRIVE_COUNT || path.empty() || path.size() > MAX_ROOT_PATH) {
        return FileError::PATH_NOT_FOUND;
    }
    auto native = NativeRootOf(path);
    if (!native) return native.error;

    slotsInUse_ = std::max(slotsInUse_, slot + 1);
    SharedDriveSlot& drive = drives_[slot];
    drive.readOnly =
        options && !options->empty() && (options->front() == 'R' || options->front() == 'r');
    drive.rootPath = std::string(path);
    drive.nativeRoot = std::move(native.value);
    return FileError::NONE;
}

void Redirector::Reset() {
    for (SharedDriveSlot& slot : drives_)
        slot = SharedDriveSlot{};
    for (HostHandle& handle : handles_)
        handle = HostHandle{};
    for (SearchSlot& search : searches_)
        search = SearchSlot{};
    slotsInUse_ = 0;
    active_ = false;
    tablesInitialised_ = false;
    current_ = 0;
    currentRoot_.clear();
    currentNativeRoot_.clear();
    currentReadOnly_ = false;
    ownEntryCount_ = 0;
    redirectorBelow_ = false;
    driverAttached_ = false;
    searchClock_ = 0;
    dosMajor_ = dosMinor_ = versionClass_ = 0;
    layout_ = &DOS4_LAYOUT;
    firstDrive_ = 0;
    listOfLists_ = sda_ = 0;
}

} // namespace vemlo
