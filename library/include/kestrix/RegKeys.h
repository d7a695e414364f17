#pragma once
// RegKeys ("Registry Access"): the registry writer that FileTypes stores every
// value through.
#include "kestrix/Api.h"
#include <cstdint>
#include <string>

namespace kestrix::RegKeys {

// Stores ValueText as the string value ValueName (empty: the key's default
// value) of the key KeyPath below the root key RootKey (a Constants::HKEY_*
// value), creating the key and any missing key on its path.
//
// - The key is created or opened with Constants::REG_WRITER_ACCESS; when that
//   fails the result is false and nothing is written.
// - An empty ValueText is stored as a single space, and ValueText holds that
//   space afterwards (only once the key is open).
// - The value is a REG_SZ in single-byte text (Latin-1; a character above 255
//   becomes '?') with its terminating NUL; an existing value is replaced.
// - A key path or value name holding a NUL character is refused (false): it
//   would reach another key or value than the one named.
//
// True when the value was stored. Never fails and shows nothing.
KESTRIX_API bool WriteRegString(int32_t& RootKey, std::u16string& KeyPath, std::u16string& ValueName,
                                std::u16string& ValueText);

} // namespace kestrix::RegKeys
