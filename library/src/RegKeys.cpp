// RegKeys: the registry writer.
#include "kestrix/RegKeys.h"

#include "kestrix/Constants.h"
#include "kestrix/Variant.h"
#include "platform/registry.h"

namespace kestrix::RegKeys {

static_assert(Constants::REG_WRITER_ACCESS ==
              (platform::KEY_ALL_ACCESS &
               ~(platform::DELETE | 0x00040000u /* WRITE_DAC */ | 0x00080000u /* WRITE_OWNER */)));
static_assert(Constants::REG_SZ == platform::REG_SZ);

bool WriteRegString(int32_t& RootKey, std::u16string& KeyPath, std::u16string& ValueName, std::u16string& ValueText) {
    try {
        auto root = reinterpret_cast<platform::HKEY>(static_cast<uintptr_t>(static_cast<uint32_t>(RootKey)));
        const std::string path = TextToLatin1(KeyPath);
        // The registry takes names as NUL-ended texts: a NUL inside would
        // silently cut the name and write somewhere the caller did not name.
        if (path.find('\0') != std::string::npos) return false;
        platform::HKEY key = nullptr;
        if (platform::RegCreateKeyExA(root, path.c_str(), 0, nullptr, Constants::REG_OPTION_NON_VOLATILE,
                                      Constants::REG_WRITER_ACCESS, nullptr, &key, nullptr) != platform::ERROR_SUCCESS)
            return false;
        if (ValueText.empty()) ValueText = u" ";
        const std::string name = TextToLatin1(ValueName);
        const std::string data = TextToLatin1(ValueText);
        platform::LONG rc = platform::ERROR_INVALID_PARAMETER;
        if (name.find('\0') == std::string::npos)
            rc = platform::RegSetValueExA(key, name.c_str(), 0, Constants::REG_SZ,
                                          reinterpret_cast<const platform::BYTE*>(data.c_str()),
                                          static_cast<platform::DWORD>(data.size() + 1)); // with its NUL
        platform::RegCloseKey(key);
        return rc == platform::ERROR_SUCCESS;
    } catch (...) {
        return false; // out of memory: the value was not stored
    }
}

} // namespace kestrix::RegKeys
