// The component runtime in a process that links no server: classes come
// through the registry's InprocServer32 path (dlopen), ProgIDs through the
// registry, global objects one per class.
#include "platform/com.h"
#include "platform/registry.h"
#include "testsupport/PrivateRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace platform;

namespace {

constexpr Guid kFileTools = Guid::Parse("{799C310F-191E-4FA6-89A7-DED8F7C4B868}");

// Creates the key under HKEY_CLASSES_ROOT of the private registry and sets its unnamed default
// value; a failed ASSERT returns from this helper only, not from the test.
void SetDefault(const std::string& path, const std::string& value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetStringValue(h, "", value), ERROR_SUCCESS);
    RegCloseKey(h);
}

class Com : public ::testing::Test {
protected:
    // Dropping the global objects after each test keeps one test's cached object out of the next.
    void TearDown() override { CoReleaseGlobalObjects(); }
    testsupport::PrivateRegistry registry_;
    // registry_ is declared first, so it is built before Folder() is called on it.
    std::string dir_ = registry_.Folder();
};

} // namespace

TEST(Guids, ParseAndPrint) {
    EXPECT_EQ(ToString(kFileTools), "{799C310F-191E-4FA6-89A7-DED8F7C4B868}");
    // Braces are optional and lower-case hex is accepted.
    EXPECT_EQ(ParseGuid("799c310f-191e-4fa6-89a7-ded8f7c4b868"), kFileTools);
    // Rejected: empty, a missing closing brace, no hyphens, a non-hex digit, and an underscore for
    // a hyphen.
    for (const char* bad : {"", "{799C310F-191E-4FA6-89A7-DED8F7C4B868", "799C310F191E4FA689A7DED8F7C4B868",
                            "799C310F-191E-4FA6-89A7-DED8F7C4B86G", "{799C310F-191E-4FA6-89A7_DED8F7C4B868}"})
        EXPECT_FALSE(ParseGuid(bad).has_value()) << bad;
    EXPECT_EQ(HresultText(CLASS_E_CLASSNOTAVAILABLE), "0x80040111");
}

TEST_F(Com, UnknownClassesAndBrokenRegistrations) {
    IUnknown* out = nullptr;
    EXPECT_EQ(CoCreateInstance(kFileTools, nullptr, IID_IUnknown, reinterpret_cast<void**>(&out)), REGDB_E_CLASSNOTREG);
    SetDefault("CLSID\\" + ToString(kFileTools) + "\\InprocServer32", dir_ + "/nothing.so");
    // A registration whose library file is missing fails otherwise than no registration, and
    // leaves out null.
    EXPECT_EQ(CoCreateInstance(kFileTools, nullptr, IID_IUnknown, reinterpret_cast<void**>(&out)), CO_E_DLLNOTFOUND);
    EXPECT_EQ(out, nullptr);
    Guid g;
    EXPECT_EQ(CLSIDFromProgID("Nobody.Nothing", &g), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID("a\\b", &g), CO_E_CLASSSTRING);
}

TEST_F(Com, CreatesThroughTheRegisteredLibraryAndKeepsOneGlobalObject) {
    const char* env = std::getenv("CORVANE_APP_DIR");
    // The library folder comes from the environment when that is set and not empty, else from the
    // build.
    const char* app = env && *env ? env : KESTRIX_APP_DIR;
    if (!std::filesystem::exists(std::string(app) + "/libkestrix.so")) GTEST_SKIP() << "libkestrix.so is not built";
    SetDefault("CLSID\\" + ToString(kFileTools) + "\\InprocServer32", std::string(app) + "/libkestrix.so");
    SetDefault("Kestrix.FileTools\\CLSID", ToString(kFileTools));

    Guid clsid;
    // The ProgID lookup ignores case.
    ASSERT_EQ(CLSIDFromProgID("KESTRIX.FILETOOLS", &clsid), S_OK);
    EXPECT_EQ(clsid, kFileTools);
    IUnknown* object = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK);
    object->Release();

    IUnknown *a = nullptr, *b = nullptr;
    ASSERT_EQ(CoGetGlobalObject(kFileTools, IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
    ASSERT_EQ(CoGetGlobalObject(kFileTools, IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
    // Both calls return the same object, each with its own reference, so both are released.
    EXPECT_EQ(a, b);
    a->Release();
    b->Release();
}
