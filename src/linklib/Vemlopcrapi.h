// The link library's exports: each forwards one call to the handheld remote
// interface with its arguments in the same order and returns that call's
// result unchanged. The emulator loads the library by name and looks the
// nine names up; the pointer types below are what it casts them to.
#pragma once

#include "handheld/HandheldTypes.h"

#define VEMLOPCRAPI_EXPORT __attribute__((visibility("default")))

extern "C" {

VEMLOPCRAPI_EXPORT vemlo::HRESULT VemloRapiInit();
VEMLOPCRAPI_EXPORT vemlo::HRESULT VemloRapiUninit();
VEMLOPCRAPI_EXPORT vemlo::LONG VemloRegOpenKeyEx(vemlo::HKEY root, const vemlo::WCHAR* subKey,
                                                 vemlo::DWORD options, vemlo::DWORD samDesired,
                                                 vemlo::HKEY* result);
VEMLOPCRAPI_EXPORT vemlo::LONG VemloRegEnumValue(vemlo::HKEY key, vemlo::DWORD index,
                                                 vemlo::WCHAR* name, vemlo::DWORD* nameLength,
                                                 vemlo::DWORD* reserved, vemlo::DWORD* type,
                                                 vemlo::BYTE* data, vemlo::DWORD* dataLength);
VEMLOPCRAPI_EXPORT vemlo::LONG VemloRegCloseKey(vemlo::HKEY key);
VEMLOPCRAPI_EXPORT vemlo::HANDLE
VemloCreateFile(const vemlo::WCHAR* fileName, vemlo::DWORD desiredAccess, vemlo::DWORD shareMode,
                void* securityAttributes, vemlo::DWORD creationDisposition,
                vemlo::DWORD flagsAndAttributes, vemlo::HANDLE templateFile);
VEMLOPCRAPI_EXPORT vemlo::BOOL VemloWriteFile(vemlo::HANDLE file, const void* buffer,
                                              vemlo::DWORD bytesToWrite, vemlo::DWORD* bytesWritten,
                                              void* overlapped);
VEMLOPCRAPI_EXPORT vemlo::BOOL VemloDeleteFile(const vemlo::WCHAR* fileName);
VEMLOPCRAPI_EXPORT vemlo::BOOL VemloCloseHandle(vemlo::HANDLE object);

} // extern "C"

namespace vemlo {

using VemloRapiInitFn = decltype(&VemloRapiInit);
using VemloRapiUninitFn = decltype(&VemloRapiUninit);
using VemloRegOpenKeyExFn = decltype(&VemloRegOpenKeyEx);
using VemloRegEnumValueFn = decltype(&VemloRegEnumValue);
using VemloRegCloseKeyFn = decltype(&VemloRegCloseKey);
using VemloCreateFileFn = decltype(&VemloCreateFile);
using VemloWriteFileFn = decltype(&VemloWriteFile);
using VemloDeleteFileFn = decltype(&VemloDeleteFile);
using VemloCloseHandleFn = decltype(&VemloCloseHandle);

} // namespace vemlo
