// Types into the guest through the display window's key path (TypedText.h)
// at the rate the guest takes keys: the next key message once the keyboard
// has handed the last one to the guest, the next character once the guest
// has read the last one from the BIOS buffer. So nothing is lost however
// slowly the guest reads, and a long text can be stopped: from the menu, or
// by any key the user presses meanwhile (that key is taken for it).
#pragma once

#include "bios/TypedText.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

namespace vemlo {

class DisplayWindow;

class GuestTypist final : public QObject {
    Q_OBJECT
  public:
    // True once the guest has taken the keys given so far: the keyboard's
    // scan codes, and with bufferToo the BIOS buffer's characters as well.
    using KeysTaken = std::function<bool(bool bufferToo)>;

    GuestTypist(DisplayWindow& window, KeysTaken taken, QObject* parent);

    // Types text after whatever is being typed; returns how many of its
    // characters cannot be typed and are left out.
    qsizetype TypeText(const QString& text);
    void TypeKeys(const std::vector<TypedKey>& keys);
    // Ends with the character under way.
    void Stop();
    bool Typing() const { return timer_.isActive(); }

  signals:
    // All typed, or stopped.
    void Finished(bool stopped);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Start();
    void Tick();
    // The keys of the next character that can be typed; false at the end.
    bool NextCharacter();

    DisplayWindow& window_;
    KeysTaken taken_;
    QTimer timer_;
    QList<uint> text_; // UCS-4
    qsizetype next_ = 0;
    std::deque<TypedKey> keys_; // of the character under way
    bool characterStarts_ = false;
    bool stopped_ = false;
    int swallowRelease_ = 0; // the Qt key whose press stopped the typing
};

} // namespace vemlo
