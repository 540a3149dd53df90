// Vemlo-PC: the emulated PC in a window.
#include "shell/CEmulatorApp.h"
#include "shell/QtSettingsBackend.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vemlo-PC"));
    QApplication::setOrganizationName(QStringLiteral("VemloCE"));
    vemlo::CEmulatorApp app(std::make_unique<vemlo::QtSettingsBackend>());
    if (!app.Start(QApplication::arguments())) return 0;
    return application.exec();
}
