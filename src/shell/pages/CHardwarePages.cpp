/*
 * Builds two settings pages, one for the memory sizes and one for the batch time target and the
 * speed limit. The memory page works on the settings alone, so its values wait for a restart. The
 * refresh page is filled from the run state of the machine and on confirmation writes both that
 * state and the settings. On both pages the release of a slider updates the text that goes with
 * it, and nothing is stored before OnConfirm.
 */
#include "shell/pages/CHardwarePages.h"

#include "host/SettingsTable.h"
#include "machine/SpeedLimit.h"
#include "pc/AssembledMachine.h"
#include "shell/ControlId.h"
#include "shell/dialogs/CSnapSlider.h"
#include "shell/pages/PageLayout.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

namespace vemlo {

namespace {

constexpr int MEMORY_STEP = 32;
constexpr int REFRESH_STEP = 5;
// The slider runs against the target time: position 80 means 100 - 80 = 20 ms. As the slider ends
// at 95, a target set with it is never below 5 ms.
constexpr int REFRESH_FULL_MS = 100;

QLabel* ValueText(int id, QWidget* parent) {
    auto* text = new QLabel(parent);
    text->setObjectName(ControlId(id));
    return text;
}

QString Kb(int value) {
    return QStringLiteral("%1Kb").arg(value);
}

} // namespace

CMemoryPage::CMemoryPage(AssembledMachine& pc, QWidget* parent)
    : CPropertyPage(ID_PAGE, parent), pc_(pc) {
    // The upper ends are multiples of the 32 KB step: 736 is 23 steps and 192 is 6.
    base_ = new CSnapSlider(ID_BASE, 0, 736, MEMORY_STEP, MEMORY_STEP, MEMORY_STEP, this);
    umb_ = new CSnapSlider(ID_UMB, 0, 192, MEMORY_STEP, MEMORY_STEP, MEMORY_STEP, this);
    baseText_ = ValueText(ID_BASE_TEXT, this);
    umbText_ = ValueText(ID_UMB_TEXT, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(SliderWithValue("Base &Memory:", base_, baseText_, this));
    layout->addLayout(SliderWithValue("&UMB Memory:", umb_, umbText_, this));
    connect(base_, &CSnapSlider::Released, this, &CMemoryPage::OnReleased);
    connect(umb_, &CSnapSlider::Released, this, &CMemoryPage::OnReleased);
}

void CMemoryPage::OnFirstActivation() {
    // The sizes the next start takes: a change that waits for the restart
    // is what the page shows, and what its confirmation stores again.
    base_->setValue(ReadSetting(pc_.Settings(), settings::BASE_MEMORY_SIZE));
    umb_->setValue(ReadSetting(pc_.Settings(), settings::UMB_MEMORY_SIZE));
    baseText_->setText(Kb(base_->value()));
    umbText_->setText(Kb(umb_->value()));
}

void CMemoryPage::OnReleased() {
    baseText_->setText(Kb(base_->value()));
    umbText_->setText(Kb(umb_->value()));
    // The notice appears once in the life of the page, on the first release of either slider,
    // whether or not a size has changed.
    if (told_) return;
    told_ = true;
    QMessageBox::information(this, windowTitle(),
                             QStringLiteral("Changes to the memory settings will only take "
                                            "effect next time you restart the emulation."));
}

void CMemoryPage::OnConfirm() {
    WriteSetting(pc_.Settings(), settings::BASE_MEMORY_SIZE, base_->value());
    WriteSetting(pc_.Settings(), settings::UMB_MEMORY_SIZE, umb_->value());
}

CRefreshPage::CRefreshPage(AssembledMachine& pc, QWidget* parent)
    : CPropertyPage(ID_PAGE, parent), pc_(pc) {
    rate_ = new CSnapSlider(ID_RATE, 0, 95, REFRESH_STEP, REFRESH_STEP, REFRESH_STEP, this);
    text_ = ValueText(ID_TEXT, this);
    speed_ = new QComboBox(this);
    speed_->setObjectName(QLatin1String(SPEED_LIST));
    // An entry's data: the preset's name, or (for a rate set by hand) the
    // rate in thousands of instructions a second.
    for (const SpeedPreset& preset : SPEED_PRESETS)
        speed_->addItem(QString::fromLatin1(preset.Label.data(), qsizetype(preset.Label.size())),
                        QString::fromLatin1(preset.Name.data(), qsizetype(preset.Name.size())));
    auto* speedLabel = new QLabel(QStringLiteral("&Speed:"), this);
    speedLabel->setBuddy(speed_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(LabelledSlider("&Refresh Rate:", rate_, this));
    layout->addWidget(text_);
    layout->addWidget(speedLabel);
    layout->addWidget(speed_);
    connect(rate_, &CSnapSlider::Released, this, &CRefreshPage::ShowTarget);
}

void CRefreshPage::OnFirstActivation() {
    const int target = int(pc_.GetMachine().Run.BatchTimeTarget.load());
    rate_->setValue(REFRESH_FULL_MS - target);
    text_->setText(QStringLiteral("%1ms").arg(target));
    // A rate set by hand in the settings is kept as an entry of its own.
    const RunState& run = pc_.GetMachine().Run;
    const int kips = int(run.SpeedLimitKips.load());
    // Starts as the bare rate, an int; a matching preset replaces it with its name, a string.
    QVariant current = kips;
    for (const SpeedPreset& preset : SPEED_PRESETS) {
        // A preset without timing equals the run state whenever that has no timing either, so it
        // counts only at rate 0. With a rate of 300 and no timing nothing matches, and the entry
        // for 300 is added below.
        if (preset.Timing == run.SpeedTiming.load() && (preset.Timing || kips == 0))
            current = QString::fromLatin1(preset.Name.data(), qsizetype(preset.Name.size()));
    }
    if (speed_->findData(current) < 0)
        speed_->addItem(QStringLiteral("%1 thousand instructions a second").arg(kips), kips);
    speed_->setCurrentIndex(speed_->findData(current));
}

void CRefreshPage::ShowTarget() {
    text_->setText(QStringLiteral("%1ms").arg(REFRESH_FULL_MS - rate_->value()));
}

void CRefreshPage::OnConfirm() {
    const int target = REFRESH_FULL_MS - rate_->value();
    pc_.GetMachine().Run.BatchTimeTarget = uint32_t(target);
    WriteSetting(pc_.Settings(), settings::HARDWARE_REFRESH_TICKS, target);
    const QVariant choice = speed_->currentData();
    // The type of the entry's data tells the two kinds apart: an int is a rate set by hand, a
    // string names a preset.
    const bool rate = choice.typeId() == QMetaType::Int;
    const SpeedPreset* preset = rate ? nullptr : FindSpeedPreset(choice.toString().toStdString());
    // A preset and a rate exclude each other: a preset sets the rate to 0, and a rate sets the
    // timing to null. OnFirstActivation relies on this to find the chosen entry again.
    const int kips = rate ? choice.toInt() : 0;
    RunState& run = pc_.GetMachine().Run;
    run.SpeedLimitKips = uint32_t(kips);
    run.SpeedTiming = preset ? preset->Timing : nullptr;
    WriteSetting(pc_.Settings(), settings::SPEED_LIMIT, kips);
    // The name is emptied for a rate set by hand, so that no earlier preset stays in the settings
    // beside it.
    WriteSetting(pc_.Settings(), settings::SPEED_PRESET, preset ? preset->Name : "");
}

} // namespace vemlo
