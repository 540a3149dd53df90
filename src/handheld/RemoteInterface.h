// The handheld remote interface, as the desktop sees it: connection, registry,
// files and what the handheld reports about itself. Calls made while no
// handheld is connected fail as they do when the cable is out: registry calls
// give a non-zero code, file calls the invalid handle or zero.
#pragma once

#include "handheld/HandheldTypes.h"

namespace vemlo {

class SettingsStore;

// The settings the handheld's folder is read from ("Handheld"/"DeviceRoot").
// Without any, only VEMLO_HANDHELD can name it. The store must outlive its use.
void UseHandheldSettings(const SettingsStore* settings);

// S_OK when a handheld is connected, E_FAIL when none is. Calls nest; the
// last PegRapiUninit closes every handle still open.
HRESULT PegRapiInit();
HRESULT PegRapiUninit();

LONG PegRegOpenKeyEx(HKEY root, const WCHAR* subKey, DWORD options, DWORD samDesired, HKEY* result);
// nameLength: characters the name buffer holds, then the name's length;
// dataLength: bytes the data buffer holds, then the data's size. Strings are
// returned as UTF-16 with their terminating zero.
LONG PegRegEnumValue(HKEY key, DWORD index, WCHAR* name, DWORD* nameLength, DWORD* reserved,
                     DWORD* type, BYTE* data, DWORD* dataLength);
LONG PegRegQueryValueEx(HKEY key, const WCHAR* name, DWORD* reserved, DWORD* type, BYTE* data,
                        DWORD* dataLength);
LONG PegRegCloseKey(HKEY key);

HANDLE PegCreateFile(const WCHAR* fileName, DWORD desiredAccess, DWORD shareMode,
                     void* securityAttributes, DWORD creationDisposition, DWORD flagsAndAttributes,
                     HANDLE templateFile);
BOOL PegWriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten,
                  void* overlapped);
BOOL PegReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped);
BOOL PegDeleteFile(const WCHAR* fileName);
BOOL PegCloseHandle(HANDLE object);

// The last name of fileName may hold the wildcards '*' and '?'.
HANDLE PegFindFirstFile(const WCHAR* fileName, PegFindData* findData);
BOOL PegFindClose(HANDLE find);

void PegGetSystemInfo(PegSystemInfo* info);
// HORZRES gives the screen width in pixels; other indexes give 0.
int PegGetDesktopDeviceCaps(int index);
// Fails unless osVersionInfoSize is PEG_OSVERSIONINFO_SIZE.
BOOL PegGetVersionEx(PegOsVersionInfo* info);

} // namespace vemlo
