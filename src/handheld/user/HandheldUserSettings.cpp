/*
 * Registers its settings store for the handheld on construction and withdraws it before the store
 * is destroyed.
 */
#include "handheld/user/HandheldUserSettings.h"

#include "handheld/RemoteInterface.h"
#include "qt/QtSettingsBackend.h"

namespace vemlo {

HandheldUserSettings::HandheldUserSettings() : store_(std::make_unique<QtSettingsBackend>()) {
    UseHandheldSettings(&store_);
}

HandheldUserSettings::~HandheldUserSettings() {
    UseHandheldSettings(nullptr);
}

} // namespace vemlo
