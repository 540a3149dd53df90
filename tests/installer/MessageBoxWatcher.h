// Answers the message boxes a test provokes, as a user would, and keeps what
// they said: the code under test runs them modally.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

namespace vemlo::test {

struct ShownBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon;
};

class MessageBoxWatcher : public QObject {
  public:
    MessageBoxWatcher();
    const std::vector<ShownBox>& Boxes() const { return boxes_; }

  private:
    void AnswerVisibleBoxes();

    QTimer timer_;
    std::vector<ShownBox> boxes_;
};

} // namespace vemlo::test
