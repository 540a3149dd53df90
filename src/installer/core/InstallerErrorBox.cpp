/*
 * Shows an error in a modal Qt box, or on standard error when no QApplication exists, since
 * widgets cannot be created without one.
 */
#include "installer/core/InstallerErrorBox.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace vemlo {

void ShowInstallerErrorBox(std::string_view text, std::string_view caption) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        // The precisions are needed because a string view need not end in a NUL.
        std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                     static_cast<int>(text.size()), text.data());
        return;
    }
    QMessageBox box(QMessageBox::Critical,
                    QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::Ok);
    box.exec();
}

} // namespace vemlo
