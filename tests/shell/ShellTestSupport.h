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
