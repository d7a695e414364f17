// The registry calls on Windows: the system's own (advapi32), behind the
// same functions as the Linux store. Handles, sizes and codes pass through
// unchanged; only the types are the system's spelling of the same values.
#include "platform/registry.h"

// After our header: from here on ERROR_SUCCESS and the like are the system's macros.
#include <windows.h>

namespace platform {
namespace {

// Our root handles are the 32-bit values 0x80000000...; the system's are the
// same values sign-extended on 64-bit Windows.
::HKEY Sys(HKEY key) {
    const auto bits = reinterpret_cast<uintptr_t>(key);
    const auto low = static_cast<uint32_t>(bits);
    const uint64_t high = static_cast<uint64_t>(bits) >> 32;
    if (low >= 0x80000000u && low <= 0x80000006u && (high == 0 || high == 0xFFFFFFFFu))
        return reinterpret_cast<::HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(low))));
    return reinterpret_cast<::HKEY>(key);
}

HKEY Ours(::HKEY key) { return reinterpret_cast<HKEY>(key); }

} // namespace

LONG RegCreateKeyExA(HKEY hKey, const char* subKey, DWORD reserved, char* keyClass, DWORD options, REGSAM sam,
                     const void* security, HKEY* result, DWORD* disposition) {
    ::HKEY out = nullptr;
    ::DWORD how = 0;
    LONG rc = ::RegCreateKeyExA(Sys(hKey), subKey, reserved, keyClass, options, sam,
                                static_cast<LPSECURITY_ATTRIBUTES>(const_cast<void*>(security)), &out, &how);
    if (result) *result = Ours(out);
    if (disposition) *disposition = how;
    return rc;
}

LONG RegOpenKeyExA(HKEY hKey, const char* subKey, DWORD options, REGSAM sam, HKEY* result) {
    ::HKEY out = nullptr;
    LONG rc = ::RegOpenKeyExA(Sys(hKey), subKey, options, sam, &out);
    if (result) *result = Ours(out);
    return rc;
}

LONG RegSetValueExA(HKEY hKey, const char* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData) {
    return ::RegSetValueExA(Sys(hKey), valueName, reserved, type, data, cbData);
}

LONG RegQueryValueExA(HKEY hKey, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* cbData) {
    ::DWORD t = 0, size = cbData ? *cbData : 0;
    LONG rc = ::RegQueryValueExA(Sys(hKey), valueName, reinterpret_cast<LPDWORD>(reserved), &t, data,
                                 cbData ? &size : nullptr);
    if (type) *type = t;
    if (cbData) *cbData = size;
    return rc;
}

LONG RegCloseKey(HKEY hKey) { return ::RegCloseKey(Sys(hKey)); }

LONG RegDeleteKeyA(HKEY hKey, const char* subKey) { return ::RegDeleteKeyA(Sys(hKey), subKey); }

LONG RegDeleteTreeA(HKEY hKey, const char* subKey) { return ::RegDeleteTreeA(Sys(hKey), subKey); }

LONG RegDeleteValueA(HKEY hKey, const char* valueName) { return ::RegDeleteValueA(Sys(hKey), valueName); }

LONG RegEnumKeyExA(HKEY hKey, DWORD index, char* name, DWORD* cchName, DWORD*, char* keyClass, DWORD* cchClass,
                   void* lastWriteTime) {
    ::DWORD n = cchName ? *cchName : 0, c = cchClass ? *cchClass : 0;
    LONG rc = ::RegEnumKeyExA(Sys(hKey), index, name, cchName ? &n : nullptr, nullptr, keyClass,
                              cchClass ? &c : nullptr, static_cast<PFILETIME>(lastWriteTime));
    if (cchName) *cchName = n;
    if (cchClass) *cchClass = c;
    return rc;
}

LONG RegEnumValueA(HKEY hKey, DWORD index, char* valueName, DWORD* cchValueName, DWORD*, DWORD* type, BYTE* data,
                   DWORD* cbData) {
    ::DWORD n = cchValueName ? *cchValueName : 0, t = 0, size = cbData ? *cbData : 0;
    LONG rc = ::RegEnumValueA(Sys(hKey), index, valueName, cchValueName ? &n : nullptr, nullptr, &t, data,
                              cbData ? &size : nullptr);
    if (cchValueName) *cchValueName = n;
    if (type) *type = t;
    if (cbData) *cbData = size;
    return rc;
}

LONG RegQueryStringValue(HKEY hKey, const char* valueName, std::string* value) {
    DWORD type = 0, size = 0;
    LONG rc = RegQueryValueExA(hKey, valueName, nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return rc;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_PARAMETER;
    std::string bytes(size, '\0');
    rc = RegQueryValueExA(hKey, valueName, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size);
    if (rc != ERROR_SUCCESS) return rc;
    bytes.resize(size);
    while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
    if (value) *value = bytes;
    return ERROR_SUCCESS;
}

LONG RegSetStringValue(HKEY hKey, const char* valueName, const std::string& value) {
    return RegSetValueExA(hKey, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
}

LONG RegOpenPath(const std::string& fullPath, REGSAM sam, HKEY* result) {
    const size_t slash = fullPath.find('\\');
    const std::string root = fullPath.substr(0, slash);
    const std::string rest = slash == std::string::npos ? std::string() : fullPath.substr(slash + 1);
    auto is = [&](const char* a, const char* b) {
        return ::lstrcmpiA(root.c_str(), a) == 0 || ::lstrcmpiA(root.c_str(), b) == 0;
    };
    HKEY base = nullptr;
    auto root_ = [](uint32_t value) { return reinterpret_cast<HKEY>(static_cast<uintptr_t>(value)); };
    if (is("HKEY_CLASSES_ROOT", "HKCR"))
        base = root_(0x80000000u);
    else if (is("HKEY_CURRENT_USER", "HKCU"))
        base = root_(0x80000001u);
    else if (is("HKEY_LOCAL_MACHINE", "HKLM"))
        base = root_(0x80000002u);
    else
        return ERROR_BAD_PATHNAME;
    return RegOpenKeyExA(base, rest.c_str(), 0, sam, result);
}

} // namespace platform
