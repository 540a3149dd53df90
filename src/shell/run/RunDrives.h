// The drives of one run of the desktop program: the images named on its
// command line (for this run, in place of the stored drives), the welcome
// disk booted when no drive could be opened, the images that could not be
// opened at the start and why, and an image dropped on the window.
#pragma once

#include "machine/DiskComponent.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QTemporaryFile;

namespace vemlo {

class AssembledMachine;
class RunSettingsBackend;

class RunDrives final : DiskComponent {
  public:
    RunDrives(AssembledMachine& pc, RunSettingsBackend& settings);
    ~RunDrives();

    // Before the machine starts. A floppy-sized image goes to A: (then B:),
    // a larger one to C: (then D:); the drives not named stay empty for this
    // run. An image that finds no drive left is one of the start problems.
    void UseImages(const QStringList& images);

    // Joins the drive configuration of every start and restart, after the devices.
    void Install();

    // The images named in the settings or on the command line that the
    // start could not open, one line each with the reason; empty when none.
    QString StartProblems() const { return problems_.join(QLatin1Char('\n')); }

    // An image file put into a drive while the machine runs (the machine is
    // paused by the caller): a floppy-sized one goes into A: at once, a
    // larger one is bound to C: for the next restart; the binding is stored.
    // Failures are reported to the user; the drive then keeps what it had.
    enum class Inserted { NONE, FLOPPY_A, HARD_DISK_C };
    Inserted Insert(const QString& path);
    // Whether Insert puts the image into A: (else it binds it to C:).
    static bool GoesIntoA(const QString& path);

    // The images open in the drives now, the welcome disk left out.
    QStringList OpenImages() const;

    // The file the welcome disk is opened from; empty before it was needed.
    QString WelcomeImage() const;

  private:
    // After the devices opened the drives: the start problems noted once, and
    // the welcome disk where no drive could be opened.
    bool ConfigureDisks(Machine& machine) override;
    void NoteStartProblems();
    bool AnyDriveOpen() const;
    void InsertWelcomeDisk();

    AssembledMachine& pc_;
    RunSettingsBackend& settings_;
    std::unique_ptr<QTemporaryFile> welcome_;
    QStringList problems_;
    bool started_ = false;
};

} // namespace vemlo
