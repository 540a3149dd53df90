/*
 * Runs the life cycle that the property pages rely on. Pages are added first, and nothing is
 * activated until the sheet is shown. From then on a tab change deactivates the old page before it
 * activates the new one. OK deactivates the front page, then confirms the pages that were shown,
 * in the order they were added.
 */
#include "shell/pages/CPropertySheet.h"

#include "shell/ControlId.h"
#include "shell/dialogs/DialogFrame.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vemlo {

CPropertyPage::CPropertyPage(int dialogId, QWidget* parent) : QWidget(parent) {
    setObjectName(ControlId(dialogId));
}

// The first activation fills a page once, and OnActivate follows on each visit, including the
// first, so it can rely on what was filled in.
void CPropertyPage::Activate() {
    if (!shown_) {
        shown_ = true;
        OnFirstActivation();
    }
    OnActivate();
}

CPropertySheet::CPropertySheet(const QString& title, QWidget* owner) : QDialog(owner) {
    setWindowTitle(title);
    tabs_ = new QTabWidget(this);
    tabs_->setUsesScrollButtons(false); // every page's tab in sight
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(ControlId(1));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(ControlId(2));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);
    FitDialogFrame(*this);
}

void CPropertySheet::AddPage(CPropertyPage* page, const QString& label) {
    // pages_ and the tabs grow together, because a tab's index is used directly as an index into
    // pages_.
    pages_.push_back(page);
    tabs_->addTab(page, label);
    FitDialogFrame(*this);
}

void CPropertySheet::SetStartPage(int index) {
    tabs_->setCurrentIndex(index);
}

int CPropertySheet::CurrentPage() const {
    return tabs_->currentIndex();
}

void CPropertySheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Showing the sheet again must not connect the signal twice or activate the page anew.
    if (active_ >= 0) return;
    // Connected only now, so that building the sheet activates nothing.
    connect(tabs_, &QTabWidget::currentChanged, this, &CPropertySheet::OnCurrentChanged);
    // Called by hand, as the tab already in front causes no change signal.
    OnCurrentChanged(tabs_->currentIndex());
    FitDialogFrame(*this); // with what the first activation filled in
}

void CPropertySheet::OnCurrentChanged(int index) {
    // The old page goes first, so that values it hands over, as the palette pages do, are there
    // when the new one loads.
    if (active_ >= 0 && active_ < int(pages_.size())) pages_[size_t(active_)]->Deactivate();
    active_ = index;
    if (index >= 0 && index < int(pages_.size())) pages_[size_t(index)]->Activate();
}

void CPropertySheet::accept() {
    // The page in front gives its values up first, as when it is left.
    if (active_ >= 0 && active_ < int(pages_.size())) pages_[size_t(active_)]->Deactivate();
    // A page that was never shown has not loaded its controls, so confirming it would store their
    // initial values over the real ones.
    for (CPropertyPage* page : pages_)
        if (page->WasShown()) page->OnConfirm();
    QDialog::accept();
}

} // namespace vemlo
