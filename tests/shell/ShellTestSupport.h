// What the desktop program's tests share: the private home every test
// program runs in, a FreeDOS floppy copied into it, and waiting for the
// event loop until something holds.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTest>
#include <QTimer>

#include <functional>

namespace vemlo::test {

// The temporary home of this test program (set up by main).
QString HomePath(const QString& relative);

// A writable copy of a shared FreeDOS floppy image in the home; empty when
// the image is missing.
QString CopyFreeDosImage();

// Runs the event loop until condition holds or timeoutMs pass.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QTest::qWait(10);
    }
    return true;
}

// Runs handle on the next visible modal dialog of type T once it is open;
// the watching timer belongs to owner.
template <typename T> void OnNextModal(QObject* owner, std::function<void(T&)> handle) {
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, handle] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        handle(*dialog);
    });
    timer->start(10);
}

// The widget point at the middle of what shows pixel (x, y) of a picture
// of pictureSize drawn into shownAt.
inline QPoint Showing(const QRect& shownAt, QSize pictureSize, int x, int y) {
    return {shownAt.left() + (2 * x + 1) * shownAt.width() / (2 * pictureSize.width()),
            shownAt.top() + (2 * y + 1) * shownAt.height() / (2 * pictureSize.height())};
}

// The pixels of a window grab that do not show what a picture drawn into
// shownAt with sharp pixels shows there: a window pixel that lies wholly
// within one picture pixel shows that one, a pixel on the seam of two shows
// one of them, and outside shownAt the window is black.
inline int MisdrawnPixels(const QImage& window, const QRect& shownAt, const QImage& picture) {
    int wrong = 0;
    const int pw = picture.width(), ph = picture.height();
    auto span = [](int w, int start, int length, int size, int& first, int& last) {
        first = int(int64_t(w - start) * size / length);
        last = int((int64_t(w - start + 1) * size - 1) / length);
    };
    for (int y = 0; y < window.height(); ++y) {
        for (int x = 0; x < window.width(); ++x) {
            const QRgb shown = window.pixel(x, y) & 0xFFFFFF;
            if (!shownAt.contains(x, y)) {
                wrong += shown != 0;
                continue;
            }
            int x0, x1, y0, y1;
            span(x, shownAt.left(), shownAt.width(), pw, x0, x1);
            span(y, shownAt.top(), shownAt.height(), ph, y0, y1);
            bool any = false;
            for (int py : {y0, y1})
                for (int px : {x0, x1})
                    any = any || (picture.pixel(px, py) & 0xFFFFFF) == shown;
            wrong += !any;
        }
    }
    return wrong;
}

// The control with the identifier id, or null.
template <typename T = QWidget> T* Control(QWidget& parent, int id) {
    return parent.findChild<T*>(QStringLiteral("id%1").arg(id));
}

inline bool ClickControl(QWidget& parent, int id) {
    auto* button = Control<QAbstractButton>(parent, id);
    if (!button || !button->isEnabled()) return false;
    button->click();
    return true;
}

} // namespace vemlo::test
