// What a load answers: the loader's result codes, which the load script's
// commands give too.
#pragma once

#include "handheld/HandheldTypes.h"

namespace vemlo {

inline constexpr DWORD LOAD_SUCCESS = 0;
inline constexpr DWORD LOAD_STORAGE_FULL = 1;
inline constexpr DWORD LOAD_CANCELLED = 2;
inline constexpr DWORD LOAD_CLEANUP_FAILED = 5;
inline constexpr DWORD LOAD_DISCONNECTED = 6;
inline constexpr DWORD LOAD_NO_DIRECTORY = 7;
inline constexpr DWORD LOAD_NO_REGISTRY_ENTRY = 8;
inline constexpr DWORD LOAD_INTERNAL_ERROR = 9;
inline constexpr DWORD LOAD_BUSY = 10;

} // namespace vemlo
