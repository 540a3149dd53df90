/*
 * Feeds queued text and key messages to the display window, at most one message per timer tick and
 * only when the callback says the guest has taken the earlier ones. Text waits as characters in
 * text_, and the messages of the character under way wait in keys_; the running timer is what
 * counts as typing. An event filter on the window lets a key press by the user end it.
 */
#include "shell/frame/GuestTypist.h"

#include "shell/frame/DisplayWindow.h"

#include <QKeyEvent>

namespace vemlo {

namespace {

// Often enough that typing is bound by the guest, not by the timer.
constexpr int TICK_MS = 1;

bool BreaksLine(uint c) {
    return c == '\r' || c == '\n';
}

} // namespace

GuestTypist::GuestTypist(DisplayWindow& window, KeysTaken taken, QObject* parent)
    : QObject(parent), window_(window), taken_(std::move(taken)) {
    timer_.setInterval(TICK_MS);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &GuestTypist::Tick);
    window_.installEventFilter(this);
}

// toUcs4 joins surrogate pairs, so a character outside the basic plane counts once. Text added
// during typing is queued behind the rest.
qsizetype GuestTypist::TypeText(const QString& text) {
    const QList<uint> characters = text.toUcs4();
    qsizetype leftOut = 0;
    for (uint c : characters)
        leftOut += !BreaksLine(c) && KeysForCharacter(char32_t(c)).empty();
    text_.append(characters);
    Start();
    return leftOut;
}

void GuestTypist::TypeKeys(const std::vector<TypedKey>& keys) {
    // These go behind the messages already in keys_ but ahead of the characters still in text_.
    keys_.insert(keys_.end(), keys.begin(), keys.end());
    characterStarts_ = true;
    Start();
}

void GuestTypist::Start() {
    stopped_ = false;
    if (!timer_.isActive()) timer_.start();
}

// keys_ is kept, so a character under way still gets its key releases. The timer runs on until
// they are sent, and then Finished reports true.
void GuestTypist::Stop() {
    if (!Typing()) return;
    stopped_ = true;
    text_.clear();
    next_ = 0;
}

bool GuestTypist::NextCharacter() {
    while (next_ < text_.size()) {
        // For "\r\n" the '\r' is typed and next_ becomes 1; the '\n' then makes it 2, finds '\r'
        // at index 0 and is skipped.
        const uint c = text_[next_++];
        // A Windows line break is one Enter.
        if (c == '\n' && next_ >= 2 && text_[next_ - 2] == '\r') continue;
        const std::vector<TypedKey> keys = KeysForCharacter(char32_t(c));
        if (keys.empty()) continue;
        keys_.assign(keys.begin(), keys.end());
        characterStarts_ = true;
        return true;
    }
    text_.clear();
    next_ = 0;
    return false;
}

void GuestTypist::Tick() {
    if (keys_.empty() && !NextCharacter()) {
        // Stopped before the signal, so Typing() is already false for its receivers.
        timer_.stop();
        emit Finished(stopped_);
        return;
    }
    // If the guest isn't ready nothing is removed, and the next tick asks again. Only the first
    // message of a character also waits for the BIOS buffer.
    if (!taken_(characterStarts_)) return;
    characterStarts_ = false;
    window_.SendKey(keys_.front());
    keys_.pop_front();
}

bool GuestTypist::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_) return QObject::eventFilter(watched, event);
    const bool press = event->type() == QEvent::KeyPress;
    if (!press && event->type() != QEvent::KeyRelease) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Auto-repeat can produce releases as well, so only a real release ends the swallowing.
    if (swallowRelease_ != 0 && key == swallowRelease_) {
        // The key that stopped the typing, its repeats and its release.
        if (!press && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) swallowRelease_ = 0;
        return true;
    }
    if (!press || !Typing()) return false;
    swallowRelease_ = key;
    Stop();
    return true;
}

} // namespace vemlo
