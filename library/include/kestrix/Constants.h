#pragma once
// Named constants of the library: the values it hands to the registry and
// shell calls, in the form its members pass them around (the root keys as
// 32-bit integers, as RegKeys::WriteRegString takes them). No procedures and
// no state.
#include <cstdint>

namespace kestrix::Constants {

// The predefined root keys.
inline constexpr int32_t HKEY_CLASSES_ROOT = static_cast<int32_t>(0x80000000u);
inline constexpr int32_t HKEY_CURRENT_USER = static_cast<int32_t>(0x80000001u);
inline constexpr int32_t HKEY_LOCAL_MACHINE = static_cast<int32_t>(0x80000002u);

// Access rights on a registry key.
inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr uint32_t KEY_NOTIFY = 0x0010;
inline constexpr uint32_t KEY_CREATE_LINK = 0x0020;
inline constexpr uint32_t READ_CONTROL = 0x00020000;

// What the registry writer asks for when it creates or opens a key: query and
// set values, create and enumerate sub-keys, notify, create links, and read
// the key's security (0x2003F, 131135).
inline constexpr uint32_t REG_WRITER_ACCESS = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
                                              KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | KEY_CREATE_LINK | READ_CONTROL;
static_assert(REG_WRITER_ACCESS == 0x2003F);

inline constexpr uint32_t REG_OPTION_NON_VOLATILE = 0;
inline constexpr uint32_t REG_SZ = 1; // a string value
inline constexpr int32_t ERROR_SUCCESS = 0;

} // namespace kestrix::Constants
