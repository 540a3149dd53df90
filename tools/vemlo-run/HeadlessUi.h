// The user interface of a run without windows: posted commands are queued for
// the runner's main thread, message boxes go to standard error and answer OK.
#pragma once

#include "machine/UserInterface.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace vemlo {

// What the user interface was asked to do; Close is the close request.
enum class PostedRequest { Restart, Shutdown, Suspend, Close };

class HeadlessUi final : public UserInterface {
  public:
    void PostCommand(uint32_t command) override;
    void PostClose() override;
    MessageResult ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon icon,
                                 MessageButtons buttons) override;
    void Beep(uint32_t type) override;
    void OpenProgress(std::string_view) override {}
    void ShowProgressStep(std::string_view) override {}
    void CloseProgress(std::string_view) override {}

    // The next posted request, waiting at most timeout for one.
    std::optional<PostedRequest> WaitForRequest(std::chrono::milliseconds timeout);
    // Wakes WaitForRequest without a request (the runner's own events).
    void Wake();
    // A request is posted and not yet taken.
    bool HasRequest();

    unsigned Beeps() const { return beeps_; }

  private:
    void Post(PostedRequest request);

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<PostedRequest> requests_;
    bool woken_ = false;
    unsigned beeps_ = 0;
};

} // namespace vemlo
