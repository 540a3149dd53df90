/*
 * Copies a drive's sectors, cylinder by cylinder and head by head, either into a host file
 * (DumpDisk) or over the link to the handheld (TransferDisk with SendTracks). Both read whole
 * tracks through ReadTrack, advance a progress window and poll its Cancel flag between pieces of
 * work. On an error or a cancel, a local stop closes the target and then deletes it, so the normal
 * close is for a complete run only. TransferDisk also keeps the machine's host ports closed for as
 * long as it uses the link.
 */
#include "shell/disktools/DiskImageTools.h"

#include "bios/DiskDrive.h"
#include "machine/Machine.h"
#include "shell/dialogs/CDiskSizeDlgs.h"
#include "shell/dialogs/CProgressDlg.h"
#include "shell/disktools/LinkLibrary.h"

#include <QMessageBox>

#include <vector>

namespace vemlo {

namespace {

const QString DISKS_KEY = QStringLiteral("Software\\VemloCE\\Vemlo-CE\\Disks");

// The progress window disables its owner, the page; what must still answer
// the user (messages, the path dialog) belongs to the sheet instead.
QWidget* Answerable(QWidget* owner) {
    return owner->window();
}

void Tell(QWidget* owner, QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, owner->window()->windowTitle(), text, QMessageBox::Ok, Answerable(owner));
    box.exec();
}

void TellWithCode(QWidget* owner, const char* text, long code) {
    Tell(owner, QMessageBox::Warning, QStringLiteral("%1 (%2)").arg(QLatin1String(text)).arg(code));
}

// One whole track into buffer: 0, or the disk status of the failed or short
// read.
uint8_t ReadTrack(DiskDrives& drives, uint8_t drive, uint32_t head, uint32_t cylinder,
                  const DiskGeometry& g, std::vector<uint8_t>& buffer) {
    // count goes in as the number of sectors wanted and is compared again after the read: with 18
    // wanted and 17 in count afterwards, a status of 0 still becomes DISK_FAILED. Callers can
    // therefore take 0 to mean a full track.
    uint32_t count = g.sectors;
    const uint8_t status = ReadSectors(drives, drive, head, cylinder, 0, count, buffer, false);
    return status != 0 ? status : count == g.sectors ? 0 : uint8_t(DISK_FAILED);
}

std::u16string Wide(const QString& text) {
    std::u16string wide;
    for (const QChar c : text)
        wide.push_back(char16_t(c.unicode()));
    return wide;
}

// "CurrentDir" of the handheld's disk settings, ending in a backslash; "\"
// when the key or the value is not there.
QString HandheldDirectory(const LinkLibraryEntries& link) {
    QString directory = QStringLiteral("\\");
    HKEY key = 0;
    const std::u16string keyName = Wide(DISKS_KEY);
    if (link.RegOpenKeyEx(HKEY_CURRENT_USER, keyName.c_str(), 0, 0, &key) == ERROR_SUCCESS) {
        for (DWORD index = 0;; ++index) {
            WCHAR name[32];
            BYTE data[256];
            // Both lengths are set anew in each round, because the call gets their addresses and
            // nameLength is read back after it as the length of the name found.
            DWORD nameLength = 32;
            DWORD dataLength = sizeof data;
            DWORD type = 0;
            if (link.RegEnumValue(key, index, name, &nameLength, nullptr, &type, data,
                                  &dataLength) != ERROR_SUCCESS)
                break;
            const QString valueName = QString::fromUtf16(name, qsizetype(nameLength));
            if (valueName.compare(QStringLiteral("CurrentDir"), Qt::CaseInsensitive) != 0) continue;
            // Wide characters, each reduced to its low byte.
            directory.clear();
            // The bytes 5C 00 41 00 00 00 give \A: the pair of zeros ends the text, and i + 1 <
            // dataLength keeps an odd last byte from being read as half a pair.
            for (DWORD i = 0; i + 1 < dataLength; i += 2) {
                if (data[i] == 0 && data[i + 1] == 0) break;
                directory.append(QChar(data[i]));
            }
            break;
        }
        link.RegCloseKey(key);
    }
    if (!directory.endsWith(QLatin1Char('\\'))) directory.append(QLatin1Char('\\'));
    return directory;
}

QString ProposedTarget(const QString& directory, const std::string& source) {
    if (source == HOST_FLOPPY_A_PATH) return directory + QStringLiteral("DriveA.dsk");
    if (source == HOST_FLOPPY_B_PATH) return directory + QStringLiteral("DriveB.dsk");
    const size_t cut = source.find_last_of("\\/");
    return directory +
           QString::fromStdString(cut == std::string::npos ? source : source.substr(cut + 1));
}

// Sends every track of the drive to the open handheld file; false when the
// transfer stopped (the target is then closed and deleted).
bool SendTracks(QWidget* owner, DiskDrives& drives, uint8_t drive, const DiskGeometry& g,
                const LinkLibraryEntries& link, HANDLE file, const std::u16string& target,
                CProgressDlg& progress) {
    std::vector<uint8_t> track(size_t(g.sectors) * SECTOR_SIZE);
    uint64_t total = 0;
    // Once the message is answered, the handle is closed first and then the file is deleted by
    // name. The result is false so that a failing step can end SendTracks with return stop(...).
    auto stop = [&](const QString& text) {
        Tell(owner, QMessageBox::Warning, text);
        link.CloseHandle(file);
        link.DeleteFile(target.c_str());
        return false;
    };
    for (uint32_t c = 0; c < g.cylinders; ++c)
        for (uint32_t h = 0; h < g.heads; ++h) {
            if (const uint8_t status = ReadTrack(drives, drive, h, c, g, track))
                return stop(QStringLiteral("Error reading disk image! (%1)").arg(status));
            for (size_t offset = 0; offset < track.size(); offset += TRANSFER_CHUNK) {
                // The last piece of a track may be shorter: 18 sectors of 512 bytes are 9216
                // bytes, sent as 4096, 4096 and 1024.
                const DWORD piece = DWORD(std::min<size_t>(TRANSFER_CHUNK, track.size() - offset));
                DWORD written = 0;
                if (!link.WriteFile(file, track.data() + offset, piece, &written, nullptr) ||
                    written != piece)
                    return stop(QStringLiteral("Error writing disk image!"));
                total += piece;
                progress.Step(QStringLiteral("Transfered: %1K").arg(total / 1024));
                // Asked after the piece is written, so even a cancel noticed on the last piece
                // deletes the target.
                if (progress.TakeCancel()) return stop(QStringLiteral("Disk Transfer cancelled!"));
            }
        }
    link.CloseHandle(file);
    return true;
}

} // namespace

void DumpDisk(QWidget* owner, DiskDrives& drives, uint8_t drive, const std::string& target) {
    DiskGeometry g;
    QueryGeometry(drives, drive, g);
    std::vector<uint8_t> track(size_t(g.sectors) * SECTOR_SIZE);
    // Created before the progress window opens, so a failure is reported with no window to finish.
    Result<HostFile> created = HostFile::Create(target, 0, true);
    if (!created) {
        TellWithCode(owner, "Error creating disk image file!", FileErrorNumber(created.error));
        return;
    }
    HostFile& file = created.value;
    CProgressDlg progress(QStringLiteral("Creating Disk Image"), int(g.cylinders) + 1, owner);
    progress.Start(true);
    auto stop = [&](QMessageBox::Icon icon, const QString& text) {
        Tell(owner, icon, text);
        file.Close();
        DeleteHostFile(target);
    };
    bool complete = true;
    // complete ends this loop too, since a break in the head loop leaves only that loop.
    for (uint32_t c = 0; c < g.cylinders && complete; ++c) {
        progress.Step(QStringLiteral("Dumping Track: %1 ").arg(c, 2, 10, QLatin1Char('0')));
        if (progress.TakeCancel()) {
            stop(QMessageBox::Warning, QStringLiteral("Disk Dump cancelled!"));
            complete = false;
            break;
        }
        for (uint32_t h = 0; h < g.heads; ++h) {
            if (const uint8_t status = ReadTrack(drives, drive, h, c, g, track)) {
                stop(QMessageBox::Warning, QStringLiteral("Error reading disk! (%1)").arg(status));
                complete = false;
                break;
            }
            const Result<size_t> written = file.Write(track.data(), track.size());
            if (!written || written.value != track.size()) {
                stop(QMessageBox::Warning, QStringLiteral("Error writing disk image! (%1)")
                                               .arg(FileErrorNumber(written.error)));
                complete = false;
                break;
            }
        }
    }
    progress.Finish(QStringLiteral("Dump Complete!"));
    if (complete) file.Close();
}

void TransferDisk(QWidget* owner, Machine& machine, DiskDrives& drives, uint8_t drive,
                  const LinkLibraryEntries& link) {
    DiskGeometry g;
    QueryGeometry(drives, drive, g);
    const DiskDrive* record = FindDrive(drives, drive);
    const std::string source = record ? record->path : std::string();
    // Counts the chunks SendTracks will send, with 8 sectors of 512 bytes to a chunk: 18 sectors
    // round up to 3, so 80 cylinders and 2 heads make 480 pieces. The step added below matches the
    // connection text.
    const int pieces = int(g.heads * g.cylinders * ((g.sectors + 7) / 8));
    CProgressDlg progress(QStringLiteral("Transferring Disk Image"), pieces + 1, owner);
    progress.Start(true);
    progress.Step(QStringLiteral("Establishing communication with CE Device"));
    // The ports stay closed while the link is in use; each way out below has to open them again.
    machine.Components.CloseHostPorts(machine);

    if (link.RapiInit() == E_FAIL) {
        // Saying "Transfer Complete!" here would report a failure as success.
        Tell(owner, QMessageBox::Warning,
             QStringLiteral("Could not establish communication with the CE device!"));
        progress.Finish(QStringLiteral("Transfer Failed!"));
        machine.Components.OpenHostPorts(machine);
        return;
    }
    QString target = ProposedTarget(HandheldDirectory(link), source);
    for (;;) {
        CTransferDlg dialog(Answerable(owner), target);
        if (dialog.exec() != QDialog::Accepted) break;
        target = dialog.Target();
        const std::u16string wide = Wide(target);
        // Access 0 with OPEN_EXISTING opens the file only when it is there and leaves its content
        // alone, which makes this a mere test of existence.
        const HANDLE probe =
            link.CreateFile(wide.c_str(), 0, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
        if (probe != INVALID_HANDLE_VALUE) {
            link.CloseHandle(probe);
            const auto answer = QMessageBox::warning(
                Answerable(owner), owner->window()->windowTitle(),
                QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(target),
                QMessageBox::Yes | QMessageBox::No);
            // Back to the dialog with the name just typed, so the user can alter it.
            if (answer != QMessageBox::Yes) continue;
        }
        // A valid handle goes to SendTracks, which closes it on success and on a stop alike, so it
        // is not closed here.
        const HANDLE file = link.CreateFile(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
        if (file == INVALID_HANDLE_VALUE)
            Tell(owner, QMessageBox::Warning, QStringLiteral("Error creating disk image file!"));
        else
            SendTracks(owner, drives, drive, g, link, file, wide, progress);
        break;
    }
    link.RapiUninit();
    progress.Finish(QStringLiteral("Transfer Complete!"));
    machine.Components.OpenHostPorts(machine);
}

} // namespace vemlo
