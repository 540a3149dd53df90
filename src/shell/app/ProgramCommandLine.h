// The desktop program's command line: disk images to run with, and --help.
#pragma once

#include <QString>
#include <QStringList>

namespace vemlo {

struct ProgramCommandLine {
    QStringList Images;
    bool Help = false;
    QString Error; // not empty: the line cannot be used
};

// arguments: without the program's name.
ProgramCommandLine ParseProgramCommandLine(const QStringList& arguments);

// The --help text.
QString ProgramUsage();

} // namespace vemlo
