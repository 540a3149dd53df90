// "Sound" in "Hardware Configuration": the speaker's volume and its mute,
// applied to the audio output when the sheet is confirmed and kept in the
// "Hardware" section.
#pragma once

#include "shell/pages/CPropertySheet.h"

class QCheckBox;
class QLabel;
class QSlider;

namespace vemlo {

class AudioOutput;
class SettingsStore;

class CSoundPage final : public CPropertyPage {
    Q_OBJECT
  public:
    // A page of this program's own, without dialog or control identifiers:
    // it and its controls are found by these names.
    static constexpr const char* PAGE = "soundPage";
    static constexpr const char* VOLUME = "soundVolume";
    static constexpr const char* VOLUME_TEXT = "soundVolumeText";
    static constexpr const char* MUTE = "soundMute";

    CSoundPage(AudioOutput& audio, SettingsStore& settings, QWidget* parent);

    void OnConfirm() override;

  protected:
    void OnFirstActivation() override;

  private:
    AudioOutput& audio_;
    SettingsStore& settings_;
    QSlider* volume_;
    QLabel* volumeText_;
    QCheckBox* mute_;
};

// The stored volume and mute given to the audio output (at start-up).
void ApplySoundSettings(AudioOutput& audio, const SettingsStore& settings);

} // namespace vemlo
