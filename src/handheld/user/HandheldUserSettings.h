// The deliverables that talk to the handheld find it through the user's own
// settings ("Handheld"/"DeviceRoot"), as the connection software of a real
// handheld keeps its own configuration. While an object of this class lives,
// the stand-in reads that setting from the per-user store.
#pragma once

#include "host/SettingsStore.h"

namespace vemlo {

class HandheldUserSettings {
  public:
    HandheldUserSettings();
    ~HandheldUserSettings();
    HandheldUserSettings(const HandheldUserSettings&) = delete;
    HandheldUserSettings& operator=(const HandheldUserSettings&) = delete;

    const SettingsStore& Store() const { return store_; }

  private:
    SettingsStore store_;
};

} // namespace vemlo
