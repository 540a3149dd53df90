#include "shell/app/ProgramCommandLine.h"

namespace vemlo {

ProgramCommandLine ParseProgramCommandLine(const QStringList& arguments) {
    ProgramCommandLine line;
    bool optionsEnd = false;
    for (const QString& argument : arguments) {
        if (!optionsEnd && argument == QLatin1String("--")) {
            optionsEnd = true;
        } else if (!optionsEnd &&
                   (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            line.Help = true;
        } else if (!optionsEnd && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            line.Error = QStringLiteral("unknown option %1 (see --help)").arg(argument);
            return line;
        } else {
            line.Images << argument;
        }
    }
    return line;
}

QString ProgramUsage() {
    return QStringLiteral(
        "Usage: VemloPC [IMAGE ...]\n"
        "\n"
        "Runs the emulated PC in a window. Each IMAGE is a raw disk image file:\n"
        "a floppy-sized one (up to 2.88 MB) goes to drive A:, a second to B:;\n"
        "a larger one is a hard disk and goes to C:, a second to D:. The images\n"
        "are for this run only, its restarts included: the stored drives are\n"
        "not opened, and no setting is changed. Without images the drives of\n"
        "the settings file ~/.config/VemloCE/Vemlo-PC.conf ([Disks] DriveA,\n"
        "DriveB, DriveC, DriveD) are used. An image file dropped on the window\n"
        "goes into A: (a hard disk into C:) and is kept in the settings; images\n"
        "named when Vemlo-PC runs already are offered to it in the same way.\n"
        "\n"
        "  -h, --help   show this text\n"
        "  --           what follows is an image, even when it starts with '-'\n");
}

} // namespace vemlo
