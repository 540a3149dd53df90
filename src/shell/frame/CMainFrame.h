// The main window: the display window as its client, the menu and its
// commands, the machine paused while the program is in the background or a
// dialog is open, and the question before shutting down.
#pragma once

#include <QMainWindow>

#include <cstdint>

class QAction;

namespace vemlo {

class FrameOwner;
class DisplayWindow;
class GuestTypist;
class CStatusLine;

// The menu commands; each menu action carries its number as data.
inline constexpr uint32_t ID_FILE_DISK_DRIVES = 32786;
inline constexpr uint32_t ID_FILE_RESTART = 32777;
inline constexpr uint32_t ID_FILE_SUSPEND = 32771;
inline constexpr uint32_t ID_APP_EXIT = 57665;
inline constexpr uint32_t ID_SETTINGS_DISPLAY = 32778;
inline constexpr uint32_t ID_SETTINGS_PALLETTE = 32776;
inline constexpr uint32_t ID_SETTINGS_HARDWARE = 32779;
inline constexpr uint32_t ID_SETTINGS_COMMUNICATION = 32781;
inline constexpr uint32_t ID_HELP_ABOUT = 32785;
inline constexpr uint32_t ID_TEARDOWN = 32784; // no menu item
// The window's own commands, beyond the machine's.
inline constexpr uint32_t ID_FILE_SAVE_SCREENSHOT = 33001;
inline constexpr uint32_t ID_FILE_RECORD_SESSION = 33002; // and Stop Recording
inline constexpr char RECORD_SESSION_TEXT[] = "Re&cord Session (Restarts)...";
inline constexpr char STOP_RECORDING_TEXT[] = "Stop Re&cording";
inline constexpr uint32_t ID_EDIT_PASTE = 33010;
inline constexpr uint32_t ID_EDIT_COPY_TEXT = 33011;
inline constexpr uint32_t ID_EDIT_STOP_TYPING = 33012;
inline constexpr uint32_t ID_MACHINE_CTRL_ALT_DEL = 33020;
inline constexpr uint32_t ID_VIEW_FULL_SCREEN = 33030;
inline constexpr uint32_t ID_VIEW_ASPECT = 33031;
inline constexpr uint32_t ID_VIEW_INTEGER = 33032;
inline constexpr uint32_t ID_VIEW_STRETCH = 33033;
inline constexpr uint32_t ID_VIEW_SMOOTH = 33034;
inline constexpr uint32_t ID_VIEW_STATUS_LINE = 33035;

// The guest pauses this long after the program becomes active again.
inline constexpr uint32_t RESUME_SLEEP_MS = 750;

class CMainFrame final : public QMainWindow {
    Q_OBJECT
  public:
    explicit CMainFrame(FrameOwner& app);
    ~CMainFrame() override;

    DisplayWindow* Display() const { return display_; }
    GuestTypist* Typist() const { return typist_; }
    CStatusLine* StatusLine() const { return statusLine_; }
    // The menu action of a command; null for commands without one.
    QAction* CommandAction(uint32_t command) const;

    // Menu commands and the commands posted by the machine.
    void OnCommand(uint32_t command);

    // A close asked for by the program or the machine: the window system's
    // close, unless an operation is under way, when it waits for its end.
    // (A close started while the frame's own close is being answered would
    // not reach it otherwise.)
    void RequestClose();

    // Shows the window normally and in front (a second start of the program).
    void BringToFront();

    // A warning through the machine's user interface, with the machine paused.
    void ShowMessage(const QString& text);

    // An image file given to the window (dropped on it): into A: at once, or
    // bound to C:, then the question whether to restart now.
    void InsertImage(const QString& path);
    // The images in the drives go to the front of the recent images.
    void RememberOpenImages();

    // Images a second start of the program named: each offered to the user
    // (insert the floppy, bind the hard disk?) and then taken as a drop.
    void OfferImages(const QStringList& images);

    // The start of the machine, a restart, the close question and every
    // modal dialog run one at a time: their progress window and dialogs let
    // queued messages through, so a restart or a close can arrive while one
    // of them is under way. What arrives then waits until it has finished; a
    // restart asked for during a restart is served by that restart.
    class Operation {
      public:
        explicit Operation(CMainFrame& frame);
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

      private:
        CMainFrame& frame_;
    };

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

  private:
    void BuildMenu();
    // The view: how the picture fills the window, and full screen.
    void LoadView();
    void ChooseScaling(uint32_t command);
    void ToggleSmooth();
    void ToggleStatusLine();
    void ToggleFullScreen();
    // The guest picture at its own size into the user's pictures folder.
    void SaveScreenshot();
    // File > Recent Images, filled as it opens.
    void BuildRecentMenu();
    // The clipboard typed into the guest, and the text screen put on it.
    GuestTypist* MakeTypist();
    void Paste();
    void CopyText();
    void SendCtrlAltDel();
    void OnTypingFinished(bool stopped);
    // A short note on the status line; one the user must see comes as a
    // message while the status line is hidden.
    void Note(const QString& text, bool mustSee = false);
    void OnApplicationState(Qt::ApplicationState state);
    void OnActivated(bool fromOutside);
    void OnDeactivated();
    // An operation is under way, or a dialog has the frame disabled.
    bool Blocked() const;
    // An activation that arrived while the frame was blocked takes effect now.
    void TakeUpActivation();
    // Recording: the restart from power-on in deterministic mode that a
    // session record begins with.
    void Restart(bool recording = false);
    // File > Record Session... (asks, chooses the file, restarts) and Stop
    // Recording; the menu item and the status line follow.
    void ToggleRecording();
    void StopRecording();
    void AskBeforeClosing(QCloseEvent* event);
    void CloseAfterOperation();
    // Runs the restart and the close that waited for an operation to finish.
    void RunWaitingRequests();
    void ShowAbout();
    // The palette sheet, or the message saying why the palette is fixed.
    void EditPallette();
    // Save State..., Load State... and the quick slot, with the machine paused.
    void RunStateCommand(uint32_t command);
    // Runs the dialog (or what shows one) with the machine paused.
    int RunModal(class QDialog& dialog);
    template <typename Show> auto RunSuspended(Show show);

    FrameOwner& app_;
    DisplayWindow* display_;
    GuestTypist* typist_;
    CStatusLine* statusLine_;
    qsizetype leftOut_ = 0; // characters of the pasted text that could not be typed
    int operations_ = 0;    // nested Operation scopes
    bool restarting_ = false;
    bool restartWaiting_ = false;
    bool closeWaiting_ = false;
    bool closeWaitingWithoutAsking_ = false;
    bool waitingPosted_ = false;
    bool applicationActive_ = false;  // taken up as the active application
    bool activationReported_ = false; // the last state the application reported
};

} // namespace vemlo
