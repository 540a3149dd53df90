// File > Record Session...: a record holds one run from power-on, so the
// machine restarts in deterministic mode, its guest time held to the host's,
// and from then on the user's keys and pointer reach the guest through the
// session recorder, at the points where the headless runner's --replay feeds
// them back. Stop Recording, a restart or the end of the machine ends it.
#include "shell/frame/CMainFrame.h"

#include "host/SettingsTable.h"
#include "pc/SessionRecorder.h"
#include "shell/frame/CStatusLine.h"
#include "shell/frame/FrameOwner.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace vemlo {

namespace {

constexpr char QUESTION[] =
    "A recorded session starts at power-on: Vemlo-PC restarts the machine now, and "
    "what is not saved in it is lost.\n\nFrom the restart on the guest's time follows "
    "its instructions (its calendar starts at 1 January 2000) until Vemlo-PC ends, so "
    "that vemlo-run --replay plays the session back exactly, with the same disk "
    "images and settings.\n\nRestart and record?";

QString RecordFolder() {
    return QDir(QString::fromStdString(settings::PerUserDataDirectory())).filePath("Records");
}

} // namespace

void CMainFrame::ToggleRecording() {
    if (app_.Recorder().Recording()) {
        StopRecording();
        return;
    }
    if (app_.MachineEnded()) return;
    QMessageBox question(QMessageBox::Question, windowTitle(), QString::fromLatin1(QUESTION),
                         QMessageBox::Yes | QMessageBox::No, this);
    if (RunModal(question) != QMessageBox::Yes) return;
    QDir().mkpath(RecordFolder());
    QFileDialog files(this, QStringLiteral("Record Session"), RecordFolder(),
                      QStringLiteral("Session records (*.rec);;All files (*)"));
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setDefaultSuffix(QStringLiteral("rec"));
    if (RunModal(files) != QDialog::Accepted || files.selectedFiles().isEmpty()) return;
    const QString path = files.selectedFiles().front();
    std::string error;
    if (!app_.Recorder().Open(path.toStdString(), error)) {
        ShowMessage(QString::fromStdString(error));
        return;
    }
    Restart(true);
    if (!app_.Recorder().Recording()) return;
    CommandAction(ID_FILE_RECORD_SESSION)->setText(QString::fromLatin1(STOP_RECORDING_TEXT));
    Note(QStringLiteral("Recording the session into %1").arg(path));
}

void CMainFrame::StopRecording() {
    SessionRecorder& recorder = app_.Recorder();
    if (!recorder.Recording()) return;
    std::string error;
    const bool written = recorder.Stop(error);
    CommandAction(ID_FILE_RECORD_SESSION)->setText(QString::fromLatin1(RECORD_SESSION_TEXT));
    statusLine_->SetRecording(false);
    if (!written)
        ShowMessage(QString::fromStdString(error));
    else
        Note(QStringLiteral("Session recorded"), true);
}

} // namespace vemlo
