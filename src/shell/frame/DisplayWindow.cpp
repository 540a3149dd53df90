/*
 * Keeps the guest picture in a fixed 640 by 400 image and shows it scaled in the widget. Drawing
 * calls change that image under imageMutex_ and collect the touched rectangles; one queued call on
 * the widget's thread turns them into an update, and the paint event copies the image to the
 * screen. Repaint requests are only noted, and the next paint event has the display logic carry
 * them out before it shows anything. Key events update the set of held keys first and then go to
 * the sink, while mouse events are mapped from widget to picture to guest position under the
 * machine lock.
 */
#include "shell/frame/DisplayWindow.h"

#include "bios/MouseMessages.h"
#include "bios/TranslateHostKey.h"
#include "shell/frame/HostKeyMap.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>

#include <array>
#include <vector>

namespace vemlo {

namespace {

QRect ToQRect(const Rect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

// The smallest window shows the picture at half its size.
constexpr int MINIMUM_WIDTH = CLIENT_WIDTH / 2;
// Half of 640 by 400 gives a minimum of 320 by 200.
constexpr int MINIMUM_HEIGHT = CLIENT_HEIGHT / 2;

// The surface rectangle through the surface's colour table.
QImage SurfaceImage(const DisplaySurface& surface, const Rect& r) {
    // Every pixel value of the depth, looked up once.
    std::array<QRgb, 256> colours{};
    // Values beyond the end of the colour table become opaque black, so a short table is never
    // read past its end.
    const auto& table = surface.ColourTable;
    for (size_t value = 0; value < colours.size(); ++value)
        colours[value] = value < table.size() ? QRgb(0xFF000000u | table[value]) : qRgb(0, 0, 0);
    // Pixels are packed with the leftmost in the highest bits. At depth 2 a byte holds 4 pixels
    // and the mask is 3; pixel 5 is in byte 1 with shift (4 - 1 - 1) * 2 = 4. The depth must
    // divide 8 for this to hold.
    const int depth = surface.Depth;
    const int perByte = 8 / depth;
    const unsigned mask = (1u << depth) - 1;
    QImage image(r.Width(), r.Height(), QImage::Format_RGB32);
    for (int y = 0; y < r.Height(); ++y) {
        const uint8_t* row = surface.Bits.data() + size_t(r.Top + y) * size_t(surface.Stride);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < r.Width(); ++x) {
            const int sx = r.Left + x;
            const int shift = (perByte - 1 - sx % perByte) * depth;
            line[x] = colours[(row[sx / perByte] >> shift) & mask];
        }
    }
    return image;
}

} // namespace

DisplayWindow::DisplayWindow(QWidget* parent)
    : QWidget(parent), image_(CLIENT_WIDTH, CLIENT_HEIGHT, QImage::Format_RGB32) {
    setObjectName(QStringLiteral("id%1").arg(DISPLAY_WINDOW_ID));
    setWindowTitle(QStringLiteral("Vemlo-PCDisplay"));
    setMinimumSize(MINIMUM_WIDTH, MINIMUM_HEIGHT);
    resize(CLIENT_WIDTH, CLIENT_WIDTH * 3 / 4); // the 4:3 picture as wide as the client
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background before a paint, so paintEvent has to cover every exposed
    // pixel itself, the bars around the picture included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    image_.fill(Qt::black);
    // The first paint event takes this request for the whole picture.
    repaintPending_ = QRect(0, 0, CLIENT_WIDTH, CLIENT_HEIGHT);
}

void DisplayWindow::Attach(Display* display, KeySink sink) {
    display_ = display;
    sink_ = std::move(sink);
}

void DisplayWindow::RequestRepaint(const Rect& window) {
    const QRect r = ToQRect(window);
    {
        // The guard must end before ScheduleUpdate, which locks the same non-recursive mutex;
        // calling it inside this block would deadlock.
        std::lock_guard guard(imageMutex_);
        repaintPending_ += r;
    }
    ScheduleUpdate(r);
}

void DisplayWindow::CopySurface(const Rect& surface, const Rect& window) {
    if (!display_) return;
    const DisplaySurface& s = display_->Surface;
    const Rect source = Intersect(surface, {0, 0, s.Width, s.Height});
    if (source.Empty() || window.Empty()) return;
    // The pixels are converted before the mutex is taken, so a paint event waits only for the
    // drawing into the image.
    const QImage picture = SurfaceImage(s, source);
    {
        std::lock_guard guard(imageMutex_);
        // Declared after the guard, the painter is destroyed first, so it has finished with the
        // image before the mutex is released.
        QPainter painter(&image_);
        painter.drawImage(ToQRect(window), picture);
    }
    ScheduleUpdate(ToQRect(window));
}

void DisplayWindow::FillWindow(const Rect& window, Rgb colour) {
    {
        std::lock_guard guard(imageMutex_);
        QPainter painter(&image_);
        painter.fillRect(ToQRect(window), QColor(QRgb(0xFF000000u | colour)));
    }
    ScheduleUpdate(ToQRect(window));
}

QImage DisplayWindow::WindowImage() const {
    std::lock_guard guard(imageMutex_);
    // A deep copy, so the caller can use the picture after the lock is gone while drawing goes on.
    return image_.copy();
}

void DisplayWindow::SetScaling(PictureScaling scaling, bool smooth) {
    scaling_ = scaling;
    smooth_ = smooth;
    update();
}

QRect DisplayWindow::PictureRect() const {
    return ToQRect(ScaledPictureRect(scaling_, width(), height(), CLIENT_WIDTH, CLIENT_HEIGHT));
}

QPoint DisplayWindow::ToPicture(QPoint at) const {
    const QRect r = PictureRect();
    return {WindowToPicture(at.x(), r.left(), r.width(), CLIENT_WIDTH),
            WindowToPicture(at.y(), r.top(), r.height(), CLIENT_HEIGHT)};
}

QRect DisplayWindow::ToWidget(const QRect& picture) const {
    // Smoothing blends each pixel into its neighbours' part of the window.
    const QRect from = smooth_ ? picture.adjusted(-1, -1, 1, 1) : picture;
    // QRect's right() and bottom() are inclusive and PictureToWindow is given exclusive ends,
    // hence the + 1. Picture columns 10 to 19 are passed as 10 and 20, or as 9 and 21 when
    // smoothing has widened them.
    const QRect r = PictureRect();
    int left, right, top, bottom;
    PictureToWindow(from.left(), from.right() + 1, r.left(), r.width(), CLIENT_WIDTH, left, right);
    PictureToWindow(from.top(), from.bottom() + 1, r.top(), r.height(), CLIENT_HEIGHT, top, bottom);
    return QRect(left, top, right - left, bottom - top);
}

// Callable from any thread, but not with imageMutex_ held. During a paint, PaintDisplay may draw
// through this object on the widget's own thread; scheduling an update for that would make each
// paint cause another. Draws from other threads at that moment still get their update.
void DisplayWindow::ScheduleUpdate(const QRect& rect) {
    // What the paint event draws is shown by that same paint.
    if (painting_.load() && QThread::currentThread() == thread()) return;
    std::lock_guard guard(imageMutex_);
    updatePending_ += rect;
    // One queued call serves all rectangles added until it runs, so a burst of small draws doesn't
    // flood the event queue.
    if (updatePosted_) return;
    updatePosted_ = true;
    // QWidget::update belongs on the user-interface thread; the queued connection moves the call
    // there whichever thread drew.
    QMetaObject::invokeMethod(
        this, [this] { FlushUpdates(); }, Qt::QueuedConnection);
}

void DisplayWindow::FlushUpdates() {
    QRegion region;
    {
        std::lock_guard guard(imageMutex_);
        // Region and flag change under one lock: a draw that comes later finds the flag false and
        // posts a new call, so its rectangle isn't left waiting.
        region.swap(updatePending_);
        updatePosted_ = false;
    }
    QRegion shown;
    for (const QRect& r : region)
        shown += ToWidget(r);
    update(shown);
}

void DisplayWindow::paintEvent(QPaintEvent* event) {
    QRegion toPaint;
    {
        // Taken out under the lock and painted without it, because drawing operations called from
        // PaintDisplay lock the same mutex. A request that arrives meanwhile stays for the next
        // paint.
        std::lock_guard guard(imageMutex_);
        toPaint.swap(repaintPending_);
    }
    if (display_ && !toPaint.isEmpty()) {
        painting_.store(true);
        // Converts inclusive QRect ends to the exclusive ones of Rect: 640 pixels from 0 have
        // right() 639 and are passed as 0 to 640.
        for (const QRect& r : toPaint)
            PaintDisplay(*display_, {r.left(), r.top(), r.right() + 1, r.bottom() + 1});
        painting_.store(false);
    }
    QPainter painter(this);
    const QRect picture = PictureRect();
    for (const QRect& band : event->region() - picture)
        painter.fillRect(band, Qt::black);
    // Held until the end of the event, since PaintPicture reads the image without locking it.
    std::lock_guard guard(imageMutex_);
    for (const QRect& r : event->region() & picture)
        PaintPicture(painter, r);
}

// The caller holds imageMutex_. The area is in widget coordinates and must lie inside PictureRect,
// as the intersection in paintEvent ensures.
void DisplayWindow::PaintPicture(QPainter& painter, const QRect& area) {
    const QRect picture = PictureRect();
    // At equal sizes pixels are copied one to one; only the picture's offset in the widget is
    // subtracted.
    if (picture.size() == image_.size()) {
        painter.drawImage(area, image_, area.translated(-picture.topLeft()));
        return;
    }
    if (smooth_) {
        painter.save();
        // The whole picture is drawn and clipped rather than just the matching part, so pixels at
        // the area's edge blend with the same neighbours as in a full paint and no seams appear.
        painter.setClipRect(area);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(picture, image_);
        painter.restore();
        return;
    }
    // Nearest pixels by the same mapping as the pointer's, so what is under
    // the pointer is what the guest is told.
    std::vector<int> columns(size_t(area.width()));
    // The column mapping is the same for each row, so it is worked out once per area.
    for (int x = 0; x < area.width(); ++x)
        columns[size_t(x)] =
            WindowToPicture(area.left() + x, picture.left(), picture.width(), CLIENT_WIDTH);
    QImage scaled(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        const int row =
            WindowToPicture(area.top() + y, picture.top(), picture.height(), CLIENT_HEIGHT);
        const auto* from = reinterpret_cast<const QRgb*>(image_.constScanLine(row));
        auto* to = reinterpret_cast<QRgb*>(scaled.scanLine(y));
        for (int x = 0; x < area.width(); ++x)
            to[x] = from[columns[size_t(x)]];
    }
    painter.drawImage(area.topLeft(), scaled);
}

void DisplayWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

// Shift, Ctrl and Alt are held under two codes, the general one and that of their side. Repeated
// presses change nothing, as this is a set.
void DisplayWindow::PressKey(const HostKey& key) {
    keysDown_.insert(key.VirtualKey);
    if (key.SideKey) keysDown_.insert(key.SideKey);
}

void DisplayWindow::ReleaseKey(const HostKey& key) {
    if (!key.SideKey) {
        keysDown_.erase(key.VirtualKey);
        return;
    }
    // Shift, Ctrl and Alt stay down while the key of the other side is held.
    keysDown_.erase(key.SideKey);
    // With both Shift keys down the set holds VK_SHIFT, 0xA0 and 0xA1. Releasing the left one
    // removes 0xA0, finds 0xA0 ^ 1 = 0xA1 still there and keeps VK_SHIFT; releasing the right one
    // then removes it.
    const uint32_t otherSide = key.SideKey ^ 1; // VK_LSHIFT/VK_RSHIFT ... differ in bit 0
    if (!keysDown_.count(otherSide)) keysDown_.erase(key.VirtualKey);
}

bool DisplayWindow::AltDown() const {
    return keysDown_.count(VK_MENU) > 0;
}

// Only key-down and key-up messages change the held keys; a character message leaves them alone.
// The state changes before sending, so the sink sees the modifiers with this key counted in.
bool DisplayWindow::SendKey(const TypedKey& key) {
    const HostKey host{key.code, key.sideKey};
    if (key.message == WM_KEYDOWN || key.message == WM_SYSKEYDOWN) PressKey(host);
    if (key.message == WM_KEYUP || key.message == WM_SYSKEYUP) ReleaseKey(host);
    return Send(key.message, key.code, key.sideKey);
}

// Returns false without calling the sink when none is attached or the code is 0, which is how
// unmapped keys are turned away.
bool DisplayWindow::Send(uint32_t message, uint32_t code, uint32_t sideKey) {
    return sink_ && code != 0 && sink_(message, code, sideKey, ModifiersOf(keysDown_));
}

bool DisplayWindow::event(QEvent* event) {
    // Every key belongs to the guest while the display has the focus, so no
    // shortcut of the frame takes it first.
    if (event->type() == QEvent::ShortcutOverride) {
        const QKeySequence key(static_cast<QKeyEvent*>(event)->keyCombination());
        // Left to the default handling, these keys can still trigger the frame's shortcuts.
        // Accepting the event, as below, makes Qt deliver the key as an ordinary press instead.
        if (std::find(FrameKeys.begin(), FrameKeys.end(), key) != FrameKeys.end())
            return QWidget::event(event);
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void DisplayWindow::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The comparison is exact, so Ctrl+Alt+Enter still goes to the guest. Auto-repeats of the
    // chord are swallowed without a second signal.
    if (enter && event->modifiers() == Qt::AltModifier) {
        if (!event->isAutoRepeat()) emit FullScreenKey();
        chordEnterHeld_ = true; // its release is the window's too
        return;
    }
    const HostKey key = MapHostKey(*event);
    if (key.VirtualKey != 0) PressKey(key);
    // With Alt held (or for F10) the host reports system keys and characters.
    const bool system = AltDown() || key.VirtualKey == VK_F10;
    bool consumed = Send(system ? WM_SYSKEYDOWN : WM_KEYDOWN, key.VirtualKey, key.SideKey);
    const QString text = event->text();
    // Send stands before the || so that the character goes out even when the key-down was
    // consumed. A key without a virtual code can still deliver its character here.
    if (!text.isEmpty() && text.at(0).unicode() != 0)
        consumed = Send(system ? WM_SYSCHAR : WM_CHAR, text.at(0).unicode()) || consumed;
    if (!consumed) QWidget::keyPressEvent(event);
}

void DisplayWindow::keyReleaseEvent(QKeyEvent* event) {
    // The host repeats only the key-down message.
    if (event->isAutoRepeat()) return;
    // The flag decides, not the modifiers, so the release is swallowed even if Alt was let go
    // before Enter.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && chordEnterHeld_) {
        chordEnterHeld_ = false;
        return;
    }
    const HostKey key = MapHostKey(*event);
    if (key.VirtualKey == 0) return QWidget::keyReleaseEvent(event);
    ReleaseKey(key);
    // ReleaseKey has already run, so AltDown may be false for the release of Alt itself; VK_MENU
    // is therefore tested by name.
    const bool system = AltDown() || key.VirtualKey == VK_MENU || key.VirtualKey == VK_F10;
    if (!Send(system ? WM_SYSKEYUP : WM_KEYUP, key.VirtualKey, key.SideKey))
        QWidget::keyReleaseEvent(event);
}

void DisplayWindow::focusOutEvent(QFocusEvent* event) {
    // Keys released elsewhere would stay held for the guest: release them now.
    const std::vector<uint32_t> held(keysDown_.begin(), keysDown_.end());
    // Cleared before sending, so these releases carry no modifiers.
    keysDown_.clear();
    for (uint32_t vk : held) {
        // The side codes from VK_LSHIFT to VK_RMENU are skipped, because their general codes are
        // in the list too and get the release.
        if (vk < VK_LSHIFT || vk > VK_RMENU) Send(WM_KEYUP, vk);
    }
    QWidget::focusOutEvent(event);
}

uint32_t DisplayWindow::ButtonMessage(const QMouseEvent& event, uint32_t left, uint32_t right) {
    switch (event.button()) {
    case Qt::LeftButton:
        return left;
    case Qt::RightButton:
        return right;
    default:
        return 0;
    }
}

// False means nobody took the event, and the callers then pass it to QWidget. That covers a
// missing display or video state and the 0 that ButtonMessage gives for other buttons.
bool DisplayWindow::SendMouse(uint32_t message, const QMouseEvent& event) {
    if (!display_ || message == 0) return false;
    // The buttons held after the event, as the host reports them with it.
    uint32_t flags = 0;
    if (event.buttons() & Qt::LeftButton) flags |= MK_LBUTTON;
    if (event.buttons() & Qt::RightButton) flags |= MK_RBUTTON;
    const QPoint at = ToPicture(event.position().toPoint());
    if (!display_->VideoState) return false;
    // The machine lock spans both the mapping to a guest position and the delivery, so the Pointer
    // callback runs with it held.
    MachineLockGuard lock(*display_->VideoState->Lock);
    int guestX = 0, guestY = 0;
    WindowToGuest(*display_, at.x(), at.y(), guestX, guestY);
    if (Pointer) return Pointer(message, guestX, guestY, flags);
    return SendMouseMessage(*display_, message, guestY, guestX, flags);
}

void DisplayWindow::mousePressEvent(QMouseEvent* event) {
    if (!SendMouse(ButtonMessage(*event, WM_LBUTTONDOWN, WM_RBUTTONDOWN), *event))
        QWidget::mousePressEvent(event);
}

void DisplayWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (!SendMouse(ButtonMessage(*event, WM_LBUTTONUP, WM_RBUTTONUP), *event))
        QWidget::mouseReleaseEvent(event);
}

void DisplayWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!SendMouse(ButtonMessage(*event, WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK), *event))
        QWidget::mouseDoubleClickEvent(event);
}

void DisplayWindow::mouseMoveEvent(QMouseEvent* event) {
    // Only drags count, as with a pen on a touch screen.
    const bool dragging = event->buttons() & (Qt::LeftButton | Qt::RightButton);
    if (!dragging || !SendMouse(WM_MOUSEMOVE, *event)) QWidget::mouseMoveEvent(event);
}

} // namespace vemlo
