#include "shell/app/CEmulatorApp.h"

#include "host/SettingsTable.h"
#include "machine/MachineLifecycle.h"
#include "pc/SessionRecorder.h"
#include "shell/app/ProgramCommandLine.h"
#include "shell/frame/CMainFrame.h"
#include "shell/frame/DisplayWindow.h"
#include "shell/pages/CSoundPage.h"
#include "shell/run/RunSettings.h"
#include "video/Display.h"

#include <QDir>

#include <QApplication>
#include <QScreen>

#include <algorithm>
#include <cstdio>

namespace vemlo {

namespace {

constexpr int START_MESSAGE_WAIT_MS = 1000;

// The host screen's bits per pixel (at most 8 are used), or fewer when the
// settings ask for the grey-level surface.
int HostDepth(SettingsStore& settings) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenDepth = screen ? screen->depth() : 8;
    return std::min(screenDepth, int(ReadSetting(settings, settings::SURFACE_DEPTH)));
}

} // namespace

CEmulatorApp::CEmulatorApp(std::unique_ptr<SettingsBackend> settings, QString instanceKey)
    : pc_(MakePc(std::move(settings))), recorder_(std::make_unique<SessionRecorder>(*pc_)),
      drives_(std::make_unique<RunDrives>(*pc_, *runSettings_)), instance_(std::move(instanceKey)) {
}

std::unique_ptr<AssembledMachine> CEmulatorApp::MakePc(std::unique_ptr<SettingsBackend> settings) {
    auto run = std::make_unique<RunSettingsBackend>(std::move(settings));
    runSettings_ = run.get();
    return std::make_unique<AssembledMachine>(std::move(run), ui_);
}

CEmulatorApp::~CEmulatorApp() {
    // The machine's thread ends before the windows it draws into.
    TeardownMachine();
    ui_.SetFrame(nullptr);
    frame_.reset();
}

bool CEmulatorApp::Start(const QStringList& arguments) {
    const QStringList images = ParseProgramCommandLine(arguments.mid(1)).Images;
    if (!instance_.Claim(images)) {
        anotherInstance_ = true;
        return false;
    }

    frame_ = std::make_unique<CMainFrame>(*this);
    DisplayWindow* display = frame_->Display();
    ui_.SetFrame(frame_.get());
    connect(&instance_, &SingleInstance::BringToFront, frame_.get(), &CMainFrame::BringToFront);
    // Asked once the request is read and answered, not inside its reading.
    connect(&instance_, &SingleInstance::ImagesHanded, frame_.get(), &CMainFrame::OfferImages,
            Qt::QueuedConnection);
    Machine& machine = pc_->GetMachine();
    display->Attach(&pc_->GetDisplay(),
                    [this, &machine](uint32_t message, uint32_t code, uint32_t sideKey,
                                     const KeyModifiers& modifiers) {
                        if (recorder_->Recording()) {
                            KeyScriptStep step;
                            step.message = message;
                            step.code = code;
                            step.sideKey = sideKey;
                            recorder_->Give(step);
                            return true;
                        }
                        MachineLockGuard lock(machine.Lock);
                        return pc_->Devices().TranslateHostKey(message, code, modifiers);
                    });
    display->Pointer = [this](uint32_t message, int guestX, int guestY, uint32_t flags) {
        if (!recorder_->Recording())
            return SendMouseMessage(pc_->GetDisplay(), message, guestY, guestX, flags);
        KeyScriptStep step;
        step.kind = KeyScriptStep::MOUSE;
        step.message = message;
        step.code = flags;
        step.x = guestX;
        step.y = guestY;
        recorder_->Give(step);
        return true;
    };

    // A close or a restart that arrives meanwhile waits for the machine to be built.
    CMainFrame::Operation start(*frame_);
    frame_->show();
    frame_->repaint();
    // The window is on the screen before the machine is built.
    QCoreApplication::processEvents(QEventLoop::AllEvents, START_MESSAGE_WAIT_MS);

    // The guest may read the command line as well. The display logic draws
    // the client area at its fixed size; the window scales that picture.
    pc_->Install(arguments.mid(1).join(' ').toStdString(), CLIENT_WIDTH, CLIENT_HEIGHT,
                 HostDepth(pc_->Settings()), display);
    // Where images named in the Windows form are looked for by default.
    QDir().mkpath(QString::fromStdString(settings::PerUserDataDirectory()));
    drives_->UseImages(images);
    drives_->Install();
    OpenAudio();
    if (StartMachine(machine) && StartEmulationThread(machine)) {
        frame_->RememberOpenImages();
        // Said once, when the window and the machine are there.
        if (const QString problems = drives_->StartProblems(); !problems.isEmpty())
            QMetaObject::invokeMethod(
                frame_.get(), [frame = frame_.get(), problems] { frame->ShowMessage(problems); },
                Qt::QueuedConnection);
        return true;
    }
    frame_->OnCommand(ID_FILE_SUSPEND);
    return false;
}

void CEmulatorApp::OpenAudio() {
    ApplySoundSettings(audio_, pc_->Settings());
    std::string why;
    if (audio_.Open(pc_->GetMachine().Speaker.Ring(), why))
        ui_.SetAudio(&audio_);
    else
        std::fprintf(stderr, "VemloPC: no sound output (%s); running without sound\n", why.c_str());
}

void CEmulatorApp::TeardownMachine() {
    // A record ends with the machine, at its next display tick.
    if (std::string error; !recorder_->Stop(error))
        std::fprintf(stderr, "VemloPC: %s\n", error.c_str());
    machineEnded_ = true;
    ui_.CancelMessages();
    vemlo::TeardownMachine(pc_->GetMachine());
    ui_.SetAudio(nullptr);
    audio_.Close();
}

void CEmulatorApp::ShutDown() {
    CloseWithoutAsking = true;
    if (frame_) frame_->RequestClose();
}

} // namespace vemlo
