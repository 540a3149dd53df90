// Vemlo-PC: the emulated PC in a window.
#include "qt/QtSettingsBackend.h"
#include "shell/app/CEmulatorApp.h"
#include "shell/app/ProgramCommandLine.h"
#include "shell/dialogs/ProgramIcon.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    // Answered before any window system is needed.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const vemlo::ProgramCommandLine line = vemlo::ParseProgramCommandLine(arguments);
    if (line.Help) {
        std::fputs(vemlo::ProgramUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!line.Error.isEmpty()) {
        std::fprintf(stderr, "VemloPC: %s\n", line.Error.toLocal8Bit().constData());
        return 2;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vemlo-PC"));
    QApplication::setOrganizationName(QStringLiteral("VemloCE"));
    // The installed desktop entry, and the icon of every window.
    QGuiApplication::setDesktopFileName(QStringLiteral("vemlo-pc"));
    QApplication::setWindowIcon(vemlo::ProgramIcon());
    vemlo::CEmulatorApp app(std::make_unique<vemlo::QtSettingsBackend>());
    if (app.Start(QApplication::arguments())) return application.exec();
    // A second start ends quietly; a machine that cannot start is a failure.
    if (!app.AnotherInstanceRuns()) return 1;
    if (!line.Images.isEmpty() && !app.AnotherInstanceReached())
        std::fputs("VemloPC: Vemlo-PC is running already but did not answer; the images named "
                   "here were not opened.\n",
                   stderr);
    return 0;
}
