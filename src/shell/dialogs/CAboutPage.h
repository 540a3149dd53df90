// The "About" page of the "Information" sheet: the program's picture, its
// version and a notice.
#pragma once

#include <QDialog>
#include <QWidget>

class QLabel;

namespace vemlo {

class CAboutPage final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int ID_PAGE = 146;
    static constexpr int ID_PICTURE = 1108;
    static constexpr int ID_VERSION = 1116;

    explicit CAboutPage(QWidget* parent);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QLabel* picture_;
    bool pictureSet_ = false;
};

// The "Information" property sheet holding the About page, with OK.
class CInformationSheet final : public QDialog {
    Q_OBJECT
  public:
    explicit CInformationSheet(QWidget* owner);
};

} // namespace vemlo
