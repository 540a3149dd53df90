/*
 * Moves the speaker's volume and mute between the settings store, the controls and the audio
 * output. The constructor only builds the controls; OnFirstActivation loads them from the store,
 * and OnConfirm writes them back and passes the same values to the output. Moving the slider
 * changes just the percent text, so nothing has to be undone on Cancel. ApplySoundSettings takes
 * the two stored entries to the output without a page.
 */
#include "shell/pages/CSoundPage.h"

#include "host/SettingsTable.h"
#include "shell/audio/AudioOutput.h"
#include "shell/pages/PageLayout.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace vemlo {

namespace {

constexpr int VOLUME_STEP = 10;

QString Percent(int value) {
    return QStringLiteral("%1%").arg(value);
}

} // namespace

void ApplySoundSettings(AudioOutput& audio, const SettingsStore& settings) {
    audio.SetVolume(ReadSetting(settings, settings::SOUND_VOLUME),
                    ReadSetting(settings, settings::SOUND_MUTE) != 0);
}

CSoundPage::CSoundPage(AudioOutput& audio, SettingsStore& settings, QWidget* parent)
    : CPropertyPage(0, parent), audio_(audio), settings_(settings) {
    setObjectName(QLatin1String(PAGE));
    volume_ = new QSlider(Qt::Horizontal, this);
    volume_->setObjectName(QLatin1String(VOLUME));
    volume_->setRange(0, 100);
    volume_->setSingleStep(VOLUME_STEP);
    volume_->setPageStep(VOLUME_STEP);
    volume_->setTickInterval(VOLUME_STEP);
    volume_->setTickPosition(QSlider::TicksBelow);
    volumeText_ = new QLabel(this);
    volumeText_->setObjectName(QLatin1String(VOLUME_TEXT));
    mute_ = new QCheckBox(QStringLiteral("&Mute"), this);
    mute_->setObjectName(QLatin1String(MUTE));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(SliderWithValue("Speaker &Volume:", volume_, volumeText_, this));
    layout->addWidget(mute_);
    layout->addStretch();
    connect(volume_, &QSlider::valueChanged, this,
            [this](int value) { volumeText_->setText(Percent(value)); });
}

void CSoundPage::OnFirstActivation() {
    volume_->setValue(ReadSetting(settings_, settings::SOUND_VOLUME));
    // The slider starts at 0 and valueChanged is emitted only on a change, so a stored volume of 0
    // would leave the text empty without this line. Reading the slider back also shows the value
    // after its 0 to 100 range was applied: a stored 130 reads "100%".
    volumeText_->setText(Percent(volume_->value()));
    mute_->setChecked(ReadSetting(settings_, settings::SOUND_MUTE) != 0);
}

void CSoundPage::OnConfirm() {
    WriteSetting(settings_, settings::SOUND_VOLUME, volume_->value());
    WriteSetting(settings_, settings::SOUND_MUTE, mute_->isChecked() ? 1 : 0);
    audio_.SetVolume(volume_->value(), mute_->isChecked());
}

} // namespace vemlo
