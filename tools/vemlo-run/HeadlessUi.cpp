/*
 * Turns commands, close requests and wake-ups into a mutex-guarded queue, which a waiting thread
 * empties one request at a time in posting order. Message boxes go to standard error with a fixed
 * answer, and beeps are only counted.
 */
#include "vemlo-run/HeadlessUi.h"

#include <cstdio>
#include <string>

namespace vemlo {

void HeadlessUi::Post(PostedRequest request) {
    std::lock_guard<std::mutex> guard(mutex_);
    requests_.push_back(request);
    posted_.notify_all();
}

void HeadlessUi::PostCommand(uint32_t command) {
    switch (command) {
    case COMMAND_RESTART:
        Post(PostedRequest::Restart);
        break;
    case COMMAND_SHUTDOWN:
        Post(PostedRequest::Shutdown);
        break;
    case COMMAND_SUSPEND:
        Post(PostedRequest::Suspend);
        break;
    // Other commands are dropped silently.
    default:
        break;
    }
}

void HeadlessUi::PostClose() {
    Post(PostedRequest::Close);
}

MessageResult HeadlessUi::ShowMessageBox(std::string_view text, std::string_view caption,
                                         MessageIcon, MessageButtons buttons) {
    // A string_view need not end in a null, so the precision bounds each print.
    std::fprintf(stderr, "%.*s: %.*s\n", int(caption.size()), caption.data(), int(text.size()),
                 text.data());
    // Nobody can answer: agree where asked, but never ask for a retry.
    switch (buttons) {
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel:
        return MessageResult::Yes;
    case MessageButtons::RetryCancel:
        return MessageResult::Cancel;
    default:
        return MessageResult::Ok;
    }
}

void HeadlessUi::Beep(uint32_t) {
    std::lock_guard<std::mutex> guard(mutex_);
    ++beeps_;
}

void HeadlessUi::Wake() {
    std::lock_guard<std::mutex> guard(mutex_);
    // The flag outlasts the notification: a wake sent before the wait begins still ends it at
    // once.
    woken_ = true;
    posted_.notify_all();
}

bool HeadlessUi::HasRequest() {
    std::lock_guard<std::mutex> guard(mutex_);
    return !requests_.empty();
}

std::optional<PostedRequest> HeadlessUi::WaitForRequest(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    posted_.wait_for(lock, timeout, [&] { return !requests_.empty() || woken_; });
    // Cleared even when a request is returned, so a wake and a post together end one wait, not
    // two.
    woken_ = false;
    // Reached on timeout or a bare wake; the caller cannot tell which.
    if (requests_.empty()) return std::nullopt;
    PostedRequest request = requests_.front();
    requests_.pop_front();
    return request;
}

} // namespace vemlo
