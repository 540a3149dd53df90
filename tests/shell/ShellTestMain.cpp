// Every test of the desktop program runs with a fresh private home (settings,
// images, the single-instance lock) on the offscreen platform.
#include "shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace vemlo::test {

namespace {
QTemporaryDir* g_home = nullptr;
}

QString HomePath(const QString& relative) {
    return g_home->filePath(relative);
}

QString CopyFreeDosImage() {
    const QString source = QStringLiteral(VEMLO_GUEST_IMAGES "/freedos-boot-1.4MB.img");
    const QString copy = HomePath(QStringLiteral("freedos.img"));
    QFile::remove(copy);
    if (!QFile::copy(source, copy)) return {};
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    return copy;
}

} // namespace vemlo::test

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    vemlo::test::g_home = &home;
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit().constData(), 1);
    setenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit().constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    // The frame's close must not end the tests' own event loops.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
