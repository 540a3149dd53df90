// The "Ports" page of "Communication Configuration": which host serial port
// each guest port is connected to, applied at once and stored. Beside each
// choice the page shows the host device behind it; "Other device" takes a
// device path typed by the user (a pseudo-terminal, an adapter the host
// names otherwise), which becomes a host port of its own.
#pragma once

#include "bios/HostPortList.h"
#include "shell/pages/CPropertySheet.h"

#include <array>
#include <vector>

class QComboBox;
class QLineEdit;

namespace vemlo {

class AssembledMachine;

class CPortsPage final : public CPropertyPage {
    Q_OBJECT
  public:
    static constexpr int ID_PAGE = 161;
    static constexpr int ID_COM1 = 1077;
    static constexpr int ID_COM2 = 1078;
    // The device fields of COM1 and COM2 (no identifiers of their own).
    static constexpr std::array<const char*, 2> DEVICE_FIELDS = {"com1Device", "com2Device"};
    // The item data of the list entry that takes the typed device path.
    static constexpr int OTHER_DEVICE = -1;

    CPortsPage(AssembledMachine& pc, QWidget* parent);

    void OnConfirm() override;

  protected:
    void OnFirstActivation() override;

  private:
    void ShowDevice(size_t guestPort);
    // The host port a guest port's choice names (0 for none); a typed device
    // path is stored as the device of a host port first. taken: a host port
    // the other guest port has, not to be given to a new device.
    int ChosenHostPort(size_t guestPort, int taken);

    AssembledMachine& pc_;
    std::array<QComboBox*, 2> lists_{};
    std::array<QLineEdit*, 2> devices_{};
    std::vector<HostPortInfo> listed_;
};

} // namespace vemlo
