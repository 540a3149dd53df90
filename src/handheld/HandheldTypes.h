// The handheld connection's own vocabulary: the plain integer and string
// types its calls use, its handle values and its constants. Handles are the
// 32-bit values the handheld hands out; all-bits-set is the invalid handle.
#pragma once

#include <cstdint>

namespace vemlo {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using BOOL = std::int32_t;
using HRESULT = std::int32_t;
using WCHAR = char16_t;
using HANDLE = std::uint32_t;
using HKEY = std::uint32_t;
using HWND = void*;

// Zero is not the invalid handle, so a failed call has to be detected by comparing with this
// value.
inline constexpr HANDLE INVALID_HANDLE_VALUE = 0xFFFFFFFFu;

inline constexpr HRESULT S_OK = 0;
// The cast makes this negative (-2147467259), so failure shows in the sign.
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

// Registry call results (0 is success).
inline constexpr LONG ERROR_SUCCESS = 0;
// These failures are positive, unlike E_FAIL, so a result has to be compared with ERROR_SUCCESS
// and not tested by sign.
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_NOT_READY = 21;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;

// HKEY and HANDLE are the same integer type, so the compiler does not tell a root key from an
// opened one; only the number does. The roots have the top bit set, while Connection starts its
// handles at 0x100.
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;

inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_DWORD = 4;

// Separate bits, joined with OR: reading and writing together is 0xC0000000.
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;

// Consecutive numbers, not bits, so exactly one is given: CREATE_NEW | CREATE_ALWAYS would read as
// OPEN_EXISTING.
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

inline constexpr int HORZRES = 8;
inline constexpr DWORD PEG_OSVERSIONINFO_SIZE = 276;
inline constexpr DWORD VER_PLATFORM_WIN32_CE = 3;
inline constexpr int MAX_PATH = 260;

// Addresses are DWORDs, not pointers, so the layout stays 36 bytes on a 64-bit host too.
struct PegSystemInfo {
    WORD processorArchitecture;
    WORD reserved;
    DWORD pageSize;
    DWORD minimumApplicationAddress;
    DWORD maximumApplicationAddress;
    DWORD activeProcessorMask;
    DWORD numberOfProcessors;
    DWORD processorType;
    DWORD allocationGranularity;
    WORD processorLevel;
    WORD processorRevision;
};

// The caller sets osVersionInfoSize to PEG_OSVERSIONINFO_SIZE.
struct PegOsVersionInfo {
    DWORD osVersionInfoSize;
    DWORD majorVersion;
    DWORD minorVersion;
    DWORD buildNumber;
    DWORD platformId;
    WCHAR csdVersion[128];
};
// Five DWORDs make 20 bytes and 128 two-byte characters 256, together 276. A changed or padded
// field stops the build here, before callers' size checks could disagree.
static_assert(sizeof(PegOsVersionInfo) == PEG_OSVERSIONINFO_SIZE);

// A file size is split over two fields: 4 GB plus 5 bytes is fileSizeHigh 1 and fileSizeLow 5.
struct PegFindData {
    DWORD fileAttributes;
    DWORD fileSizeHigh;
    DWORD fileSizeLow;
    WCHAR fileName[MAX_PATH];
};

} // namespace vemlo
