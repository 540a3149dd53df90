// The redirector's state section: the shared drives and the host files the
// guest has open on them. A load finds each shared folder again through the
// same host path mapping an attachment uses, and opens each file again by its
// DOS path below the drive's root, resolved as the guest's own open would be:
// nothing a state names can reach outside a configured share. A folder or a
// file that has gone fails the load with its name. Directory searches in
// progress are not kept: the guest's next "find next" of one finds nothing.
#include "hostshare/Redirector.h"

#include "host/RealPath.h"
#include "machine/StateSections.h"

#include <algorithm>

namespace vemlo {

namespace {

constexpr size_t MAX_BELOW_PATH = 260;

struct DriveRecord {
    bool attached = false;
    std::string rootPath;
    bool readOnly = false;
    std::string nativeRoot; // found again at the load, never read from the state
};

struct HandleRecord {
    bool open = false;
    uint8_t drive = 0;
    std::string below;
    bool writable = false;
    DosDateTime stamped;
    HostFile file; // opened again at the load
};

struct RedirectorRecord {
    std::array<DriveRecord, SHARED_DRIVE_COUNT> drives;
    std::array<HandleRecord, HOST_HANDLE_COUNT> handles;
    int32_t slotsInUse = 0;
    bool active = false, tablesInitialised = false;
    uint8_t dosMajor = 0, dosMinor = 0, versionClass = 0;
    bool dos3Layout = false;
    uint8_t firstDrive = 0;
    uint16_t ownEntryCount = 0;
    bool redirectorBelow = false, driverAttached = false;
    uint32_t listOfLists = 0, sda = 0;
};

template <class Io> void Transfer(Io& io, RedirectorRecord& r) {
    for (DriveRecord& drive : r.drives) {
        io.Value(drive.attached);
        io.Text(drive.rootPath, MAX_ROOT_PATH);
        io.Value(drive.readOnly);
    }
    for (HandleRecord& handle : r.handles) {
        io.Value(handle.open);
        io.Below(handle.drive, uint8_t(SHARED_DRIVE_COUNT));
        io.Text(handle.below, MAX_BELOW_PATH);
        io.Value(handle.writable);
        io.Value(handle.stamped.date);
        io.Value(handle.stamped.time);
    }
    io.Within(r.slotsInUse, 0, SHARED_DRIVE_COUNT);
    io.Value(r.active);
    io.Value(r.tablesInitialised);
    io.Value(r.dosMajor);
    io.Value(r.dosMinor);
    io.Value(r.versionClass);
    io.Value(r.dos3Layout);
    io.Below(r.firstDrive, uint8_t(SHARED_DRIVE_COUNT));
    io.Value(r.ownEntryCount);
    io.Value(r.redirectorBelow);
    io.Value(r.driverAttached);
    io.Value(r.listOfLists);
    io.Value(r.sda);
}

std::string DriveName(int drive) {
    return std::string(1, char('A' + drive)) + ":";
}

} // namespace

class RedirectorSection final : public StateSection {
  public:
    explicit RedirectorSection(Redirector& redirector) : r_(redirector) {}

    void Save(StateWriter& out) override {
        auto record = std::make_unique<RedirectorRecord>();
        for (size_t i = 0; i < record->drives.size(); ++i) {
            const SharedDriveSlot& slot = r_.drives_[i];
            record->drives[i] = {slot.Attached(), slot.rootPath.value_or(""), slot.readOnly, {}};
        }
        for (size_t i = 0; i < record->handles.size(); ++i) {
            const HostHandle& handle = r_.handles_[i];
            HandleRecord& saved = record->handles[i];
            saved.open = handle.file.IsOpen();
            saved.drive = uint8_t(handle.drive);
            saved.below = handle.below;
            saved.writable = handle.writable;
            saved.stamped = handle.stamped;
        }
        EachTableField(*record, [](auto& saved, auto& live) { saved = live; });
        record->dos3Layout = r_.layout_ == &DOS3_LAYOUT;
        Transfer(out, *record);
    }

    bool Stage(StateReader& in) override {
        staged_ = std::make_unique<RedirectorRecord>();
        Transfer(in, *staged_);
        for (size_t i = 0; i < staged_->drives.size() && in.Ok(); ++i) {
            DriveRecord& drive = staged_->drives[i];
            if (!drive.attached) continue;
            auto native = r_.NativeRootOf(drive.rootPath);
            if (!native) {
                in.Fail("the shared folder " + drive.rootPath + " of drive " + DriveName(int(i)) +
                        (native.error == FileError::ACCESS_DENIED ? " is not in a HostDrives folder"
                                                                  : " is not there"));
                break;
            }
            drive.nativeRoot = std::move(native.value);
        }
        for (size_t i = 0; i < staged_->handles.size() && in.Ok(); ++i) {
            HandleRecord& handle = staged_->handles[i];
            if (!handle.open) continue;
            const DriveRecord& drive = staged_->drives[handle.drive];
            const std::string name = DriveName(handle.drive) + handle.below;
            // Without the alias table, which belongs to the emulation thread:
            // a name it gave past the first number is not found again.
            auto path = Redirector::ExistingFilePath(drive.nativeRoot, handle.below, nullptr);
            if (path && handle.writable && UnderReadOnlyDrive(path.value))
                path = FileError::ACCESS_DENIED;
            auto file = path ? HostFile::Open(path.value, handle.writable ? OpenAccess::READ_WRITE
                                                                          : OpenAccess::READ_ONLY)
                             : Result<HostFile>(path.error);
            if (!file) {
                in.Fail("the file " + name + " that the guest has open cannot be opened (" +
                        std::string(FileErrorText(file.error)) + ")");
                break;
            }
            handle.file = std::move(file.value);
        }
        if (!in.Ok()) staged_.reset();
        return in.Ok();
    }

    void Apply() override {
        RedirectorRecord& record = *staged_;
        r_.Reset();
        for (size_t i = 0; i < record.drives.size(); ++i) {
            DriveRecord& saved = record.drives[i];
            SharedDriveSlot& slot = r_.drives_[i];
            if (saved.attached) slot.rootPath = saved.rootPath;
            slot.readOnly = saved.readOnly;
            slot.nativeRoot = std::move(saved.nativeRoot);
        }
        for (size_t i = 0; i < record.handles.size(); ++i) {
            HandleRecord& saved = record.handles[i];
            HostHandle& handle = r_.handles_[i];
            handle.file = std::move(saved.file);
            handle.stamped = saved.stamped;
            handle.drive = saved.drive;
            handle.below = std::move(saved.below);
            handle.writable = saved.writable;
        }
        EachTableField(record, [](auto& saved, auto& live) { live = saved; });
        r_.layout_ = record.dos3Layout ? &DOS3_LAYOUT : &DOS4_LAYOUT;
        staged_.reset();
    }

    void Discard() override { staged_.reset(); }

  private:
    // The redirector's own values beside their record fields, for a copy
    // one way or the other.
    template <class Copy> void EachTableField(RedirectorRecord& r, Copy copy) {
        copy(r.slotsInUse, r_.slotsInUse_);
        copy(r.active, r_.active_);
        copy(r.tablesInitialised, r_.tablesInitialised_);
        copy(r.dosMajor, r_.dosMajor_);
        copy(r.dosMinor, r_.dosMinor_);
        copy(r.versionClass, r_.versionClass_);
        copy(r.firstDrive, r_.firstDrive_);
        copy(r.ownEntryCount, r_.ownEntryCount_);
        copy(r.redirectorBelow, r_.redirectorBelow_);
        copy(r.driverAttached, r_.driverAttached_);
        copy(r.listOfLists, r_.listOfLists_);
        copy(r.sda, r_.sda_);
    }

    // As the guest's own opens see it: a folder shown read-only through any
    // drive stays read-only.
    bool UnderReadOnlyDrive(const std::string& hostPath) const {
        return std::any_of(
            staged_->drives.begin(), staged_->drives.end(), [&](const DriveRecord& drive) {
                return drive.attached && drive.readOnly && IsWithinRoot(drive.nativeRoot, hostPath);
            });
    }

    Redirector& r_;
    std::unique_ptr<RedirectorRecord> staged_;
};

void Redirector::AddStateSection(StateSections& states) {
    states.Add("RDIR", std::make_unique<RedirectorSection>(*this));
}

} // namespace vemlo
