// Writes the program's icons as PNG files in the layout of an icon theme
// (DIR/NxN/apps/NAME.png), for the installation.
#include "shell/dialogs/ProgramIcon.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DIR NAME\n", argv[0]);
        return 2;
    }
    QGuiApplication application(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int size : vemlo::ICON_SIZES) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        const int id = size <= vemlo::ICON_SMALL_UP_TO ? vemlo::ICON_SMALL : vemlo::ICON_LARGE;
        if (!QDir().mkpath(dir) ||
            !vemlo::DrawProgramIcon(id, size).save(dir + QLatin1Char('/') + name + ".png")) {
            std::fprintf(stderr, "%s: cannot write the %d pixel icon in %s\n", argv[0], size,
                         argv[1]);
            return 1;
        }
    }
    return 0;
}
