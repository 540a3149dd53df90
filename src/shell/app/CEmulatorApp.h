// The application: the start-up checks, one running program per user, the
// main frame and the start of the machine, and the Shut Down command.
#pragma once

#include "host/SettingsStore.h"
#include "pc/AssembledMachine.h"
#include "shell/app/QtUserInterface.h"
#include "shell/app/SingleInstance.h"
#include "shell/audio/AudioOutput.h"
#include "shell/frame/FrameOwner.h"
#include "shell/run/RunDrives.h"

#include <QObject>
#include <QString>

#include <memory>

namespace vemlo {

class CMainFrame;

class CEmulatorApp final : public QObject, public FrameOwner {
    Q_OBJECT
  public:
    // Needs a QApplication. The instance key names the single-instance lock.
    CEmulatorApp(std::unique_ptr<SettingsBackend> settings,
                 QString instanceKey = SingleInstance::CurrentKey());
    ~CEmulatorApp() override;

    // False ends the program: another instance runs (it is brought to the
    // front), or the frame or the machine could not be started. The
    // arguments are the program's (its name first); the disk images among
    // them are used for this run.
    bool Start(const QStringList& arguments);
    // Why Start returned false: true when another instance was brought forward
    // (and was handed the images, when it could be reached).
    bool AnotherInstanceRuns() const { return anotherInstance_; }
    bool AnotherInstanceReached() const { return instance_.Notified(); }

    void ShutDown() override;
    void TeardownMachine() override;
    bool MachineEnded() const override { return machineEnded_; }

    CMainFrame* MainFrame() const { return frame_.get(); }
    AssembledMachine& Pc() override { return *pc_; }
    RunDrives& Drives() override { return *drives_; }
    AudioOutput& Audio() override { return audio_; }
    SessionRecorder& Recorder() override { return *recorder_; }

  private:
    std::unique_ptr<AssembledMachine> MakePc(std::unique_ptr<SettingsBackend> settings);
    // The speaker to the host's sound server; without one, a note on
    // standard error and a silent machine.
    void OpenAudio();

    QtUserInterface ui_;
    RunSettingsBackend* runSettings_ = nullptr; // owned by the machine's settings store
    std::unique_ptr<AssembledMachine> pc_;
    std::unique_ptr<SessionRecorder> recorder_;
    std::unique_ptr<RunDrives> drives_;
    // Plays the machine's speaker ring: after the machine, so it ends first.
    AudioOutput audio_;
    SingleInstance instance_;
    std::unique_ptr<CMainFrame> frame_;
    bool machineEnded_ = false;
    bool anotherInstance_ = false;
};

} // namespace vemlo
