// Vemlo-PC: the emulated PC in a window.
#include "qt/QtSettingsBackend.h"
#include "shell/CEmulatorApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vemlo-PC"));
    QApplication::setOrganizationName(QStringLiteral("VemloCE"));
    vemlo::CEmulatorApp app(std::make_unique<vemlo::QtSettingsBackend>());
    // A second start ends quietly; a machine that cannot start is a failure.
    if (!app.Start(QApplication::arguments())) return app.AnotherInstanceRuns() ? 0 : 1;
    return application.exec();
}
