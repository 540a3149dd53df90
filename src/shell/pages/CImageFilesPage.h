// The "Image Files" page of "Disk Drives": what each drive is bound to, and
// Insert, Eject and New for every drive, Dump of a host floppy into an image
// file and Transfer of an image to a connected handheld. Floppy changes act on
// the running machine at once; hard-disk changes are stored for the next start.
#pragma once

#include "host/HostPaths.h"
#include "shell/disktools/LinkLibrary.h"
#include "shell/pages/CPropertySheet.h"

#include <QString>

#include <array>
#include <functional>

class QLineEdit;
class QPushButton;

namespace vemlo {

class AssembledMachine;
struct DiskDrives;

// What a file dialog of the page is asked for.
struct FileDialogRequest {
    bool Save = false;
    QString DefaultSuffix;
    QString ProposedName; // a bare name or a path
    QString Filter;
    QString Directory; // native
};

class CImageFilesPage final : public CPropertyPage {
    Q_OBJECT
  public:
    static constexpr int ID_PAGE = 137;

    CImageFilesPage(AssembledMachine& pc, QWidget* parent);

    // The file dialog; returns the chosen native path or empty for Cancel.
    // Replaceable, so that tests can answer it.
    std::function<QString(QWidget* owner, const FileDialogRequest&)> ChooseFile;
    // Where the link library is looked for: the program's own directory.
    QString LibraryDirectory;
    // The program's own welcome disk, while a drive holds it: the user's
    // settings never name it, and no dialog proposes it.
    QString WelcomeImage;

    bool HasLinkLibrary() const { return library_.Loaded(); }

  protected:
    void OnFirstActivation() override;

  private:
    enum Action { ACTION_EJECT, ACTION_INSERT, ACTION_NEW, ACTION_DUMP, ACTION_TRANSFER };
    struct DriveRow {
        QLineEdit* Text = nullptr;
        std::array<QPushButton*, 5> Buttons{}; // by Action; Dump absent for hard disks
    };

    void OnButton(size_t slot, Action action);
    void Refresh(size_t slot);
    void InsertFloppy(size_t slot);
    void InsertHardDisk(size_t slot);
    void Eject(size_t slot);
    void NewFloppy(size_t slot);
    void NewHardDisk(size_t slot);
    void Dump(size_t slot);
    void Transfer(size_t slot);

    bool IsWelcomeImage(const std::string& path) const;
    QString Choose(size_t slot, bool save, bool dumpOrNew);
    Result<std::string> NativePath(const std::string& path, PathUse use) const;
    void StoreDrive(size_t slot, const std::string& path);
    void StoreCurrentDir(const std::string& path);
    void Inform(const QString& text);
    void Fail(const QString& text, long code);

    AssembledMachine& pc_;
    DiskDrives& drives_;
    LinkLibrary library_;
    std::array<DriveRow, 4> rows_;
};

} // namespace vemlo
