// Property sheets: a modal dialog of tabbed pages with OK and Cancel. A page
// fills its controls on its first activation only, so going back to it keeps
// what the user changed; OK runs the confirm step of every page that has been
// shown, in page order; Cancel leaves everything as it was.
#pragma once

#include <QDialog>
#include <QWidget>

#include <vector>

class QTabWidget;

namespace vemlo {

class CPropertyPage : public QWidget {
    Q_OBJECT
  public:
    CPropertyPage(int dialogId, QWidget* parent);

    bool WasShown() const { return shown_; }

    // Called by the sheet as the page becomes active and inactive.
    void Activate();
    void Deactivate() { OnDeactivate(); }
    virtual void OnConfirm() {}

  protected:
    virtual void OnFirstActivation() {}
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}

  private:
    bool shown_ = false;
};

class CPropertySheet : public QDialog {
    Q_OBJECT
  public:
    CPropertySheet(const QString& title, QWidget* owner);

    void AddPage(CPropertyPage* page, const QString& label);
    // The page the sheet opens on (before it is run).
    void SetStartPage(int index);
    int CurrentPage() const;

    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void OnCurrentChanged(int index);

    QTabWidget* tabs_;
    std::vector<CPropertyPage*> pages_;
    int active_ = -1;
};

} // namespace vemlo
