// The child window that shows the emulated screen. It paints the display
// surface through the display logic, takes the updates the emulation thread
// draws (into a window image, shown by the user-interface thread), and turns
// Qt key events into the host key messages of the keyboard translation,
// keeping the host key state (which Shift, Ctrl, Alt and Windows key is down)
// and sending each message with the modifiers it leaves. Presses, releases and double clicks of the
// left and right buttons, and moves while one of them is held, go to the
// display's installed mouse operation at the guest position of the pointer.
// The display logic draws a window picture of the fixed client size; the
// window shows it scaled to its own size (PictureScaling), with sharp or
// smoothed pixels, and maps the pointer back through the same scaling.
#pragma once

#include "bios/KeyModifiers.h"
#include "bios/TypedText.h"
#include "shell/frame/HostKeyMap.h"
#include "video/Display.h"
#include "video/PictureScaling.h"

#include <QImage>
#include <QKeySequence>
#include <QRegion>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

namespace vemlo {

inline constexpr int DISPLAY_WINDOW_ID = 59649;
inline constexpr int CLIENT_WIDTH = 640;
inline constexpr int CLIENT_HEIGHT = 400;

class DisplayWindow final : public QWidget, public DisplayWindowOps {
    Q_OBJECT
  public:
    // Gets a host key message and code, the left/right key the host reports
    // down with it (0 for none) and the host's modifiers as it was sent;
    // true when the machine consumed it.
    using KeySink = std::function<bool(uint32_t message, uint32_t code, uint32_t sideKey,
                                       const KeyModifiers& modifiers)>;
    // Gets a pointer message at its guest position in place of the display's
    // mouse operation; true when it was taken.
    using MouseSink = std::function<bool(uint32_t message, int guestX, int guestY, uint32_t flags)>;

    explicit DisplayWindow(QWidget* parent);

    // Keys that reach the frame's shortcuts rather than the guest.
    std::vector<QKeySequence> FrameKeys;

    // Both must outlive the window's use of them; the sink is called on the
    // user-interface thread.
    void Attach(Display* display, KeySink sink);
    // Set: pointer messages go to it, on the user-interface thread.
    MouseSink Pointer;

    // A key message typed by the program (pasted text, a menu's key chord),
    // with the host key state kept as for the user's keys; true when the
    // machine consumed it.
    bool SendKey(const TypedKey& key);

    // DisplayWindowOps, any thread.
    void RequestRepaint(const Rect& window) override;
    void CopySurface(const Rect& surface, const Rect& window) override;
    void FillWindow(const Rect& window, Rgb colour) override;

    // A copy of the window picture (the client area of the display logic).
    QImage WindowImage() const;

    void SetScaling(PictureScaling scaling, bool smooth);
    PictureScaling Scaling() const { return scaling_; }
    bool Smooth() const { return smooth_; }
    // Where the window picture is shown in this widget.
    QRect PictureRect() const;
    // A widget position -> the position in the window picture.
    QPoint ToPicture(QPoint at) const;

    QSize sizeHint() const override { return {CLIENT_WIDTH, CLIENT_WIDTH * 3 / 4}; }

  signals:
    // Alt+Enter: the guest's keyboard has no use for it, the window takes it.
    void FullScreenKey();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; } // Tab belongs to the guest

  private:
    void ScheduleUpdate(const QRect& rect);
    void FlushUpdates();
    // The widget pixels that show a rectangle of the window picture.
    QRect ToWidget(const QRect& picture) const;
    void PaintPicture(QPainter& painter, const QRect& area);
    // The host key state as the translation will get it with this key.
    void PressKey(const HostKey& key);
    void ReleaseKey(const HostKey& key);
    // With Alt held the host reports system key messages.
    bool AltDown() const;
    bool Send(uint32_t message, uint32_t code, uint32_t sideKey = 0);
    // The host pointer message of a button event (0 for other buttons).
    static uint32_t ButtonMessage(const QMouseEvent& event, uint32_t left, uint32_t right);
    bool SendMouse(uint32_t message, const QMouseEvent& event);

    Display* display_ = nullptr;
    KeySink sink_;

    // The window image is drawn by both threads and shown by the paint event.
    mutable std::mutex imageMutex_;
    QImage image_;
    QRegion repaintPending_; // to be painted through the display logic
    QRegion updatePending_;  // drawn, to be shown
    bool updatePosted_ = false;
    std::atomic<bool> painting_{false};
    std::atomic<PictureScaling> scaling_{PictureScaling::ASPECT_4_3};
    std::atomic<bool> smooth_{false};
    bool chordEnterHeld_ = false;

    // User-interface thread only: every key message is sent from there.
    std::set<uint32_t> keysDown_;
};

} // namespace vemlo
