#pragma once
// The registry stand-in: the Windows registry calls the system uses, with
// Windows semantics, over one SQLite database file.
//
// The file is named by the environment variable KESTRIX_REGISTRY; without it,
// $XDG_DATA_HOME/kestrix/registry.db (else ~/.local/share/kestrix/registry.db,
// the home folder as platform/home.h finds it; a user with no home folder has
// no store then, and every call fails with ERROR_REGISTRY_IO_FAILED).
// The variable is read on every call, so a process (or a test) that changes it
// switches stores.
//
// Roots: HKEY_CLASSES_ROOT (the same keys as HKEY_LOCAL_MACHINE\SOFTWARE\Classes),
// HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE. Key paths are names separated by "\";
// a name is any text of 1 to 255 bytes without "\" (".." is just a name), so
// no path can reach outside the store. As on Windows, a key lies at most 512
// names below HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER and a value name has at
// most 16383 bytes (ERROR_INVALID_PARAMETER past them), and a new key's name
// has no control character (ERROR_ACCESS_DENIED). Key and value names compare without
// regard to case (ASCII and Latin-1 letters) and keep the case they were
// created with. The default value is the value with the empty name.
// Values hold raw bytes with their type (REG_SZ strings are stored with the
// terminating NUL the caller passes). Names and strings are single-byte text.
//
// Every write is one transaction: several processes can write at once and
// none loses anything; a process killed mid-write leaves the store as it was
// before or after that write. Store failures give ERROR_REGISTRY_IO_FAILED.
// A store the user may read but not write (the file or its folder) is read
// as usual, and every write to it gives ERROR_ACCESS_DENIED.
#include "platform/api.h"
#include <cstdint>
#include <string>

namespace platform {

using LONG = int32_t;
using DWORD = uint32_t;
using BYTE = uint8_t;
using REGSAM = uint32_t;
using HKEY = struct RegKeyHandle*;

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_BAD_PATHNAME = 161;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_BADKEY = 1010;
constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;
constexpr LONG ERROR_KEY_DELETED = 1018;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM DELETE = 0x00010000;
constexpr REGSAM READ_CONTROL = 0x00020000;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Creates the key and every missing key on its path (or opens it when it
// exists). Creating needs KEY_CREATE_SUB_KEY on hKey; the new handle has `sam`.
KPLATFORM_API LONG RegCreateKeyExA(HKEY hKey, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                                   REGSAM sam, const void* security, HKEY* result, DWORD* disposition);
// Opens an existing key (ERROR_FILE_NOT_FOUND when missing). A null or empty
// subKey opens hKey itself again.
KPLATFORM_API LONG RegOpenKeyExA(HKEY hKey, const char* subKey, DWORD options, REGSAM sam, HKEY* result);
// Needs KEY_SET_VALUE. A null name is the default value.
KPLATFORM_API LONG RegSetValueExA(HKEY hKey, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                                  DWORD cbData);
// Needs KEY_QUERY_VALUE. With data null only *type and *cbData are filled;
// a buffer too small gives ERROR_MORE_DATA and the needed size in *cbData.
KPLATFORM_API LONG RegQueryValueExA(HKEY hKey, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                                    DWORD* cbData);
KPLATFORM_API LONG RegCloseKey(HKEY hKey);
// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED when it has some).
KPLATFORM_API LONG RegDeleteKeyA(HKEY hKey, const char* subKey);
// Deletes the key at subKey with everything below it; with subKey null or
// empty, everything below hKey (values and sub-keys) but not hKey itself.
KPLATFORM_API LONG RegDeleteTreeA(HKEY hKey, const char* subKey);
KPLATFORM_API LONG RegDeleteValueA(HKEY hKey, const char* valueName);
// Sub-keys in name order without regard to case; values in the order they
// were first set. Need KEY_ENUMERATE_SUB_KEYS and KEY_QUERY_VALUE.
KPLATFORM_API LONG RegEnumKeyExA(HKEY hKey, DWORD index, char* name, DWORD* cchName, DWORD* reserved, char* keyClass,
                                 DWORD* cchClass, void* lastWriteTime);
KPLATFORM_API LONG RegEnumValueA(HKEY hKey, DWORD index, char* valueName, DWORD* cchValueName, DWORD* reserved,
                                 DWORD* type, BYTE* data, DWORD* cbData);

// ---- conveniences over the calls above ----

// A REG_SZ value as text (without its terminating NUL).
KPLATFORM_API LONG RegQueryStringValue(HKEY hKey, const char* valueName, std::string* value);
KPLATFORM_API LONG RegSetStringValue(HKEY hKey, const char* valueName, const std::string& value);

// Opens "HKEY_CLASSES_ROOT\A\B" (also HKCR, HKLM, HKCU) with `sam`.
KPLATFORM_API LONG RegOpenPath(const std::string& fullPath, REGSAM sam, HKEY* result);

// The key at fullPath and everything below it as REGEDIT4 text ("REGEDIT4",
// one section per key, lines ending CR LF) that reads back to exactly what
// the store holds: a string that quoting would not keep exactly (a control
// character, no single terminating NUL) is written as hex(1): bytes.
// ERROR_FILE_NOT_FOUND when missing; ERROR_BADKEY when a key or value name
// holds a control character (a store from before names were checked).
KPLATFORM_API LONG RegExportRegedit4(const std::string& fullPath, std::string* text);

// Where the store of this process lives right now.
KPLATFORM_API std::string RegStorePath();

// Makes every registry call of this thread until it ends one transaction:
// all its writes are stored together or not at all (Commit() stores them; a
// transaction that ends without Commit() discards them). Nested transactions
// join the outer one. While it lives, other threads' registry calls wait.
class KPLATFORM_API RegTransaction {
public:
    RegTransaction();
    ~RegTransaction();
    RegTransaction(const RegTransaction&) = delete;
    RegTransaction& operator=(const RegTransaction&) = delete;
    LONG Commit();
    LONG Status() const { return status_; }

private:
    LONG status_;
    bool done_ = false;
};

} // namespace platform
