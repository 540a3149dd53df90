// The state sections of the keyboard, the mouse driver and the disk drives.
//
// Disks are not copied into a state. Each drive records the image's path (as
// the user gave it), its size and the CRC-32 of the whole image, read at the
// save; a load compares them with the image open in that drive now. Opening
// images is the settings' and the command line's business: a state never
// opens a path itself. A drive whose image differs would have the guest's
// disk cache, restored with the memory, write stale sectors over it, so the
// load asks first (StateSections::Confirm) and refuses when the answer is no.
// Host floppy drives are real media: only their binding is compared.
#include "bios/BiosDevices.h"

#include "machine/DriveNumbers.h"
#include "machine/Machine.h"
#include "machine/StateFile.h"

#include <zlib.h>

namespace vemlo {

namespace {

template <class Io> void Transfer(Io& io, KeyEntry& entry) {
    io.Value(entry.scan);
    io.Value(entry.character);
}

struct KeyboardRecord {
    KeyQueue queue;
    uint8_t systemControlPort = 0;
    uint8_t lastScanCode = 0;
    uint16_t waitLoopSegment = 0, waitLoopStart = 0;
};

template <class Io> void Transfer(Io& io, KeyboardRecord& r) {
    for (KeyEntry& entry : r.queue.entries)
        Transfer(io, entry);
    io.Below(r.queue.readIndex, KeyQueue::SLOTS);
    io.Below(r.queue.writeIndex, KeyQueue::SLOTS);
    io.Value(r.systemControlPort);
    io.Value(r.lastScanCode);
    io.Value(r.waitLoopSegment);
    io.Value(r.waitLoopStart);
}

template <class Io> void Transfer(Io& io, MouseHandler& h) {
    io.Value(h.segment);
    io.Value(h.offset);
    io.Value(h.mask);
}

struct MouseRecord {
    MouseState state;
    HandlerRegisters saved;
};

template <class Io> void Transfer(Io& io, MouseRecord& r) {
    MouseState& s = r.state;
    for (uint16_t* value : {&s.x,
                            &s.y,
                            &s.minX,
                            &s.maxX,
                            &s.minY,
                            &s.maxY,
                            &s.buttons,
                            &s.pressCount,
                            &s.releaseCount,
                            &s.lastPressX,
                            &s.lastPressY,
                            &s.lastReleaseX,
                            &s.lastReleaseY,
                            &s.pressRead,
                            &s.releaseRead,
                            &s.motionX,
                            &s.motionY,
                            &s.displayPage,
                            &s.eventX,
                            &s.eventY,
                            &s.eventPressCount,
                            &s.eventReleaseCount})
        io.Value(*value);
    io.Value(s.visibility);
    Transfer(io, s.handler);
    Transfer(io, s.alternateHandler);
    io.Value(s.eventsEnabled);
    HandlerRegisters& h = r.saved;
    for (uint16_t* value : {&h.AX, &h.CX, &h.DX, &h.BX, &h.BP, &h.SI, &h.DI, &h.ES, &h.DS})
        io.Value(*value);
}

constexpr std::array<uint8_t, 4> DRIVES = {FIRST_FLOPPY, SECOND_FLOPPY, FIRST_HARD_DISK,
                                           SECOND_HARD_DISK};
constexpr std::array<std::string_view, 4> DRIVE_LETTERS = {"A:", "B:", "C:", "D:"};
constexpr size_t MAX_SAVED_PATH = 4096;
constexpr size_t HASH_CHUNK = 1 << 20;
constexpr SectionTag DISK_TAG = {'D', 'I', 'S', 'K'};

struct DriveRecord {
    bool open = false;
    bool hostDrive = false;
    bool changed = false;
    std::string path;
    uint64_t size = 0;
    uint32_t crc = 0;
    std::array<uint8_t, SECTOR_SIZE> sectorBuffer{};
};

template <class Io> void Transfer(Io& io, DriveRecord& r) {
    io.Value(r.open);
    io.Value(r.hostDrive);
    io.Value(r.changed);
    io.Text(r.path, MAX_SAVED_PATH);
    io.Value(r.size);
    io.Value(r.crc);
    io.Bytes(r.sectorBuffer);
}

// The CRC-32 of the whole image; 0 for one that cannot be read to its end.
uint32_t ImageCrc(HostFile& file, uint64_t size) {
    std::vector<uint8_t> chunk(size_t(std::min<uint64_t>(size, HASH_CHUNK)));
    uLong crc = crc32(0L, Z_NULL, 0);
    for (uint64_t at = 0; at < size;) {
        const size_t piece = size_t(std::min<uint64_t>(size - at, chunk.size()));
        auto got = file.ReadAt(at, chunk.data(), piece);
        if (!got || got.value != piece) return 0;
        crc = crc32(crc, chunk.data(), uInt(piece));
        at += piece;
    }
    return uint32_t(crc);
}

DriveRecord SaveDrive(DiskDrive& drive) {
    DriveRecord record;
    record.open = drive.handle.IsOpen();
    record.hostDrive = drive.hostDrive;
    record.changed = drive.changed;
    record.path = drive.path;
    record.sectorBuffer = drive.sectorBuffer;
    if (record.open && !drive.hostDrive) {
        record.size = drive.size;
        record.crc = ImageCrc(drive.handle, drive.size);
    }
    return record;
}

class DiskSection final : public StateSection {
  public:
    DiskSection(DiskDrives& drives, StateSections& states) : drives_(drives), states_(states) {}

    void Save(StateWriter& out) override {
        for (uint8_t number : DRIVES) {
            DriveRecord record = SaveDrive(*FindDrive(drives_, number));
            Transfer(out, record);
        }
    }
    bool Stage(StateReader& in) override {
        for (DriveRecord& record : staged_)
            Transfer(in, record);
        for (size_t i = 0; i < DRIVES.size() && in.Ok(); ++i)
            Check(i, in);
        return in.Ok();
    }
    void Apply() override {
        for (size_t i = 0; i < DRIVES.size(); ++i) {
            DiskDrive& drive = *FindDrive(drives_, DRIVES[i]);
            // An image that was not in the drive at the save is news to the guest.
            drive.changed = staged_[i].changed || (drive.handle.IsOpen() && !staged_[i].open);
            drive.sectorBuffer = staged_[i].sectorBuffer;
        }
    }
    void Discard() override {}

  private:
    void Check(size_t i, StateReader& in) {
        const DriveRecord& saved = staged_[i];
        DiskDrive& drive = *FindDrive(drives_, DRIVES[i]);
        const std::string letter(DRIVE_LETTERS[i]);
        if (!saved.open) return;
        if (!drive.handle.IsOpen()) {
            in.Fail("drive " + letter + " has no image; the state was saved with " + saved.path);
            return;
        }
        if (saved.hostDrive != drive.hostDrive) {
            in.Fail("drive " + letter + " is " + drive.path + "; the state was saved with " +
                    saved.path);
            return;
        }
        if (drive.hostDrive) return;
        if (drive.size == saved.size && ImageCrc(drive.handle, drive.size) == saved.crc) return;
        const std::string changed =
            "the image " + drive.path + " of drive " + letter +
            (drive.path == saved.path ? "" : " (saved with " + saved.path + ")") +
            " differs from the one the state was saved with";
        std::string question =
            changed + ". Loading the state may damage the image. Load it anyway?";
        question[0] = 'T';
        if (states_.Confirm && states_.Confirm(question)) return;
        in.Fail(changed);
    }

    DiskDrives& drives_;
    StateSections& states_;
    std::array<DriveRecord, 4> staged_;
};

} // namespace

bool SavedDrivePaths(std::span<const uint8_t> stateImage, std::array<std::string, 4>& paths,
                     std::string& error) {
    std::vector<uint8_t> body;
    if (!FindStateSection(stateImage, DISK_TAG, body, error)) return false;
    StateReader in(body);
    for (std::string& path : paths) {
        DriveRecord record;
        Transfer(in, record);
        path = record.open ? record.path : std::string();
    }
    if (!in.Ok()) error = "section DISK: " + in.Error();
    return in.Ok();
}

void BiosDevices::AddStateSections() {
    StateSections& states = machine.States;
    states.AddRecord<KeyboardRecord>(
        "KBD ",
        [this] {
            MachineLockGuard guard(machine.Lock);
            return KeyboardRecord{keyboard.queue, keyboard.SystemControlPort, keyboard.lastScanCode,
                                  keyboard.waitLoopSegment, keyboard.waitLoopStart};
        },
        [this](const KeyboardRecord& r) {
            MachineLockGuard guard(machine.Lock);
            keyboard.queue = r.queue;
            keyboard.SystemControlPort = r.systemControlPort;
            keyboard.lastScanCode = r.lastScanCode;
            keyboard.waitLoopSegment = r.waitLoopSegment;
            keyboard.waitLoopStart = r.waitLoopStart;
        });
    states.AddRecord<MouseRecord>(
        "MOUS",
        [this] {
            MachineLockGuard guard(machine.Lock);
            return MouseRecord{mouse.state, mouse.saved};
        },
        [this](const MouseRecord& r) {
            MachineLockGuard guard(machine.Lock);
            mouse.state = r.state;
            mouse.saved = r.saved;
        });
    states.Add(TagText(DISK_TAG), std::make_unique<DiskSection>(drives, states));
}

} // namespace vemlo
