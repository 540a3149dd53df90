// The "Pallette" sheet: one slider per colour number beside a swatch of the
// host colour it picks, on three pages (text, 320 x 200 and 640 x 200). The
// pages edit a working copy of the palette map; OK writes each shown page's
// colours into the map and the settings, in page order.
#pragma once

#include "shell/pages/CPropertySheet.h"
#include "video/Palette.h"

#include <vector>

class QLabel;

namespace vemlo {

class AssembledMachine;
class CSnapSlider;
struct Video;

using PaletteWorkingCopy = PaletteMap;

// A slider of a palette page: its control, label and the colour number it
// edits (BACKGROUND_ENTRY: chosen from the adapter at first activation).
struct PalletteSlider {
    int Control;
    const char* Label;
    int Colour;
};
inline constexpr int BACKGROUND_ENTRY = -1;

class CPallettePage final : public CPropertyPage {
    Q_OBJECT
  public:
    static constexpr int ID_FIRST_SWATCH = 1024;
    static constexpr int ID_PALLETTE_1 = 1097;
    static constexpr int ID_PALLETTE_2 = 1098;

    CPallettePage(int dialogId, const std::vector<PalletteSlider>& sliders, bool lores,
                  Video& video, PaletteWorkingCopy& working, QWidget* parent);

    void OnConfirm() override;

  protected:
    void OnFirstActivation() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Row {
        CSnapSlider* Slider;
        QWidget* Swatch;
        int Colour;
    };
    Video& video_;
    PaletteWorkingCopy& working_;
    std::vector<Row> rows_;
    QLabel* pallette1_ = nullptr;
    QLabel* pallette2_ = nullptr;
};

class CPalletteSheet final : public CPropertySheet {
    Q_OBJECT
  public:
    CPalletteSheet(AssembledMachine& pc, QWidget* owner);

    const PaletteWorkingCopy& WorkingCopy() const { return working_; }

  private:
    PaletteWorkingCopy working_;
};

} // namespace vemlo
