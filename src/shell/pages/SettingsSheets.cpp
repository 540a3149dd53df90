/*
 * Puts together the settings dialogs: a sheet is created for the owner window, then its pages are
 * created with the sheet as parent and added under their tab labels. Pages work directly on the
 * machine, its settings store or the audio output they are given. Three sheets come from functions
 * that return them to the caller; the disk drives sheet is a class of its own because its image
 * page stays reachable after construction.
 */
#include "shell/pages/SettingsSheets.h"

#include "pc/AssembledMachine.h"
#include "shell/pages/CDisplaySettingsPage.h"
#include "shell/pages/CHardwarePages.h"
#include "shell/pages/CImageFilesPage.h"
#include "shell/pages/COptionsPage.h"
#include "shell/pages/CPortsPage.h"
#include "shell/pages/CPrinterPage.h"
#include "shell/pages/CSoundPage.h"

#include <QCoreApplication>

namespace vemlo {

std::unique_ptr<CPropertySheet> MakeDisplaySheet(AssembledMachine& pc, QWidget* owner) {
    auto sheet = std::make_unique<CPropertySheet>(QStringLiteral("Display Configuration"), owner);
    sheet->AddPage(new CDisplaySettingsPage(pc, sheet.get()), QStringLiteral("Settings"));
    return sheet;
}

std::unique_ptr<CPropertySheet> MakeHardwareSheet(AssembledMachine& pc, AudioOutput& audio,
                                                  QWidget* owner) {
    auto sheet = std::make_unique<CPropertySheet>(QStringLiteral("Hardware Configuration"), owner);
    sheet->AddPage(new CMemoryPage(pc, sheet.get()), QStringLiteral("Memory"));
    sheet->AddPage(new CRefreshPage(pc, sheet.get()), QStringLiteral("Refresh"));
    // CSoundPage keeps references to the audio output and the store, so both must outlive the
    // sheet.
    sheet->AddPage(new CSoundPage(audio, pc.Settings(), sheet.get()), QStringLiteral("Sound"));
    return sheet;
}

std::unique_ptr<CPropertySheet> MakeCommunicationSheet(AssembledMachine& pc, QWidget* owner) {
    auto sheet =
        std::make_unique<CPropertySheet>(QStringLiteral("Communication Configuration"), owner);
    sheet->AddPage(new CPortsPage(pc, sheet.get()), QStringLiteral("Ports"));
    sheet->AddPage(new CPrinterPage(pc.Settings(), sheet.get()), QStringLiteral("Printer"));
    return sheet;
}

CDiskDrivesSheet::CDiskDrivesSheet(AssembledMachine& pc, QWidget* owner)
    : CPropertySheet(QStringLiteral("Disk Drives"), owner) {
    imageFiles_ = new CImageFilesPage(pc, this);
    // Set before the page is added, so the directory is in place before any activation.
    // applicationDirPath needs the application object to exist already.
    imageFiles_->LibraryDirectory = QCoreApplication::applicationDirPath();
    AddPage(imageFiles_, QStringLiteral("Image Files"));
    AddPage(new COptionsPage(pc.Devices().drives, pc.Settings(), this), QStringLiteral("Options"));
}

} // namespace vemlo
