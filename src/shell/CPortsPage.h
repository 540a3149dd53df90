// The "Ports" page of "Communication Configuration": which host serial port
// each guest port is connected to, applied at once and stored.
#pragma once

#include "shell/CPropertySheet.h"

#include <array>

class QComboBox;

namespace vemlo {

class AssembledMachine;

class CPortsPage final : public CPropertyPage {
    Q_OBJECT
  public:
    static constexpr int ID_PAGE = 161;
    static constexpr int ID_COM1 = 1077;
    static constexpr int ID_COM2 = 1078;

    CPortsPage(AssembledMachine& pc, QWidget* parent);

    void OnConfirm() override;

  protected:
    void OnFirstActivation() override;

  private:
    AssembledMachine& pc_;
    std::array<QComboBox*, 2> lists_{};
};

} // namespace vemlo
