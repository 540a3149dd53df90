// The main window: the display window as its client, the menu and its
// commands, the machine paused while the program is in the background or a
// dialog is open, and the question before shutting down.
#pragma once

#include <QMainWindow>

#include <cstdint>

class QAction;

namespace vemlo {

class CEmulatorApp;
class DisplayWindow;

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

// The guest pauses this long after the program becomes active again.
inline constexpr uint32_t RESUME_SLEEP_MS = 750;

class CMainFrame final : public QMainWindow {
    Q_OBJECT
  public:
    explicit CMainFrame(CEmulatorApp& app);
    ~CMainFrame() override;

    DisplayWindow* Display() const { return display_; }
    // The menu action of a command; null for commands without one.
    QAction* CommandAction(uint32_t command) const;

    // Menu commands and the commands posted by the machine.
    void OnCommand(uint32_t command);

    // Shows the window normally and in front (a second start of the program).
    void BringToFront();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

  private:
    void BuildMenu();
    void OnApplicationState(Qt::ApplicationState state);
    void OnActivated(bool fromOutside);
    void OnDeactivated();
    // A modal dialog of the program, or the progress window, is open.
    bool Blocked() const;
    void Restart();
    void ShowAbout();
    // The palette sheet, or the message saying why the palette is fixed.
    void EditPallette();
    // Runs the dialog with the machine paused.
    int RunModal(class QDialog& dialog);

    CEmulatorApp& app_;
    DisplayWindow* display_;
    int modalDepth_ = 0;
    bool applicationActive_ = false; // as this frame last saw it
};

} // namespace vemlo
