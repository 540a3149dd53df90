// What the desktop program's tests share: the private home every test
// program runs in, a FreeDOS floppy copied into it, and waiting for the
// event loop until something holds.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTest>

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

} // namespace vemlo::test
