// RegKeys::WriteRegString against the registry stand-in.
#include "kestrix/Constants.h"
#include "kestrix/RegKeys.h"
#include "kestrix/Variant.h"
#include "platform/registry.h"
#include "testsupport/PrivateRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace kestrix;
using namespace platform;

namespace {

// registry_ is declared before dir_, so the private registry exists when dir_ asks it for its
// folder.
class RegKeysTest : public ::testing::Test {
protected:
    // The raw bytes and type of a value; nullopt when it is not there.
    std::optional<std::pair<DWORD, std::string>> Read(const std::string& key, const char* name) {
        // Returns nullopt when the key does not open or either query fails; once the key is open
        // it is always closed.
        HKEY h = nullptr;
        if (RegOpenPath(key, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
        DWORD type = 0, size = 0;
        std::optional<std::pair<DWORD, std::string>> out;
        // The first query passes no buffer and only learns the size; the second fills a buffer of
        // exactly that size.
        if (RegQueryValueExA(h, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            std::string bytes(size, '\0');
            if (RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) ==
                ERROR_SUCCESS)
                out = {type, bytes};
        }
        RegCloseKey(h);
        return out;
    }
    // text is passed by reference because WriteRegString may rewrite it, as the empty-text test
    // shows.
    bool Write(int32_t root, std::u16string path, std::u16string name, std::u16string& text) {
        return RegKeys::WriteRegString(root, path, name, text);
    }
    testsupport::PrivateRegistry registry_;
    std::string dir_ = registry_.Folder();
};

} // namespace

TEST_F(RegKeysTest, StoresSingleByteTextWithItsNulAndReplaces) {
    // é lies inside Latin-1, € does not, and the quotes check that no escaping happens.
    std::u16string text = u"caf\u00e9 \u20ac \"x\"";
    EXPECT_TRUE(Write(Constants::HKEY_CLASSES_ROOT, u".crv\\Deep\\Er", u"Content Type", text));
    EXPECT_EQ(text, u"caf\u00e9 \u20ac \"x\"") << "a text that is not empty comes back unchanged";
    auto v = Read("HKCR\\.crv\\Deep\\Er", "Content Type");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->first, REG_SZ);
    // 11 bytes: "caf" and é make 4, then space, '?', space, quote, x, quote make 10, and the
    // terminating NUL makes 11.
    EXPECT_EQ(v->second, std::string("caf\xE9 ? \"x\"\0", 11)); // Latin-1, '?' beyond it, the NUL last

    std::u16string again = u"second";
    // The path and the name differ from the first write only in case, and the read under the first
    // spelling finds "second". So the key and value names match regardless of case, and the value
    // is replaced.
    EXPECT_TRUE(Write(Constants::HKEY_CLASSES_ROOT, u".CRV\\deep\\er", u"content type", again));
    EXPECT_EQ(Read("HKCR\\.crv\\Deep\\Er", "Content Type")->second, std::string("second\0", 7));

    // The default value, under the other roots too.
    std::u16string d = u"dflt";
    // An empty name writes the key's default value.
    EXPECT_TRUE(Write(Constants::HKEY_CURRENT_USER, u"Software\\Kx", u"", d));
    EXPECT_EQ(Read("HKCU\\Software\\Kx", "")->second, std::string("dflt\0", 5));
    EXPECT_TRUE(Write(Constants::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\.lm", u"", d));
    EXPECT_EQ(Read("HKCR\\.lm", "")->second, std::string("dflt\0", 5)) << "HKCR shows HKLM\\SOFTWARE\\Classes";
}

TEST_F(RegKeysTest, EmptyTextBecomesOneSpaceOnlyOnceTheKeyIsOpen) {
    std::u16string empty;
    // The empty text is stored as one space and also comes back to the caller as " ".
    EXPECT_TRUE(Write(Constants::HKEY_CLASSES_ROOT, u"Kx.Type", u"", empty));
    EXPECT_EQ(empty, u" ");
    EXPECT_EQ(Read("HKCR\\Kx.Type", "")->second, std::string(" \0", 2));

    std::u16string stillEmpty;
    // The leading backslash makes the key fail to open, so the text stays empty: the space is put
    // in only after the key opens.
    EXPECT_FALSE(Write(Constants::HKEY_CLASSES_ROOT, u"\\Kx.Type", u"", stillEmpty));
    EXPECT_EQ(stillEmpty, u"");
}

TEST_F(RegKeysTest, RefusedWritesGiveFalseAndStoreNothing) {
    struct Case {
        const char* what;
        int32_t root;
        std::u16string path, name;
    } cases[] = {
        {"no such root", 0x12345678, u"Kx", u""},
        {"root beyond the predefined ones", static_cast<int32_t>(0x80000005u), u"Kx", u""},
        {"leading backslash", Constants::HKEY_CLASSES_ROOT, u"\\Kx", u""},
        {"empty name inside", Constants::HKEY_CLASSES_ROOT, u"Kx\\\\Sub", u""},
        {"name longer than 255", Constants::HKEY_CLASSES_ROOT, u"Kx\\" + std::u16string(256, u'n'), u""},
        {"NUL inside the key path", Constants::HKEY_CLASSES_ROOT, std::u16string(u"Kx\0Sub", 6), u""},
        {"NUL inside the value name", Constants::HKEY_CLASSES_ROOT, u"Kv", std::u16string(u"a\0b", 3)},
    };
    // Each refused write must also leave the caller's text as it was.
    for (const auto& c : cases) {
        std::u16string text = u"value";
        EXPECT_FALSE(Write(c.root, c.path, c.name, text)) << c.what;
        EXPECT_EQ(text, u"value") << c.what;
    }
    HKEY h = nullptr;
    // "Kx\\\\Sub" would reach Kx before its empty part, yet Kx does not exist, so nothing is
    // created before the whole path is accepted.
    EXPECT_EQ(RegOpenPath("HKCR\\Kx", KEY_READ, &h), ERROR_FILE_NOT_FOUND) << "no key was made on the way";
    // Kv exists because the key was opened before the value name with a NUL was refused, and value
    // "a" was not written.
    ASSERT_EQ(RegOpenPath("HKCR\\Kv", KEY_READ, &h), ERROR_SUCCESS) << "the key opened before the name was refused";
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(h, "a", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(h);

    // A store that cannot be opened.
    setenv("KESTRIX_REGISTRY", (dir_ + "/no-folder/registry.db").c_str(), 1);
    std::u16string text;
    EXPECT_FALSE(Write(Constants::HKEY_CLASSES_ROOT, u"Kx", u"", text));
    EXPECT_EQ(text, u"");
}
