/*
 * Runs the main window: its menu, its dialogs, and the pausing of the machine when the program
 * loses the foreground. Menu actions all arrive at OnCommand, which passes them to the
 * application, to Restart or to a dialog. Dialogs go through RunModal, which suspends the machine
 * and raises modalDepth_; while Blocked sees that count, activation events are put off.
 * applicationActive_ holds the last activation taken up, and app_.CloseWithoutAsking decides
 * whether closeEvent asks first.
 */
#include "shell/CMainFrame.h"

#include "machine/MachineLifecycle.h"
#include "shell/CAboutPage.h"
#include "shell/CEmulatorApp.h"
#include "shell/CPalletteSheet.h"
#include "shell/CShutDownDlg.h"
#include "shell/DisplayWindow.h"
#include "shell/SettingsSheets.h"
#include "video/PaletteSettings.h"
#include "video/VideoBios.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>

#include <array>

namespace vemlo {

namespace {

// The mode the display configuration starts the adapter in.
constexpr uint8_t INITIAL_VIDEO_MODE = 3;

struct MenuItem {
    const char* Popup;
    uint32_t Command; // 0: a separator
    const char* Text;
};

// Rows of one popup must stand together, because BuildMenu starts a new popup whenever the name
// differs from the row before.
constexpr std::array<MenuItem, 11> MENU = {{
    {"File", ID_FILE_DISK_DRIVES, "&Disk Drives"},
    {"File", 0, nullptr},
    {"File", ID_FILE_RESTART, "&Restart"},
    {"File", ID_FILE_SUSPEND, "&Suspend"},
    {"File", ID_APP_EXIT, "Shu&t Down"},
    {"Settings", ID_SETTINGS_DISPLAY, "&Display"},
    {"Settings", ID_SETTINGS_PALLETTE, "&Pallette"},
    {"Settings", 0, nullptr},
    {"Settings", ID_SETTINGS_HARDWARE, "&Hardware"},
    {"Settings", ID_SETTINGS_COMMUNICATION, "&Communication"},
    {"Help", ID_HELP_ABOUT, "About..."},
}};
static_assert(MENU.size() == 11);

} // namespace

CMainFrame::CMainFrame(CEmulatorApp& app) : app_(app) {
    setObjectName(QStringLiteral("id128"));
    setWindowTitle(QStringLiteral("Vemlo-PC"));
    // A caption, system menu, minimize and close; no sizing and no maximize.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    display_ = new DisplayWindow(this);
    setCentralWidget(display_);
    BuildMenu();
    // The client area stays exactly 640 x 400.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    // Moves the window by the distance between the two centres. With the window at (0, 0), its
    // frame centre at (320, 220) and the screen centre at (960, 540), it goes to (640, 320).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - frameGeometry().center() + pos());
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &CMainFrame::OnApplicationState);
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::BuildMenu() {
    QMenu* popup = nullptr;
    const char* popupName = nullptr;
    for (const MenuItem& item : MENU) {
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
        connect(action, &QAction::triggered, this,
                [this, command = item.Command] { OnCommand(command); });
    }
}

QAction* CMainFrame::CommandAction(uint32_t command) const {
    // A separator has no data, which reads as 0, so it is ruled out explicitly.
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
        Restart();
        break;
    case ID_APP_EXIT:
        app_.ShutDown();
        break;
    case ID_TEARDOWN:
        app_.TeardownMachine();
        break;
    case ID_HELP_ABOUT:
        ShowAbout();
        break;
    case ID_SETTINGS_DISPLAY:
        RunModal(*MakeDisplaySheet(app_.Pc(), this));
        break;
    case ID_SETTINGS_HARDWARE:
        RunModal(*MakeHardwareSheet(app_.Pc(), this));
        break;
    case ID_SETTINGS_COMMUNICATION:
        RunModal(*MakeCommunicationSheet(app_.Pc(), this));
        break;
    case ID_SETTINGS_PALLETTE:
        EditPallette();
        break;
    case ID_FILE_DISK_DRIVES: {
        CDiskDrivesSheet sheet(app_.Pc(), this);
        RunModal(sheet);
        break;
    }
    default:
        break;
    }
}

void CMainFrame::BringToFront() {
    showNormal();
    raise();
    activateWindow();
}

// True while a dialog run by this frame is open or while the frame is disabled.
bool CMainFrame::Blocked() const {
    return modalDepth_ > 0 || !isEnabled();
}

// The depth is a count and not a flag because one dialog can open while another is still running;
// only the last to close unblocks the frame. The machine is suspended before the dialog appears
// and resumed after it closes, whatever the result.
int CMainFrame::RunModal(QDialog& dialog) {
    Machine& machine = app_.Pc().GetMachine();
    SuspendMachine(machine);
    ++modalDepth_;
    const int result = dialog.exec();
    --modalDepth_;
    ResumeMachine(machine);
    setFocus();
    return result;
}

void CMainFrame::ShowAbout() {
    CInformationSheet sheet(this);
    RunModal(sheet);
}

void CMainFrame::EditPallette() {
    Machine& machine = app_.Pc().GetMachine();
    Video& video = app_.Pc().VideoState();
    // Suspended before the check, so that the guest does not change the video state between the
    // check and the sheet. RunModal adds its own suspend and resume inside this pair.
    SuspendMachine(machine);
    const PaletteEditCheck check = CanEditPalette(video);
    if (!check.Allowed) {
        // The message box does not go through RunModal, so the depth is raised by hand to keep
        // Blocked true while it is open.
        ++modalDepth_;
        QMessageBox::information(this, windowTitle(), QString::fromLatin1(check.Message));
        --modalDepth_;
    } else {
        CPalletteSheet sheet(app_.Pc(), this);
        // A cancelled sheet asks for no redraw.
        if (RunModal(sheet) == QDialog::Accepted) video.Adapter.FullRedrawPending = true;
    }
    ResumeMachine(machine);
    setFocus();
}

void CMainFrame::Restart() {
    if (app_.MachineEnded()) return;
    Machine& machine = app_.Pc().GetMachine();
    Video& video = app_.Pc().VideoState();
    // The thread goes first, so that nothing draws while the adapter is reset.
    if (StopMachine(machine) && video.Memory) {
        {
            // The lock covers only the mode change and is released before the palette is reloaded.
            MachineLockGuard lock(machine.Lock);
            SetVideoMode(video, INITIAL_VIDEO_MODE);
        }
        ReloadPalette(video);
    }
    RestartMachine(machine);
    // A restart while the program is in the background or minimized must leave the machine paused,
    // as OnDeactivated would have.
    if (!applicationActive_ || isMinimized()) SuspendMachine(machine);
}

// Closing has three outcomes. Shutting down tears the machine down before the event is accepted;
// an accepted dialog with another choice ignores the close and restarts; a cancelled dialog just
// ignores it. With CloseWithoutAsking set, the dialog is skipped and the first outcome follows at
// once.
void CMainFrame::closeEvent(QCloseEvent* event) {
    if (app_.CloseWithoutAsking) {
        app_.TeardownMachine();
        event->accept();
        return;
    }
    CShutDownDlg dialog(this, CShutDownDlg::CHOICE_SHUT_DOWN);
    const bool yes = RunModal(dialog) == QDialog::Accepted;
    if (yes && dialog.Choice() == CShutDownDlg::CHOICE_SHUT_DOWN) {
        // Set so that a further close event does not ask again.
        app_.CloseWithoutAsking = true;
        app_.TeardownMachine();
        event->accept();
        return;
    }
    event->ignore();
    if (yes) Restart();
    setFocus();
}

void CMainFrame::focusInEvent(QFocusEvent* event) {
    QMainWindow::focusInEvent(event);
    display_->setFocus();
}

void CMainFrame::OnApplicationState(Qt::ApplicationState state) {
    const bool active = state == Qt::ApplicationActive;
    // Arriving while the progress window or a dialog is open, the activation
    // is taken up when the frame itself becomes active again.
    if (active && Blocked()) return;
    // Only a change counts; a repeated report of the same state must not suspend or resume the
    // machine again.
    if (active == applicationActive_) return;
    applicationActive_ = active;
    if (active)
        OnActivated(true);
    else
        OnDeactivated();
}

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
        const bool fromOutside = !applicationActive_;
        // When OnApplicationState returned early because a dialog was open, the flag is still
        // false here, so fromOutside is true and the missed activation is made up for. Setting it
        // now also makes a later active report a repeat.
        applicationActive_ = true;
        OnActivated(fromOutside);
    }
}

// Going to the background unblocked lets a later close pass without a question. With a dialog open
// the flag stays as it was and the frame is raised instead. The machine is suspended in both
// cases.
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
    // Back in the foreground, closing asks again. A minimized frame keeps the flag and leaves
    // below without resuming; restoring it comes back here through changeEvent.
    if (fromOutside && !minimized) app_.CloseWithoutAsking = false;
    display_->setFocus();
    if (minimized) return;
    Machine& machine = app_.Pc().GetMachine();
    // Coming from one of the program's own windows needs no resume here, since RunModal does its
    // own.
    if (fromOutside) ResumeMachine(machine);
    machine.RequestSleep(RESUME_SLEEP_MS);
}

} // namespace vemlo
