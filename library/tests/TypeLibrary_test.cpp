// The Windows build's type library source and its COM objects' dual slots
// are written from the class table: the files in the repository must be
// exactly what the table gives, so the IDL (and the type library widl builds
// from it) can never drift from the dispatch table.
#include "TypeLibraryText.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace kestrix;

namespace {

std::string SourceDir() {
    const char* dir = std::getenv("CORVANE_SOURCE_DIR");
    return dir ? dir : "";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void ExpectGenerated(const std::string& relative, const std::string& expected) {
    ASSERT_FALSE(SourceDir().empty()) << "CORVANE_SOURCE_DIR is not set";
    const std::string path = SourceDir() + "/" + relative;
    if (const char* w = std::getenv("KESTRIX_WRITE_GENERATED"); w && std::string(w) == "1") {
        std::ofstream(path, std::ios::binary) << expected;
    }
    const std::string actual = ReadFile(path);
    EXPECT_EQ(actual, expected) << relative
                                << " differs from the class table; rerun this test with "
                                   "KESTRIX_WRITE_GENERATED=1 to rewrite it";
}

} // namespace

TEST(TypeLibrary, IdlMatchesTheClassTable) {
    ExpectGenerated("library/src/windows/Kestrix.idl", kestrix::testing::IdlText(TypeLibrary()));
}

TEST(TypeLibrary, DualSlotsMatchTheClassTable) {
    ExpectGenerated("library/src/windows/DualSlots.inc", kestrix::testing::DualSlotsText(TypeLibrary()));
}

TEST(TypeLibrary, IdlStatesKindsFlagsIdsAndHelpStrings) {
    const std::string idl = kestrix::testing::IdlText(TypeLibrary());
    // One line per kind of thing the type library must carry.
    for (const char* piece : {
             "uuid(DB687A86-14AD-4390-8D40-D727CD0E7745)",
             "version(5.1)",
             "helpstring(\"Kestrix Library\")",
             "interface _FileTools : IDispatch",
             "[id(0x60030007), helpstring(\"Checks if the given file exists in the specified directory.\")]\n"
             "        HRESULT Exist([in, out] BSTR* FileName, [in, out, optional] BSTR* FilePath, "
             "[out, retval] VARIANT_BOOL* Result);",
             "[id(0x40030009), propput]\n        HRESULT Pi([in] double Value);",
             "HRESULT MRandNums([in, out] SAFEARRAY(VARIANT)* Numbers, [in, out] short* NumItems, "
             "[in, out] short* Min, [in, out] short* Max);",
             "typedef [uuid(D1925908-7AEB-4A32-8235-DCDE7BF17F5E), public] _Mathematical Mathematical___v0;",
             "Requires attached module \\\"Registry Access\\\".",
             "struct FileData {\n        BSTR Name;\n        short Number;",
             "appobject",
         })
        EXPECT_NE(idl.find(piece), std::string::npos) << piece;
}
