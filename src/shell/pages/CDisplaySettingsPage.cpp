/*
 * Shows the display options of the running machine and changes them when the page is confirmed.
 * The constructor builds the controls, the first activation fills them, and the confirmation
 * writes the choices both to the live video, display and run state and to the settings store. Two
 * of the options can be changed only at a surface depth of 2, so filling and confirming each look
 * that depth up again.
 */
#include "shell/pages/CDisplaySettingsPage.h"

#include "host/SettingsTable.h"
#include "pc/AssembledMachine.h"
#include "shell/ControlId.h"
#include "shell/dialogs/CSnapSlider.h"
#include "shell/pages/PageLayout.h"
#include "video/ScreenRenderer.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace vemlo {

namespace {

// Both sliders run against their interval, so that a higher position means a shorter one: an
// interval of 100 shows as 500 - 100 = 400 and is read back as 500 - 400 = 100.
constexpr int REFRESH_RANGE = 500;
constexpr int BLINK_RANGE = 1000;

QCheckBox* CheckBox(int id, const char* text, QWidget* parent) {
    auto* box = new QCheckBox(QString::fromLatin1(text), parent);
    // The control's number becomes its object name, by which it can be looked up.
    box->setObjectName(ControlId(id));
    return box;
}

} // namespace

CDisplaySettingsPage::CDisplaySettingsPage(AssembledMachine& pc, QWidget* parent)
    : CPropertyPage(ID_PAGE, parent), pc_(pc) {
    refresh_ = new CSnapSlider(ID_REFRESH, 0, REFRESH_RANGE, 50, 50, 50, this);
    blink_ = new CSnapSlider(ID_BLINK, 0, BLINK_RANGE, 100, 100, 100, this);
    directAccess_ = CheckBox(ID_DIRECT_ACCESS, "Use &Direct Screen Access", this);
    directUpdate_ = CheckBox(ID_DIRECT_UPDATE, "Use Direct &Update", this);
    gdiScrolling_ = CheckBox(ID_GDI_SCROLLING, "Use &GDI for Scrolling", this);
    stretchLores_ = CheckBox(ID_STRETCH_LORES, "&Fullscreen Lo-res", this);
    directLores_ = CheckBox(ID_DIRECT_LORES, "&Write-through Lo-res", this);
    correctPallette_ = CheckBox(ID_CORRECT_PALLETTE, "&Correct CE Pallette Bug", this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(LabelledSlider("&Refresh Rate:", refresh_, this));
    layout->addLayout(LabelledSlider("Cursor &Blink:", blink_, this));
    for (QCheckBox* box : {directAccess_, directUpdate_, gdiScrolling_, stretchLores_, directLores_,
                           correctPallette_})
        layout->addWidget(box);
}

void CDisplaySettingsPage::OnFirstActivation() {
    const Video& video = pc_.VideoState();
    const Display& display = pc_.GetDisplay();
    const bool twoBit = display.Surface.Depth == 2;
    refresh_->setValue(REFRESH_RANGE - int(pc_.GetMachine().Run.RefreshInterval.load()));
    blink_->setValue(BLINK_RANGE - int(video.Render.CursorBlinkTicks));
    // Direct screen access is shown but cannot be chosen, and the confirmation does not read it.
    directAccess_->setChecked(false);
    directAccess_->setEnabled(false);
    directUpdate_->setChecked(display.Options.UseDirectUpdate);
    // Filled from the stored setting, while the direct update box above takes the live option.
    gdiScrolling_->setChecked(ReadSetting(pc_.Settings(), settings::USE_GDI_ACCELERATION) != 0);
    stretchLores_->setChecked(video.Render.StretchLores);
    directLores_->setChecked(video.Render.UseDirectLores);
    directLores_->setEnabled(twoBit);
    correctPallette_->setChecked(video.Palette.CorrectPalletteBug);
    correctPallette_->setEnabled(twoBit);
}

void CDisplaySettingsPage::OnConfirm() {
    SettingsStore& store = pc_.Settings();
    Video& video = pc_.VideoState();
    Display& display = pc_.GetDisplay();
    RendererState& render = video.Render;
    const bool twoBit = display.Surface.Depth == 2;
    // Modes 4 and 5 are the CGA's 320 by 200 graphics modes. In other modes the lo-res choices are
    // only put into the render state, and no mode is applied again.
    const bool lores = video.Adapter.Mode == 4 || video.Adapter.Mode == 5;

    const int refresh = REFRESH_RANGE - refresh_->value();
    pc_.GetMachine().Run.RefreshInterval = uint32_t(refresh);
    WriteSetting(store, settings::DISPLAY_REFRESH_TICKS, refresh);

    const int blink = BLINK_RANGE - blink_->value();
    render.CursorBlinkTicks = uint32_t(blink);
    WriteSetting(store, settings::CURSOR_BLINK_TICKS, blink);

    display.Options.UseDirectUpdate = directUpdate_->isChecked();
    WriteSetting(store, settings::USE_DIRECT_UPDATE, directUpdate_->isChecked() ? 1 : 0);

    display.Options.UseGdiAcceleration = gdiScrolling_->isChecked();
    WriteSetting(store, settings::USE_GDI_ACCELERATION, gdiScrolling_->isChecked() ? 1 : 0);

    render.StretchLores = stretchLores_->isChecked();
    // Write-through is dropped before the mode is applied, so the stretch choice first takes
    // effect alone; the block below may turn write-through on again.
    render.UseDirectLores = false;
    if (lores) ApplyVideoMode(video, true);
    WriteSetting(store, settings::STRETCH_LORES, stretchLores_->isChecked() ? 1 : 0);

    // Handled after the stretch box, so with both checked write-through wins.
    if (twoBit) {
        render.UseDirectLores = directLores_->isChecked();
        if (render.UseDirectLores) render.StretchLores = false;
        if (lores) ApplyVideoMode(video, true);
    }
    // The state of the boxes is what is stored, so with both checked both settings are 1, although
    // stretching is then off in the live state.
    WriteSetting(store, settings::USE_DIRECT_LORES, directLores_->isChecked() ? 1 : 0);

    if (twoBit) video.Palette.CorrectPalletteBug = correctPallette_->isChecked();
    WriteSetting(store, settings::CorrectPalletteBugSetting(2),
                 correctPallette_->isChecked() ? 1 : 0);
}

} // namespace vemlo
