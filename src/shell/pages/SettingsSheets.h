// The sheets of the Settings and File menus, each built with the main frame
// as its owner and run by the frame with the machine paused.
#pragma once

#include "shell/pages/CPropertySheet.h"

#include <memory>

namespace vemlo {

class AssembledMachine;
class AudioOutput;
class CImageFilesPage;

// "Display Configuration": the display settings page.
std::unique_ptr<CPropertySheet> MakeDisplaySheet(AssembledMachine& pc, QWidget* owner);
// "Hardware Configuration": memory, refresh and sound.
std::unique_ptr<CPropertySheet> MakeHardwareSheet(AssembledMachine& pc, AudioOutput& audio,
                                                  QWidget* owner);
// "Communication Configuration": the serial ports and the printer.
std::unique_ptr<CPropertySheet> MakeCommunicationSheet(AssembledMachine& pc, QWidget* owner);

// "Disk Drives": the image files and the options of the drives.
class CDiskDrivesSheet final : public CPropertySheet {
    Q_OBJECT
  public:
    CDiskDrivesSheet(AssembledMachine& pc, QWidget* owner);
    CImageFilesPage* ImageFiles() const { return imageFiles_; }

  private:
    CImageFilesPage* imageFiles_;
};

} // namespace vemlo
