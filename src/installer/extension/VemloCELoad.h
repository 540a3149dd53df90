// The setup-engine extension: one export, in the engine's calling convention
// for extension functions (standard call where the host has one).
#pragma once

#include "handheld/HandheldTypes.h"

#if defined(__i386__)
#define VEMLO_SETUP_CALL __attribute__((stdcall))
#else
#define VEMLO_SETUP_CALL
#endif

extern "C" {

// Runs the installer core with the three arguments as they come: 0 on
// success, else the loader's code or 9.
__attribute__((visibility("default"))) vemlo::DWORD VEMLO_SETUP_CALL
IShieldVemloCELoad(vemlo::HWND owner, vemlo::DWORD* mode, const char* text);

} // extern "C"

namespace vemlo {

using IShieldVemloCELoadFn = decltype(&IShieldVemloCELoad);

} // namespace vemlo
