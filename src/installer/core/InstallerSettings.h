// Settings of the installer core.
#pragma once

#include "host/SettingsTable.h"

namespace vemlo::settings {

// Where users download builds for handhelds this installation has none for.
inline constexpr StringSetting INSTALLER_DOWNLOAD_SITE{"Installer", "DownloadSite",
                                                       "https://vemlo-pc.example/download"};

} // namespace vemlo::settings
