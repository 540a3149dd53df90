// "Shut Down Vemlo-PC": asks whether to shut down or restart.
#pragma once

#include <QDialog>

class QRadioButton;

namespace vemlo {

class CShutDownDlg final : public QDialog {
    Q_OBJECT
  public:
    static constexpr int ID_DIALOG = 147;
    static constexpr int ID_SHUT_DOWN = 1056;
    static constexpr int ID_RESTART = 1057;
    static constexpr int ID_YES = 1;
    static constexpr int ID_NO = 2;
    static constexpr int CHOICE_SHUT_DOWN = 1;
    static constexpr int CHOICE_RESTART = 0;

    explicit CShutDownDlg(QWidget* owner, int choice = CHOICE_SHUT_DOWN);

    int Choice() const { return choice_; }

  private:
    int choice_;
};

} // namespace vemlo
