// The machine's user interface in the desktop program: commands and the
// close request are posted into the Qt event loop for the main frame, message
// boxes are shown by the user-interface thread (a call from the emulation
// thread waits for the answer), and the host key state is the display
// window's.
#pragma once

#include "machine/UserInterface.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vemlo {

class AudioOutput;
class CMainFrame;
class CProgressDlg;

class QtUserInterface final : public UserInterface {
  public:
    QtUserInterface();
    ~QtUserInterface() override;

    // User-interface thread, before the machine starts.
    void SetFrame(CMainFrame* frame);
    // Where the beep is played; none: the beep is silent.
    void SetAudio(AudioOutput* audio) { audio_.store(audio); }

    void PostCommand(uint32_t command) override;
    void PostClose() override;
    MessageResult ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon icon,
                                 MessageButtons buttons) override;
    void Beep(uint32_t type) override;
    // The start-up progress window; called on the user-interface thread.
    void OpenProgress(std::string_view title) override;
    void ShowProgressStep(std::string_view text) override;
    void CloseProgress(std::string_view text) override;

    // Before the machine is stopped for good: a message box that the
    // emulation thread waits for is answered Cancel (the user-interface
    // thread, busy stopping the machine, would never show it), and so is
    // every later one.
    void CancelMessages();

  private:
    // Read by the emulation thread; the windows outlive the machine's thread.
    std::atomic<CMainFrame*> frame_{nullptr};
    std::atomic<AudioOutput*> audio_{nullptr};
    std::unique_ptr<CProgressDlg> progress_;
    std::mutex answerMutex_;
    std::condition_variable answered_;
    bool cancelled_ = false; // under answerMutex_
};

} // namespace vemlo
