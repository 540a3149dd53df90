// The "Settings" page of "Display Configuration": refresh and cursor blink
// intervals, direct update, scroll acceleration and the lo-res options.
#pragma once

#include "shell/pages/CPropertySheet.h"

// Declares the page that edits the display options of a running machine. It is filled on its first
// activation and writes its values out only on confirmation, so moving a control has no effect by
// itself.
class QCheckBox;

namespace vemlo {

class AssembledMachine;
class CSnapSlider;

class CDisplaySettingsPage final : public CPropertyPage {
    Q_OBJECT
  public:
    static constexpr int ID_PAGE = 152;
    // These numbers are made into the object names of the controls, so each has to differ from the
    // others on the page.
    static constexpr int ID_REFRESH = 1057;
    static constexpr int ID_BLINK = 1058;
    static constexpr int ID_GDI_SCROLLING = 1059;
    static constexpr int ID_DIRECT_UPDATE = 1060;
    static constexpr int ID_DIRECT_ACCESS = 1061;
    static constexpr int ID_STRETCH_LORES = 1064;
    static constexpr int ID_DIRECT_LORES = 1065;
    static constexpr int ID_CORRECT_PALLETTE = 1066;

    CDisplaySettingsPage(AssembledMachine& pc, QWidget* parent);

    void OnConfirm() override;

  protected:
    void OnFirstActivation() override;

  private:
    // Not owned: the machine has to outlive the page.
    AssembledMachine& pc_;
    CSnapSlider* refresh_;
    CSnapSlider* blink_;
    QCheckBox* directAccess_;
    QCheckBox* directUpdate_;
    QCheckBox* gdiScrolling_;
    QCheckBox* stretchLores_;
    QCheckBox* directLores_;
    QCheckBox* correctPallette_;
};

} // namespace vemlo
