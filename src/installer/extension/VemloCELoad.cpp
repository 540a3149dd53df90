#include "installer/extension/VemloCELoad.h"

#include "handheld/user/HandheldUserSettings.h"
#include "installer/core/InstallerErrorBox.h"
#include "installer/core/LoadToHandheld.h"

namespace {

// From load to unload: the user's settings, and this library's own
// resources (its symbols are private, so the caller's never stand in).
const vemlo::HandheldUserSettings USER_SETTINGS;

} // namespace

extern "C" vemlo::DWORD VEMLO_SETUP_CALL IShieldVemloCELoad(vemlo::HWND owner, vemlo::DWORD* mode,
                                                            const char* text) {
    const vemlo::InstallerModule module{vemlo::ThisModuleResources(), &USER_SETTINGS.Store(),
                                        vemlo::ShowInstallerErrorBox};
    return vemlo::LoadToHandheld(module, owner, mode, text);
}
