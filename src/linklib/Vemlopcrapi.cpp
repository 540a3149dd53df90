/*
 * Exposes the handheld remote interface under plain C names, so that the functions can be looked
 * up by name at run time. Each export passes its arguments straight on, and the only state kept
 * here is the settings object that exists while the library is loaded.
 */
#include "linklib/Vemlopcrapi.h"

#include "handheld/RemoteInterface.h"
#include "handheld/user/HandheldUserSettings.h"

namespace {

// Lives from load to unload of the library, so the handheld is found the way
// the user configured it.
const vemlo::HandheldUserSettings USER_SETTINGS;

} // namespace

extern "C" {

// The result is not remembered, so the other exports do not check whether initialisation
// succeeded; the caller has to.
vemlo::HRESULT VemloRapiInit() {
    return vemlo::PegRapiInit();
}

// No count of initialisations is kept here, so pairing the calls is up to the caller.
vemlo::HRESULT VemloRapiUninit() {
    return vemlo::PegRapiUninit();
}

vemlo::LONG VemloRegOpenKeyEx(vemlo::HKEY root, const vemlo::WCHAR* subKey, vemlo::DWORD options,
                              vemlo::DWORD samDesired, vemlo::HKEY* result) {
    return vemlo::PegRegOpenKeyEx(root, subKey, options, samDesired, result);
}

// The buffers and their length pointers go through untouched; nothing here checks that they agree.
vemlo::LONG VemloRegEnumValue(vemlo::HKEY key, vemlo::DWORD index, vemlo::WCHAR* name,
                              vemlo::DWORD* nameLength, vemlo::DWORD* reserved, vemlo::DWORD* type,
                              vemlo::BYTE* data, vemlo::DWORD* dataLength) {
    return vemlo::PegRegEnumValue(key, index, name, nameLength, reserved, type, data, dataLength);
}

vemlo::LONG VemloRegCloseKey(vemlo::HKEY key) {
    return vemlo::PegRegCloseKey(key);
}

vemlo::HANDLE VemloCreateFile(const vemlo::WCHAR* fileName, vemlo::DWORD desiredAccess,
                              vemlo::DWORD shareMode, void* securityAttributes,
                              vemlo::DWORD creationDisposition, vemlo::DWORD flagsAndAttributes,
                              vemlo::HANDLE templateFile) {
    return vemlo::PegCreateFile(fileName, desiredAccess, shareMode, securityAttributes,
                                creationDisposition, flagsAndAttributes, templateFile);
}

// A short write is not retried here: the caller has to look at both the result and bytesWritten.
vemlo::BOOL VemloWriteFile(vemlo::HANDLE file, const void* buffer, vemlo::DWORD bytesToWrite,
                           vemlo::DWORD* bytesWritten, void* overlapped) {
    return vemlo::PegWriteFile(file, buffer, bytesToWrite, bytesWritten, overlapped);
}

vemlo::BOOL VemloDeleteFile(const vemlo::WCHAR* fileName) {
    return vemlo::PegDeleteFile(fileName);
}

// For handles such as those from VemloCreateFile; registry keys go to VemloRegCloseKey.
vemlo::BOOL VemloCloseHandle(vemlo::HANDLE object) {
    return vemlo::PegCloseHandle(object);
}

} // extern "C"
