// The handheld's registry as the remote interface offers it: keys are opened
// by path and read value by value.
#include "handheld/Connection.h"
#include "handheld/DeviceRegistry.h"
#include "handheld/FoldedPath.h"
#include "handheld/RemoteInterface.h"
#include "handheld/WideText.h"

#include <algorithm>
#include <cstring>

namespace vemlo {

namespace {

// A registry object made for a single call, with the path of the key that the call is about.
struct OpenedKey {
    DeviceRegistry registry;
    std::string path;
};

// The registry and key path a predefined root or an open key stands for.
std::optional<OpenedKey> KeyOf(HKEY key) {
    const std::optional<DeviceFolder> device = Connection::Instance().Device();
    if (!device) return std::nullopt;
    // Predefined roots are tried first because they have a fixed name and need no entry in the
    // connection's table.
    std::optional<std::string> path = RootKeyName(key);
    if (!path) {
        const std::optional<OpenObject> object = Connection::Instance().Find(key);
        if (!object || !std::holds_alternative<OpenKey>(*object)) return std::nullopt;
        path = std::get<OpenKey>(*object).path;
    }
    return OpenedKey{DeviceRegistry(device->RegistryFile()), *path};
}

// Writes one value's type and data the way the remote interface hands them out.
LONG FillData(const RegistryValue& value, DWORD* type, BYTE* data, DWORD* dataLength) {
    std::vector<BYTE> bytes;
    if (value.type == REG_DWORD) {
        // Lowest byte first: 0x12345678 is handed out as 78 56 34 12.
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<BYTE>(value.number >> shift));
    } else {
        // The added zero is part of the data and counts in its size: "A" becomes the four bytes 41
        // 00 00 00.
        for (char16_t c : WideFromNarrow(value.text) + u'\0') {
            bytes.push_back(static_cast<BYTE>(c));
            bytes.push_back(static_cast<BYTE>(c >> 8));
        }
    }
    if (type != nullptr) *type = value.type;
    // Data without a length is refused, since the room in the buffer would be unknown.
    if (dataLength == nullptr) return data == nullptr ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
    // The room is saved before the length is overwritten with the needed size. A caller can thus
    // pass no buffer, or get ERROR_MORE_DATA, learn the size and call again.
    const DWORD room = *dataLength;
    *dataLength = static_cast<DWORD>(bytes.size());
    if (data == nullptr) return ERROR_SUCCESS;
    if (room < bytes.size()) return ERROR_MORE_DATA;
    std::ranges::copy(bytes, data);
    return ERROR_SUCCESS;
}

} // namespace

LONG PegRegOpenKeyEx(HKEY root, const WCHAR* subKey, DWORD /*options*/, DWORD /*samDesired*/,
                     HKEY* result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = 0;
    const std::optional<OpenedKey> base = KeyOf(root);
    // KeyOf fails both without a handheld and for a bad handle, so the connection is asked again
    // to give the fitting code.
    if (!base) return Connection::Instance().Device() ? ERROR_INVALID_HANDLE : ERROR_NOT_READY;
    // The new key may be opened relative to a root or to another open key, as base holds a full
    // path in both cases.
    const std::optional<std::string> path = JoinKeyPath(base->path, NarrowFromWide(subKey));
    if (!path || !base->registry.KeyExists(*path)) return ERROR_FILE_NOT_FOUND;
    // Only the path is stored with the handle; later calls go back to the registry file through
    // KeyOf.
    const HKEY key = Connection::Instance().Add(OpenKey{*path});
    if (key == INVALID_HANDLE_VALUE) return ERROR_NOT_READY;
    *result = key;
    return ERROR_SUCCESS;
}

LONG PegRegEnumValue(HKEY key, DWORD index, WCHAR* name, DWORD* nameLength, DWORD* /*reserved*/,
                     DWORD* type, BYTE* data, DWORD* dataLength) {
    const std::optional<OpenedKey> opened = KeyOf(key);
    if (!opened) return ERROR_INVALID_HANDLE;
    if (name == nullptr || nameLength == nullptr) return ERROR_INVALID_PARAMETER;
    const auto values = opened->registry.Values(opened->path);
    if (!values) return ERROR_FILE_NOT_FOUND;
    // Callers count index up from 0 until this code tells them that the values are used up.
    if (index >= values->size()) return ERROR_NO_MORE_ITEMS;
    const RegistryValue& value = (*values)[index];
    const std::u16string wideName = WideFromNarrow(value.name);
    // The buffer needs one place more than the name for the terminating zero: a name of 4
    // characters needs a nameLength of at least 5, and gets 4 back.
    if (*nameLength <= wideName.size()) return ERROR_MORE_DATA;
    std::ranges::copy(wideName, name);
    name[wideName.size()] = 0;
    *nameLength = static_cast<DWORD>(wideName.size());
    // Name and length are already written at this point, so they are valid even when the data
    // turns out not to fit.
    return FillData(value, type, data, dataLength);
}

LONG PegRegQueryValueEx(HKEY key, const WCHAR* name, DWORD* /*reserved*/, DWORD* type, BYTE* data,
                        DWORD* dataLength) {
    const std::optional<OpenedKey> opened = KeyOf(key);
    if (!opened) return ERROR_INVALID_HANDLE;
    const auto values = opened->registry.Values(opened->path);
    if (!values) return ERROR_FILE_NOT_FOUND;
    // A null name is looked up as the empty string.
    const std::string wanted = NarrowFromWide(name);
    const auto found = std::ranges::find_if(
        *values, [&](const RegistryValue& value) { return EqualFolded(value.name, wanted); });
    if (found == values->end()) return ERROR_FILE_NOT_FOUND;
    return FillData(*found, type, data, dataLength);
}

LONG PegRegCloseKey(HKEY key) {
    // Roots were not handed out by PegRegOpenKeyEx, so there is nothing to remove and closing one
    // succeeds, even with no handheld connected.
    if (RootKeyName(key)) return ERROR_SUCCESS;
    const std::optional<OpenObject> object = Connection::Instance().Find(key);
    // A file or search handle is refused and stays open.
    if (!object || !std::holds_alternative<OpenKey>(*object)) return ERROR_INVALID_HANDLE;
    Connection::Instance().Remove(key);
    return ERROR_SUCCESS;
}

} // namespace vemlo
