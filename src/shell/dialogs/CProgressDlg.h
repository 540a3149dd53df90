// The modeless progress window of the machine start and the disk tools: a
// bar of a fixed number of steps and one line of text, optionally a Cancel
// button. While it is open its owner is disabled.
#pragma once

#include <QDialog>
#include <QString>

#include <utility>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vemlo {

class CProgressDlg final : public QDialog {
    Q_OBJECT
  public:
    static constexpr int ID_WITHOUT_CANCEL = 193;
    static constexpr int ID_WITH_CANCEL = 194;
    static constexpr int ID_PROGRESS = 1114;
    static constexpr int ID_TEXT = 1115;
    static constexpr int ID_CANCEL = 1120;

    CProgressDlg(QString title, int steps, QWidget* owner);

    void Start(bool withCancel);
    void Step(const QString& text);
    void Finish(const QString& text);

    bool Cancelled() const { return cancelled_; }
    // Whether Cancel was pressed since the last call.
    bool TakeCancel() { return std::exchange(cancelled_, false); }

  private:
    void LetMessagesThrough();

    QString title_;
    int steps_;
    QWidget* owner_;
    bool cancelled_ = false;
    QProgressBar* bar_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace vemlo
