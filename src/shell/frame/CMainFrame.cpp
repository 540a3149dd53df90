/*
 * Runs the main window: it turns menu commands, drops, close requests and activation changes into
 * actions on the machine and its owner. OnCommand is the hub for menu commands. Work that opens a
 * dialog goes through RunSuspended, which halts the machine for its duration and counts as an
 * Operation; restarts and closes asked for during an Operation are noted in flags and run by
 * RunWaitingRequests after the outermost one ends. activationReported_ holds what the system last
 * said, applicationActive_ what the frame has acted on; the two differ while Blocked() holds an
 * activation back.
 */
#include "shell/frame/CMainFrame.h"

#include "machine/MachineLifecycle.h"
#include "pc/AssembledMachine.h"
#include "pc/SessionRecorder.h"
#include "shell/audio/AudioOutput.h"
#include "shell/dialogs/CAboutPage.h"
#include "shell/dialogs/CShutDownDlg.h"
#include "shell/dialogs/ProgramIcon.h"
#include "shell/frame/CStatusLine.h"
#include "shell/frame/DisplayWindow.h"
#include "shell/frame/FrameOwner.h"
#include "shell/frame/GuestTypist.h"
#include "shell/frame/RecentImages.h"
#include "shell/pages/CImageFilesPage.h"
#include "shell/pages/CPalletteSheet.h"
#include "shell/pages/SettingsSheets.h"
#include "shell/run/RunDrives.h"
#include "video/PaletteSettings.h"
#include "video/VideoBios.h"

#include "shell/frame/StateCommands.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <array>

namespace vemlo {

namespace {

// The mode the display configuration starts the adapter in.
constexpr uint8_t INITIAL_VIDEO_MODE = 3;
// How often images handed over during a dialog are offered again.
constexpr int OFFER_RETRY_MS = 500;

// One row of the menu bar; Popup names the menu it belongs to, and a null Key means no shortcut.
struct MenuItem {
    const char* Popup;
    uint32_t Command; // 0: a separator
    const char* Text;
    const QKeySequence* Key = nullptr;
    bool Checkable = false;
};

// Rows stand in menu order, and rows of one popup must stay together: BuildMenu starts a new menu
// whenever the name changes, so a File row after the Edit rows would open a second File menu.
const std::array<MenuItem, 31> MENU = {{
    {"File", ID_FILE_DISK_DRIVES, "&Disk Drives"},
    {"File", ID_FILE_SAVE_SCREENSHOT, "Save Scree&nshot"},
    {"File", 0, nullptr},
    {"File", ID_FILE_SAVE_STATE, "Sa&ve State..."},
    {"File", ID_FILE_LOAD_STATE, "&Load State..."},
    {"File", ID_FILE_QUICK_SAVE, "&Quick Save", &QUICK_SAVE_KEY},
    {"File", ID_FILE_QUICK_LOAD, "Quick L&oad", &QUICK_LOAD_KEY},
    {"File", 0, nullptr},
    {"File", ID_FILE_RECORD_SESSION, RECORD_SESSION_TEXT},
    {"File", 0, nullptr},
    {"File", ID_FILE_RESTART, "&Restart"},
    {"File", ID_FILE_SUSPEND, "&Suspend"},
    {"File", ID_APP_EXIT, "Shu&t Down"},
    {"Edit", ID_EDIT_PASTE, "&Paste"},
    {"Edit", ID_EDIT_STOP_TYPING, "&Stop Typing"},
    {"Edit", ID_EDIT_COPY_TEXT, "&Copy Text"},
    {"Machine", ID_MACHINE_CTRL_ALT_DEL, "Send Ctrl+Alt+&Del"},
    {"Settings", ID_SETTINGS_DISPLAY, "&Display"},
    {"Settings", ID_SETTINGS_PALLETTE, "&Pallette"},
    {"Settings", 0, nullptr},
    {"Settings", ID_SETTINGS_HARDWARE, "&Hardware"},
    {"Settings", ID_SETTINGS_COMMUNICATION, "&Communication"},
    {"View", ID_VIEW_FULL_SCREEN, "&Full Screen\tAlt+Enter", nullptr, true},
    {"View", 0, nullptr},
    {"View", ID_VIEW_ASPECT, "Keep &4:3 Shape", nullptr, true},
    {"View", ID_VIEW_INTEGER, "&Whole Multiples", nullptr, true},
    {"View", ID_VIEW_STRETCH, "Stretch to &Window", nullptr, true},
    {"View", 0, nullptr},
    {"View", ID_VIEW_SMOOTH, "S&mooth Pixels", nullptr, true},
    {"View", ID_VIEW_STATUS_LINE, "Status &Line", nullptr, true},
    {"Help", ID_HELP_ABOUT, "About..."},
}};

} // namespace

CMainFrame::CMainFrame(FrameOwner& app) : app_(app) {
    setObjectName(QStringLiteral("id128"));
    setWindowTitle(QStringLiteral("Vemlo-PC"));
    setWindowIcon(ProgramIcon()); // 128 large, 130 small
    // The display must exist before BuildMenu, which adds the shortcut keys to its FrameKeys.
    display_ = new DisplayWindow(this);
    setCentralWidget(display_);
    BuildMenu();
    BuildRecentMenu();
    statusLine_ = new CStatusLine(app_.Pc(), this);
    setStatusBar(statusLine_);
    LoadView();
    typist_ = MakeTypist();
    setAcceptDrops(true);
    // The picture as wide as the design's client, unless the screen is smaller.
    QSize size = sizeHint();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        size = size.boundedTo(screen->availableSize());
        resize(size);
        // Shifts the window by the distance between the two centres, measured with its frame:
        // screen centre (960, 540), frame centre (400, 300) and pos (0, 0) give (560, 240).
        move(screen->availableGeometry().center() - frameGeometry().center() + pos());
    } else {
        resize(size);
    }
    // Catches an activation that came before the signal is connected.
    activationReported_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &CMainFrame::OnApplicationState);
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::BuildMenu() {
    QMenu* popup = nullptr;
    const char* popupName = nullptr;
    for (const MenuItem& item : MENU) {
        // Compared as text, since equal literals need not share an address.
        if (!popupName || std::string_view(popupName) != item.Popup) {
            popupName = item.Popup;
            popup = menuBar()->addMenu(QString::fromLatin1(item.Popup));
        }
        if (item.Command == 0) {
            popup->addSeparator();
            continue;
        }
        QAction* action = popup->addAction(QString::fromLatin1(item.Text));
        action->setObjectName(QStringLiteral("id%1").arg(item.Command));
        action->setData(item.Command);
        action->setCheckable(item.Checkable);
        if (item.Key) {
            // Shown in the menu, and kept from the guest by the display.
            action->setShortcut(*item.Key);
            display_->FrameKeys.push_back(*item.Key);
        }
        connect(action, &QAction::triggered, this,
                [this, command = item.Command] { OnCommand(command); });
    }
}

QAction* CMainFrame::CommandAction(uint32_t command) const {
    // A separator carries no data, which reads as 0; the isSeparator test keeps it from answering
    // for command 0. The result is null when no action matches.
    for (QAction* action : menuBar()->findChildren<QAction*>())
        if (action->data().toUInt() == command && !action->isSeparator()) return action;
    return nullptr;
}

void CMainFrame::OnCommand(uint32_t command) {
    switch (command) {
    case ID_FILE_SUSPEND:
        showMinimized();
        break; // losing the activation pauses the machine
    case ID_FILE_RESTART:
        if (operations_ > 0 && !restarting_)
            restartWaiting_ = true;
        else
            Restart(); // nothing, during a restart: it serves this request too
        break;
    case ID_APP_EXIT:
        app_.ShutDown();
        break;
    case ID_TEARDOWN:
        // Never under a start or a restart that still builds the machine.
        if (operations_ == 0) app_.TeardownMachine();
        break;
    case ID_HELP_ABOUT:
        ShowAbout();
        break;
    case ID_SETTINGS_DISPLAY:
        RunModal(*MakeDisplaySheet(app_.Pc(), this));
        break;
    case ID_SETTINGS_HARDWARE:
        RunModal(*MakeHardwareSheet(app_.Pc(), app_.Audio(), this));
        break;
    case ID_SETTINGS_COMMUNICATION:
        RunModal(*MakeCommunicationSheet(app_.Pc(), this));
        break;
    case ID_SETTINGS_PALLETTE:
        EditPallette();
        break;
    case ID_FILE_SAVE_SCREENSHOT:
        SaveScreenshot();
        break;
    case ID_FILE_RECORD_SESSION:
        ToggleRecording();
        break;
    case ID_EDIT_PASTE:
        Paste();
        break;
    case ID_EDIT_STOP_TYPING:
        typist_->Stop();
        break;
    case ID_EDIT_COPY_TEXT:
        CopyText();
        break;
    case ID_MACHINE_CTRL_ALT_DEL:
        SendCtrlAltDel();
        break;
    case ID_VIEW_FULL_SCREEN:
        ToggleFullScreen();
        break;
    case ID_VIEW_ASPECT:
    case ID_VIEW_INTEGER:
    case ID_VIEW_STRETCH:
        ChooseScaling(command);
        break;
    case ID_VIEW_SMOOTH:
        ToggleSmooth();
        break;
    case ID_VIEW_STATUS_LINE:
        ToggleStatusLine();
        break;
    case ID_FILE_SAVE_STATE:
    case ID_FILE_LOAD_STATE:
    case ID_FILE_QUICK_SAVE:
    case ID_FILE_QUICK_LOAD:
        RunStateCommand(command);
        break;
    case ID_FILE_DISK_DRIVES: {
        CDiskDrivesSheet sheet(app_.Pc(), this);
        sheet.ImageFiles()->WelcomeImage = app_.Drives().WelcomeImage();
        RunModal(sheet);
        RememberOpenImages();
        break;
    }
    default:
        break;
    }
}

void CMainFrame::BringToFront() {
    // showNormal brings back a minimized window, which raise and activateWindow do not do.
    showNormal();
    raise();
    activateWindow();
}

// Marks work during which restarts, closes and image offers have to wait. Instances nest:
// closeEvent holds one while AskBeforeClosing runs a dialog with a second, and just the last to
// end, at count 0, does the follow-up work in the destructor.
CMainFrame::Operation::Operation(CMainFrame& frame) : frame_(frame) {
    ++frame_.operations_;
}

CMainFrame::Operation::~Operation() {
    if (--frame_.operations_ > 0) return;
    // Disabling the frame for a progress window or a dialog took the focus
    // from the display; the keys typed next belong to the guest again.
    frame_.display_->setFocus();
    // Needs the count already lowered, because Blocked() would otherwise still refuse the
    // activation.
    frame_.TakeUpActivation();
    // waitingPosted_ keeps a second call from being queued before the first has run.
    if ((frame_.restartWaiting_ || frame_.closeWaiting_) && !frame_.waitingPosted_) {
        // Posted, so that a close event being answered now is finished first.
        frame_.waitingPosted_ = true;
        QMetaObject::invokeMethod(
            &frame_, [frame = &frame_] { frame->RunWaitingRequests(); }, Qt::QueuedConnection);
    }
}

void CMainFrame::RunWaitingRequests() {
    waitingPosted_ = false;
    if (operations_ > 0) return; // posted again when that one ends
    if (app_.MachineEnded()) {
        restartWaiting_ = closeWaiting_ = closeWaitingWithoutAsking_ = false;
        return;
    }
    if (closeWaiting_) {
        // A restart still waiting runs after the question, when the answer is No.
        closeWaiting_ = false;
        // Restores the answer noted when the close was asked for, as an activation since then may
        // have reset it.
        if (closeWaitingWithoutAsking_) app_.CloseWithoutAsking = true;
        closeWaitingWithoutAsking_ = false;
        close();
        return;
    }
    if (restartWaiting_) Restart();
}

bool CMainFrame::Blocked() const {
    // The isEnabled test covers a progress window or dialog that has disabled the frame outside an
    // Operation.
    return operations_ > 0 || !isEnabled();
}

// show runs with the machine suspended and must return a value, since result is kept across the
// resume. The Operation ends on return, so a caller that holds none itself already stands outside
// it when it acts on the result.
template <typename Show> auto CMainFrame::RunSuspended(Show show) {
    Operation operation(*this);
    Machine& machine = app_.Pc().GetMachine();
    SuspendMachine(machine);
    const auto result = show();
    ResumeMachine(machine);
    setFocus();
    return result;
}

void CMainFrame::RunStateCommand(uint32_t command) {
    if (app_.MachineEnded()) return;
    AssembledMachine& pc = app_.Pc();
    // The lambda's return type is deduced, so the four calls must agree in theirs.
    RunSuspended([&] {
        switch (command) {
        case ID_FILE_SAVE_STATE:
            return SaveStateAs(pc, this);
        case ID_FILE_LOAD_STATE:
            return LoadStateFrom(pc, this);
        case ID_FILE_QUICK_SAVE:
            return QuickSave(pc);
        default:
            return QuickLoad(pc);
        }
    });
}

int CMainFrame::RunModal(QDialog& dialog) {
    return RunSuspended([&dialog] { return dialog.exec(); });
}

void CMainFrame::ShowMessage(const QString& text) {
    RunSuspended([&] {
        return app_.Pc().GetMachine().Ui.ShowMessageBox(text.toStdString(), "Vemlo-PC",
                                                        MessageIcon::Warning, MessageButtons::Ok);
    });
}

void CMainFrame::InsertImage(const QString& path) {
    if (app_.MachineEnded()) return;
    UserInterface& ui = app_.Pc().GetMachine().Ui;
    const bool restart = RunSuspended([&] {
        const char* question = nullptr;
        const RunDrives::Inserted inserted = app_.Drives().Insert(path);
        // Remembered only when a drive took it, so a refused image is not listed as a recent one.
        if (inserted != RunDrives::Inserted::NONE) RememberImage(app_.Pc().Settings(), path);
        switch (inserted) {
        case RunDrives::Inserted::NONE:
            return false;
        case RunDrives::Inserted::FLOPPY_A:
            question = "The disk image is in drive A: now.\n\n"
                       "Restart the emulation to boot from it?";
            break;
        case RunDrives::Inserted::HARD_DISK_C:
            question = "Changes to the hard disk image file will only take effect next time you "
                       "restart the emulation.\n\nRestart the emulation now?";
            break;
        }
        return ui.ShowMessageBox(question, "Vemlo-PC", MessageIcon::Question,
                                 MessageButtons::YesNo) == MessageResult::Yes;
    });
    // Asked for after RunSuspended has ended its Operation; inside it, OnCommand would only set
    // restartWaiting_.
    if (restart) OnCommand(ID_FILE_RESTART);
}

void CMainFrame::OfferImages(const QStringList& images) {
    if (app_.MachineEnded()) return;
    // The list is copied into the timer call, so the whole offer comes again after OFFER_RETRY_MS,
    // as often as needed.
    if (Blocked()) {
        // Asked once the dialog or operation under way is over.
        QTimer::singleShot(OFFER_RETRY_MS, this, [this, images] { OfferImages(images); });
        return;
    }
    UserInterface& ui = app_.Pc().GetMachine().Ui;
    for (const QString& path : images) {
        const QString question =
            RunDrives::GoesIntoA(path)
                ? QStringLiteral("Vemlo-PC was started again with the disk image\n%1\n\n"
                                 "Insert it into drive A:?")
                : QStringLiteral("Vemlo-PC was started again with the hard disk image\n%1\n\n"
                                 "Use it as drive C:?");
        const bool yes = RunSuspended([&] {
            return ui.ShowMessageBox(question.arg(path).toStdString(), "Vemlo-PC",
                                     MessageIcon::Question,
                                     MessageButtons::YesNo) == MessageResult::Yes;
        });
        // Outside the question's RunSuspended, so InsertImage opens a suspension of its own and a
        // restart it triggers is not put off.
        if (yes) InsertImage(path);
    }
}

namespace {

// The one local file a drag carries; empty for anything else.
QString DraggedFile(const QMimeData* data) {
    // Two files dragged together give an empty string, just like plain text or a web address, so
    // neither is accepted.
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().front();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

} // namespace

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (!Blocked() && !DraggedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const QString path = DraggedFile(event->mimeData());
    // Tested again, since an operation may have begun between the enter and the drop.
    if (Blocked() || path.isEmpty()) return;
    event->acceptProposedAction();
    // After the drop has ended, so that the file manager is not kept waiting
    // for the answer.
    QMetaObject::invokeMethod(
        this, [this, path] { InsertImage(path); }, Qt::QueuedConnection);
}

void CMainFrame::ShowAbout() {
    CInformationSheet sheet(this);
    RunModal(sheet);
}

void CMainFrame::EditPallette() {
    Video& video = app_.Pc().VideoState();
    RunSuspended([&] {
        const PaletteEditCheck check = CanEditPalette(video);
        if (!check.Allowed) {
            QMessageBox::information(this, windowTitle(), QString::fromLatin1(check.Message));
            return false;
        }
        CPalletteSheet sheet(app_.Pc(), this);
        const bool accepted = sheet.exec() == QDialog::Accepted;
        if (accepted) video.Adapter.FullRedrawPending = true;
        return accepted;
    });
}

// Stops the machine, puts the adapter back to its starting mode, then starts the machine again,
// deterministically when it is to be recorded. A call during a restart returns at once, which
// OnCommand relies on.
void CMainFrame::Restart(bool recording) {
    if (app_.MachineEnded() || restarting_) return;
    // A record holds one run from power-on: a restart ends it.
    if (!recording) StopRecording();
    Operation operation(*this);
    restarting_ = true;
    restartWaiting_ = false; // every restart asked for so far is this one
    Machine& machine = app_.Pc().GetMachine();
    Video& video = app_.Pc().VideoState();
    // The thread goes first, so that nothing draws while the adapter is reset.
    if (StopMachine(machine) && video.Memory) {
        {
            // The lock covers just the mode change; the inner block frees it before ReloadPalette.
            MachineLockGuard lock(machine.Lock);
            SetVideoMode(video, INITIAL_VIDEO_MODE);
        }
        ReloadPalette(video);
    }
    // Begins before the start below, so the record covers the run from its first moment.
    if (recording) app_.Recorder().Begin();
    if (recording ? RestartDeterministic(machine, true) : RestartMachine(machine))
        statusLine_->SetRecording(recording);
    restarting_ = false;
    // A restart may finish in the background or minimized, where no new deactivation will come to
    // halt the machine that has just been started.
    if (!applicationActive_ || isMinimized()) SuspendMachine(machine);
}

void CMainFrame::RequestClose() {
    if (operations_ > 0)
        CloseAfterOperation();
    else
        close();
}

void CMainFrame::CloseAfterOperation() {
    // Asked (or not, as it is now) once the operation under way has finished.
    closeWaiting_ = true;
    // Once one waiting request was to close without asking, later ones cannot undo it: true ||
    // false stays true.
    closeWaitingWithoutAsking_ = closeWaitingWithoutAsking_ || app_.CloseWithoutAsking;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Refused by default, so each early return keeps the window; only the paths that tear the
    // machine down accept.
    event->ignore();
    if (operations_ > 0) {
        CloseAfterOperation();
        return;
    }
    Operation operation(*this);
    if (!app_.CloseWithoutAsking) {
        AskBeforeClosing(event);
        return;
    }
    app_.TeardownMachine();
    event->accept();
}

// Called with closeEvent's Operation still open. The event stays ignored unless the user confirms
// a shutdown; after No, a restart already waiting runs once that Operation has ended.
void CMainFrame::AskBeforeClosing(QCloseEvent* event) {
    CShutDownDlg dialog(this, CShutDownDlg::CHOICE_SHUT_DOWN);
    const bool yes = RunModal(dialog) == QDialog::Accepted;
    if (yes && dialog.Choice() == CShutDownDlg::CHOICE_SHUT_DOWN) {
        app_.CloseWithoutAsking = true;
        app_.TeardownMachine();
        event->accept();
        return;
    }
    // Calls Restart directly: OnCommand would see closeEvent's Operation and only note the
    // request.
    if (yes) Restart();
    setFocus();
}

void CMainFrame::focusInEvent(QFocusEvent* event) {
    QMainWindow::focusInEvent(event);
    // Keys belong to the guest, so focus given to the frame is passed on to the display.
    display_->setFocus();
}

void CMainFrame::OnApplicationState(Qt::ApplicationState state) {
    activationReported_ = state == Qt::ApplicationActive;
    if (activationReported_) {
        TakeUpActivation();
        return;
    }
    // An activation that was reported but held back has not been acted on, so there is nothing to
    // undo.
    if (!applicationActive_) return;
    applicationActive_ = false;
    OnDeactivated();
}

// Acts on a reported activation once. It is called both when the report arrives and when the last
// Operation ends, so one held back by Blocked() is made good then.
void CMainFrame::TakeUpActivation() {
    // Arriving while the progress window or a dialog is open, the activation
    // waits; it is the program's first one when the window manager activates
    // the frame during the start.
    if (Blocked() || !activationReported_ || applicationActive_) return;
    applicationActive_ = true;
    OnActivated(true);
}

// Handles two events: a change of window state, where restoring resumes the machine just if the
// application is active, and the activation of this window.
void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        // Minimized, the program is as good as in the background.
        if (isMinimized())
            OnDeactivated();
        else if (applicationActive_)
            OnActivated(true);
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // From one of the program's own windows, or the program's first
        // activation when the application state has not been reported yet.
        activationReported_ = true;
        if (Blocked()) return;
        // Read before the flag is set: coming back from one of the program's own dialogs gives
        // false, so OnActivated does not resume the machine again.
        const bool fromOutside = !applicationActive_;
        applicationActive_ = true;
        OnActivated(fromOutside);
    }
}
// Suspends the machine in both cases. In the background or minimized, a close goes through without
// the question until OnActivated clears CloseWithoutAsking; when Blocked(), that flag is left as
// it is and the frame is raised instead.
void CMainFrame::OnDeactivated() {
    if (!Blocked()) {
        app_.CloseWithoutAsking = true;
    } else {
        raise();
        update();
    }
    SuspendMachine(app_.Pc().GetMachine());
}

void CMainFrame::OnActivated(bool fromOutside) {
    if (Blocked()) return;
    const bool minimized = isMinimized();
    if (fromOutside && !minimized) app_.CloseWithoutAsking = false;
    display_->setFocus();
    // A minimized frame leaves the machine and CloseWithoutAsking as they are; restoring it while
    // the application is active comes here again through changeEvent.
    if (minimized) return;
    Machine& machine = app_.Pc().GetMachine();
    if (fromOutside) ResumeMachine(machine);
    machine.RequestSleep(RESUME_SLEEP_MS);
}

} // namespace vemlo
