/*
 * Looks through the application's top-level widgets every 10 milliseconds, records each visible
 * message box and closes it with Ok, so that the modal call waiting on it can return.
 */
#include "installer/MessageBoxWatcher.h"

#include <QApplication>

namespace vemlo::test {

MessageBoxWatcher::MessageBoxWatcher() {
    connect(&timer_, &QTimer::timeout, this, &MessageBoxWatcher::AnswerVisibleBoxes);
    timer_.start(10);
}

void MessageBoxWatcher::AnswerVisibleBoxes() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box == nullptr || !box->isVisible()) continue;
        boxes_.push_back({box->windowTitle(), box->text(), box->icon()});
        box->done(QMessageBox::Ok);
    }
}

} // namespace vemlo::test
