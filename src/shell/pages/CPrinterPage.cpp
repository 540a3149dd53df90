/*
 * Loads the printer switch and the job folder at the first visit and stores them on OK. An empty
 * folder field stands for the standard folder, which appears as the placeholder, as the starting
 * point for browsing and in the warning. FolderProblem only examines a path and creates nothing.
 * Its answer does not stop OnConfirm, which has already stored the folder when the warning
 * appears.
 */
#include "shell/pages/CPrinterPage.h"

#include "host/SettingsTable.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace vemlo {

namespace {

// Only builds the path below the per-user data directory; it does not check or create the folder.
QString StandardFolder() {
    return QDir(QString::fromStdString(settings::PerUserDataDirectory()))
        .filePath(QStringLiteral("Printer"));
}

} // namespace

CPrinterPage::CPrinterPage(SettingsStore& settings, QWidget* parent)
    : CPropertyPage(0, parent), settings_(settings) {
    // Replaces the object name that the base constructor made from the number 0.
    setObjectName(QStringLiteral("printerPage")); // a page of this program, without a number
    enabled_ = new QCheckBox(QStringLiteral("&Printer on LPT1 (from the next start)"), this);
    enabled_->setObjectName(QString::fromLatin1(ENABLED));
    folder_ = new QLineEdit(this);
    folder_->setObjectName(QString::fromLatin1(FOLDER));
    folder_->setPlaceholderText(StandardFolder());
    folder_->setMinimumWidth(320);
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), this);
    browse->setObjectName(QString::fromLatin1(BROWSE));
    auto* label = new QLabel(QStringLiteral("Save print jobs &in:"), this);
    label->setBuddy(folder_);
    auto* row = new QHBoxLayout;
    row->addWidget(folder_);
    row->addWidget(browse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(enabled_);
    layout->addWidget(label);
    layout->addLayout(row);
    layout->addWidget(new QLabel(QStringLiteral("Each job becomes a file of its own; plain text "
                                                "is saved as UTF-8."),
                                 this));
    layout->addStretch();
    connect(browse, &QPushButton::clicked, this, &CPrinterPage::Browse);
}

// Keeps the stored switch for comparison in OnConfirm. An empty stored folder leaves the field
// empty, so the placeholder shows the standard folder.
void CPrinterPage::OnFirstActivation() {
    wasEnabled_ = ReadSetting(settings_, settings::PRINTER_ENABLED) != 0;
    enabled_->setChecked(wasEnabled_);
    folder_->setText(QString::fromStdString(ReadSetting(settings_, settings::PRINTER_FOLDER)));
}

void CPrinterPage::Browse() {
    const QString start = folder_->text().isEmpty() ? StandardFolder() : folder_->text();
    const QString chosen =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Print Jobs"), start);
    // Cancel gives an empty string and leaves the field as it was. A chosen folder only changes
    // the text; it is stored on OK.
    if (!chosen.isEmpty()) folder_->setText(QDir::toNativeSeparators(chosen));
}

// For a missing folder, the nearest existing ancestor decides. If /data/jobs/today is asked for
// and only /data exists, the loop climbs from /data/jobs to /data, which must be a writable
// folder.
QString CPrinterPage::FolderProblem(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.exists()) {
        // Made when the first job is saved, if its parent lets it.
        QFileInfo parent(info.absolutePath());
        // The root is its own parent path, so comparing the two paths ends the climb even if
        // nothing on the way exists, such as an absent drive.
        while (!parent.exists() && parent.absoluteFilePath() != parent.absolutePath())
            parent = QFileInfo(parent.absolutePath());
        if (parent.isDir() && parent.isWritable()) return {};
        return QStringLiteral("%1 does not exist and cannot be made.").arg(folder);
    }
    if (!info.isDir()) return QStringLiteral("%1 is not a folder.").arg(folder);
    // Reached only for an existing folder, so the message is about permission and not about a
    // wrong kind of path.
    if (!info.isWritable()) return QStringLiteral("%1 cannot be written.").arg(folder);
    return {};
}

void CPrinterPage::OnConfirm() {
    const QString folder = folder_->text().trimmed();
    if (enabled_->isChecked() != wasEnabled_)
        WriteSetting(settings_, settings::PRINTER_ENABLED, enabled_->isChecked() ? 1 : 0);
    // Written on each OK, also when empty, since that is how a user returns to the standard
    // folder.
    WriteSetting(settings_, settings::PRINTER_FOLDER, folder.toStdString());
    if (folder.isEmpty()) return;
    // The folder is checked after it is stored, so a folder that is unavailable now remains the
    // user's choice.
    if (const QString problem = FolderProblem(folder); !problem.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Printer"),
                             problem + QStringLiteral("\n\nPrint jobs are saved in %1 until "
                                                      "another folder is chosen.")
                                           .arg(StandardFolder()));
}

} // namespace vemlo
