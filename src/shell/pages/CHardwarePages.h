// The pages of "Hardware Configuration": the memory sizes (taking effect at
// the next start) and the batch time target of the run loop (at once).
#pragma once

#include "shell/pages/CPropertySheet.h"

class QComboBox;
class QLabel;

namespace vemlo {

class AssembledMachine;
class CSnapSlider;

class CMemoryPage final : public CPropertyPage {
    Q_OBJECT
  public:
    static constexpr int ID_PAGE = 151;
    static constexpr int ID_BASE = 1053;
    static constexpr int ID_BASE_TEXT = 1054;
    static constexpr int ID_UMB = 1055;
    static constexpr int ID_UMB_TEXT = 1056;

    CMemoryPage(AssembledMachine& pc, QWidget* parent);

    void OnConfirm() override;

  protected:
    void OnFirstActivation() override;

  private:
    void OnReleased();

    AssembledMachine& pc_;
    CSnapSlider* base_;
    CSnapSlider* umb_;
    QLabel* baseText_;
    QLabel* umbText_;
    bool told_ = false;
};

// Also offers the optional speed limit, for programs that time themselves by
// delay loops written for a slow machine.
class CRefreshPage final : public CPropertyPage {
    Q_OBJECT
  public:
    static constexpr int ID_PAGE = 164;
    static constexpr int ID_RATE = 1070;
    static constexpr int ID_TEXT = 1057;
    static constexpr const char* SPEED_LIST = "speedLimit"; // no identifier of its own

    CRefreshPage(AssembledMachine& pc, QWidget* parent);

    void OnConfirm() override;

  protected:
    void OnFirstActivation() override;

  private:
    void ShowTarget();

    AssembledMachine& pc_;
    CSnapSlider* rate_;
    QLabel* text_;
    QComboBox* speed_;
};

} // namespace vemlo
