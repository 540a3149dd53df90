// Host directories as DOS network drives. The guest share driver hands the
// DOS kernel's network-redirector calls (INT 2Fh AH = 11h) to interrupt E8h;
// they are answered here against host files, by reading and writing the
// kernel's own structures (List of Lists, SDA, CDS, SFT, search blocks) in
// guest memory. Interrupt E6h is the driver's set-up channel. Everything runs
// on the emulation thread inside those two services.
#pragma once

#include "host/DirectorySearch.h"
#include "host/DosDateTime.h"
#include "host/DosPattern.h"
#include "host/HostFile.h"
#include "host/HostPaths.h"
#include "hostshare/DosLayout.h"
#include "hostshare/GuestView.h"
#include "hostshare/SharedDriveTable.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemlo {

class StateSections;

enum class RedirectorOutcome : uint8_t {
    Failed,  // CF = 1, ZF = 0; AX holds the DOS error where one is set
    Done,    // CF = 0, ZF = 0
    NotMine, // ZF = 1: the driver passes the call on
};

// DOS error numbers the redirector answers with.
namespace dos_error {
inline constexpr uint16_t INVALID_FUNCTION = 0x01;
inline constexpr uint16_t FILE_NOT_FOUND = 0x02;
inline constexpr uint16_t PATH_NOT_FOUND = 0x03;
inline constexpr uint16_t ACCESS_DENIED = 0x05;
inline constexpr uint16_t INVALID_DRIVE = 0x0F;
inline constexpr uint16_t NO_MORE_FILES = 0x12;
inline constexpr uint16_t SEEK_ERROR = 0x19;
inline constexpr uint16_t NETWORK_NAME_NOT_FOUND = 0x35;
inline constexpr uint16_t FILE_EXISTS = 0x50;
inline constexpr uint16_t DUPLICATE_REDIRECTION = 0x55;
} // namespace dos_error

inline constexpr int HOST_HANDLE_COUNT = 256;
inline constexpr int SEARCH_SLOT_COUNT = 32;
inline constexpr uint8_t FCB_OPEN_HOOK_VECTOR = 0xE7;

// An open host file and the SFT time it was given, so that a close changes
// the host time only when DOS set a different one.
struct HostHandle {
    HostFile file;
    DosDateTime stamped;
    bool writable = false; // opened for writing, on a path no read-only drive reaches
    // Where it was opened, so that a machine state can open it again.
    int drive = 0;
    std::string below; // the DOS path below the drive's root
};

struct SearchSlot {
    std::optional<DirectorySearch> search; // none = slot free
    FcbName templateName{};
    uint8_t driveByte = 0; // drive index + 80h
    uint16_t owner = 0;    // the PSP of the process that started the search
    uint64_t lastUse = 0;  // when the search was last started or continued
};

// A floppy drive's image, for the list of emulated floppies (5F94h).
struct FloppyImage {
    std::string path;
    bool readOnly = false;
};
using FloppyImageQuery = std::function<std::optional<FloppyImage>(int drive)>;

// The guest side of the call being served.
struct RedirectorCall {
    explicit RedirectorCall(CpuState& caller) : cpu(caller), guest(caller) {}
    CpuState& cpu;
    GuestView guest;
    uint8_t subfunction = 0;
    uint16_t stackParameter = 0; // the word the kernel pushed before INT 2Fh
    uint32_t sft = 0;            // ES:DI for the calls that pass an SFT
    uint32_t cds = 0;            // the CDS entry of the current drive
    uint32_t fileName1 = 0, fileName2 = 0, dta = 0, searchData = 0;
    bool runFcbHook = false;
};

class Redirector {
  public:
    explicit Redirector(const HostPathMap& paths) : paths_(paths) {}

    // Interrupt E6h and E8h.
    void DriverService(CpuState& cpu);
    void RedirectorEntry(CpuState& cpu);

    // At every ROM build, restart and teardown: every drive detached, every
    // host file and search closed, sharing inactive.
    void Reset();

    // NONE, or ACCESS_DENIED for a folder the guest may not name (outside the
    // "HostDrives" folders), PATH_NOT_FOUND for one that is not there.
    FileError AttachHostDirectory(int slot, std::string_view path,
                                  std::optional<std::string_view> options);

    // The drive table and open files as a state section (RedirectorState.cpp).
    void AddStateSection(StateSections& states);

    FloppyImageQuery floppyImages;

    const SharedDriveTable& Drives() const { return drives_; }
    bool Active() const { return active_; }
    uint8_t VersionClass() const { return versionClass_; }

  private:
    friend class RedirectorSection;
    using Operation = RedirectorOutcome (Redirector::*)(RedirectorCall&);
    static const std::array<Operation, 256>& Operations();

    // Set-up and attachment (RedirectorSetup.cpp).
    void Setup(CpuState& cpu);
    bool Attachment(CpuState& cpu);
    void WriteDriverMessage(GuestView& guest, uint32_t message, int ownDrive, bool attached,
                            const std::string& notes);
    void EmptyTables();

    // Drive choice and dispatch (Redirector.cpp).
    RedirectorOutcome RedirectorDispatch(RedirectorCall& call);
    bool SelectCallDrive(RedirectorCall& call);
    void MarkNetworkDrive(GuestView& guest, int slot);
    void MakeCurrent(RedirectorCall& call, int slot);
    uint32_t CdsEntry(const GuestView& guest, int slot) const;
    uint8_t LastDrive(const GuestView& guest) const;
    uint32_t SdaField(uint16_t offset) const { return sda_ + offset; }

    // Redirection list (RedirectionList.cpp).
    RedirectorOutcome RedirectionList(RedirectorCall& call);
    RedirectorOutcome GetRedirection(RedirectorCall& call);
    RedirectorOutcome RedirectDevice(RedirectorCall& call);
    RedirectorOutcome CancelDevice(RedirectorCall& call);
    RedirectorOutcome ListFloppyImages(RedirectorCall& call);
    RedirectorOutcome CancelRedirection(RedirectorCall& call, int slot);
    void SetCallerRegisters(RedirectorCall& call, uint8_t bl, uint8_t cl);
    RedirectorOutcome PrinterSetup(RedirectorCall& call);

    // Small answers (Redirector.cpp).
    RedirectorOutcome InstallationCheck(RedirectorCall& call);
    RedirectorOutcome LockRegion(RedirectorCall& call);
    RedirectorOutcome QualifyPath(RedirectorCall& call);
    RedirectorOutcome PrinterMode(RedirectorCall& call);
    RedirectorOutcome ExtendedAttributes(RedirectorCall& call);
    RedirectorOutcome ProcessTermination(RedirectorCall& call);

    // Paths (RedirectorPaths.cpp).
    std::optional<std::string> NameBelowRoot(const RedirectorCall& call, uint32_t name) const;
    Result<std::string> TranslateDosPath(const RedirectorCall& call, uint32_t name, PathUse use);
    Result<std::string> ResolveOnDrive(std::string_view below, PathUse use);
    // Below the root of any drive; the alias table only with its owner's thread.
    static Result<std::string> ResolveBelow(const std::string& nativeRoot, std::string_view below,
                                            PathUse use, AliasTable* aliases);
    // The host file an existing DOS path below a drive's root opens; NUL in
    // any directory of the drive is the host's null device.
    static Result<std::string> ExistingFilePath(const std::string& nativeRoot,
                                                std::string_view below, AliasTable* aliases);
    // Where a shared folder given in the user's form is on the host: NONE,
    // or ACCESS_DENIED outside the "HostDrives" folders, PATH_NOT_FOUND.
    Result<std::string> NativeRootOf(std::string_view path) const;
    RedirectorOutcome Fail(RedirectorCall& call, uint16_t error);
    // Whether a change is refused: the drive is read-only, or hostPath (when
    // given) lies in a folder that some drive shows read-only.
    bool Guarded(RedirectorCall& call, const std::string* hostPath = nullptr);
    bool UnderReadOnlyDrive(const std::string& hostPath) const;

    // Directories and names (RedirectorFiles.cpp).
    RedirectorOutcome RemoveDirectory(RedirectorCall& call);
    RedirectorOutcome MakeDirectory(RedirectorCall& call);
    RedirectorOutcome ChangeDirectory(RedirectorCall& call);
    RedirectorOutcome DiskSpace(RedirectorCall& call);
    RedirectorOutcome SetAttributes(RedirectorCall& call);
    RedirectorOutcome GetAttributes(RedirectorCall& call);
    RedirectorOutcome Rename(RedirectorCall& call);
    RedirectorOutcome Delete(RedirectorCall& call);

    // Open files (RedirectorOpenFiles.cpp).
    RedirectorOutcome Close(RedirectorCall& call);
    RedirectorOutcome Read(RedirectorCall& call);
    RedirectorOutcome Write(RedirectorCall& call);
    RedirectorOutcome SeekFromEnd(RedirectorCall& call);
    RedirectorOutcome OpenExisting(RedirectorCall& call);
    RedirectorOutcome CreateOrTruncate(RedirectorCall& call);
    RedirectorOutcome ExtendedOpen(RedirectorCall& call);
    RedirectorOutcome OpenSteps(RedirectorCall& call, uint8_t accessCode, bool fcb);
    RedirectorOutcome CreateSteps(RedirectorCall& call, uint8_t attribute, bool createNew,
                                  bool fcb);
    void FillSft(RedirectorCall& call, int handle, std::string_view dosName, uint8_t attribute,
                 uint32_t size);
    HostHandle* HandleOfSft(const RedirectorCall& call);
    void UpdateSftSize(RedirectorCall& call, HostHandle& handle);
    int FreeHandle() const;
    RedirectorOutcome FinishOpen(RedirectorCall& call, bool fcb, uint16_t keptModeBits);

    // Searches (RedirectorSearch.cpp).
    RedirectorOutcome FindFirst(RedirectorCall& call);
    RedirectorOutcome FindNext(RedirectorCall& call);
    RedirectorOutcome TakeEntry(RedirectorCall& call, int slot, uint8_t attribute);
    RedirectorOutcome EndSearch(RedirectorCall& call, int slot);
    int ChooseSearchSlot();
    uint16_t CurrentProcess(const GuestView& guest) const;
    void CloseSearch(int slot);

    const HostPathMap& paths_;
    // Outlives restarts, so that the aliases of the host's long names stay.
    AliasTable aliases_;
    SharedDriveTable drives_;
    std::array<HostHandle, HOST_HANDLE_COUNT> handles_;
    std::array<SearchSlot, SEARCH_SLOT_COUNT> searches_;
    std::vector<uint8_t> transfer_; // the bytes of one read or write
    uint64_t searchClock_ = 0;      // counts search calls, for SearchSlot::lastUse

    int slotsInUse_ = 0;
    bool active_ = false;
    bool tablesInitialised_ = false;
    uint8_t dosMajor_ = 0, dosMinor_ = 0, versionClass_ = 0;
    const DosLayout* layout_ = &DOS4_LAYOUT;
    uint8_t firstDrive_ = 0;
    uint16_t ownEntryCount_ = 0;
    // The first driver found another redirector installed before it, which
    // goes on with the redirection list after the shared drives.
    bool redirectorBelow_ = false;
    bool driverAttached_ = false;
    uint32_t listOfLists_ = 0;
    uint32_t sda_ = 0;

    // The drive of the call being served, with copies of its slot.
    int current_ = 0;
    std::string currentRoot_;       // the slot's root path
    std::string currentNativeRoot_; // where it is on the host; empty when it is not there
    bool currentReadOnly_ = false;
};

} // namespace vemlo
