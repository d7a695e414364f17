// FileTools on small fixture files.
#include "kestrix/FileTools.h"
#include "platform/error.h"
#include "platform/files.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace kestrix;
namespace err = platform::err;
namespace fs = std::filesystem;

namespace {

class FileToolsTest : public ::testing::Test {
protected:
    void SetUp() override { tools_ = CreateObject<_FileTools>(CLSID_FileTools); }
    void TearDown() override { tools_.Reset(); }
    void File(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    }
    // Calls through dispatch with the file name and this fixture's folder;
    // gives the result, or the error number as an Integer in `error`.
    Variant Run(const char* member, const std::string& name, int* error) {
        std::vector<Variant> args = {Variant(FromUtf8(name)), Variant(FromUtf8(dir_))};
        *error = 0;
        try {
            return CallByName(tools_.Get(), member, DISPATCH_METHOD, args);
        } catch (const platform::RuntimeError& e) {
            *error = e.Number();
            return Variant();
        }
    }
    testsupport::TempDir temp_{"filetools_test"};
    std::string dir_ = temp_.Path();
    ComPtr<_FileTools> tools_;
};

Variant Int(int16_t v) { return Variant(v); }

} // namespace

TEST_F(FileToolsTest, ReadsAndCountsFixtures) {
    struct Case {
        const char* name;
        std::string bytes;
        Variant text;
        int lines, chars;
    } cases[] = {
        {"empty", "", Variant(), 0, 0},
        {"leading-empty", "\r\n\r\nabc", Variant(u"abc"), 3, 3},
        {"two-lines", "a\r\nb", Variant(u"a\r\nb"), 2, 2},
        {"two-lines-crlf", "a\r\nb\r\n", Variant(u"a\r\nb"), 2, 2},
        {"last-line-empty", "abc\r\n\r\n", Variant(u"abc\r\n"), 2, 3},
        {"cr-only", "a\rb\rc", Variant(u"a\r\nb\r\nc"), 3, 3},
        {"lf-only", "a\nb\nc\n", Variant(u"a\nb\nc\n"), 1, 6},
        {"only-empty-lines", "\r\n\r\n", Variant(u""), 2, 0},
        {"middle-empty", "a\r\n\r\nb", Variant(u"a\r\n\r\nb"), 3, 2},
        {"latin1", "caf\xE9\xFF", Variant(u"caf\u00E9\u00FF"), 1, 5},
    };
    for (const auto& c : cases) {
        File(c.name, c.bytes);
        int e1, e2, e3;
        EXPECT_EQ(Run("LoadData", c.name, &e1), c.text) << c.name;
        EXPECT_EQ(Run("NumLines", c.name, &e2), Int(static_cast<int16_t>(c.lines))) << c.name;
        EXPECT_EQ(Run("NumChars", c.name, &e3), Int(static_cast<int16_t>(c.chars))) << c.name;
        EXPECT_EQ(e1 + e2 + e3, 0) << c.name;
    }
    EXPECT_FALSE(platform::FileIsOpen(1));
}

TEST_F(FileToolsTest, CountsStopAt32767AndCloseTheFileOnOverflow) {
    std::string lines32767, lines32768;
    for (int i = 0; i < 32767; ++i) lines32767 += "\r\n";
    lines32768 = lines32767 + "\r\n";
    File("l32767", lines32767);
    File("l32768", lines32768);
    File("c32767", std::string(32767, 'x'));
    File("c32768", std::string(16384, 'x') + "\r\n" + std::string(16384, 'y'));
    struct Case {
        const char* member;
        const char* name;
        Variant result;
        int error;
    } cases[] = {
        {"NumLines", "l32767", Int(32767), 0}, {"NumLines", "l32768", Variant(), err::Overflow},
        {"NumChars", "c32767", Int(32767), 0}, {"NumChars", "c32768", Variant(), err::Overflow},
    };
    for (const auto& c : cases) {
        int error;
        EXPECT_EQ(Run(c.member, c.name, &error), c.result) << c.member << " " << c.name;
        EXPECT_EQ(error, c.error) << c.member << " " << c.name;
        // The file was closed on the way out: its number is free again.
        EXPECT_EQ(platform::FreeFile(), 1) << c.member << " " << c.name;
    }
}

TEST_F(FileToolsTest, OpeningErrorsAndBadArguments) {
    fs::create_directory(dir_ + "/sub");
    struct Case {
        const char* member;
        Variant name, folder;
        int error;
    } cases[] = {
        {"LoadData", Variant(u"missing.txt"), Variant(FromUtf8(dir_)), err::FileNotFound},
        {"NumLines", Variant(u"x.txt"), Variant(FromUtf8(dir_ + "/nofolder")), err::PathNotFound},
        {"NumChars", Variant(u"sub"), Variant(FromUtf8(dir_)), err::PermissionDenied},
        {"LoadData", Variant::Null(), Variant(FromUtf8(dir_)), err::InvalidUseOfNull},
        {"NumLines", Variant(VariantArray(0, {})), Variant(FromUtf8(dir_)), err::TypeMismatch},
    };
    for (const auto& c : cases) {
        std::vector<Variant> args = {c.name, c.folder};
        int error = 0;
        try {
            CallByName(tools_.Get(), c.member, DISPATCH_METHOD, args);
        } catch (const platform::RuntimeError& e) {
            error = e.Number();
        }
        EXPECT_EQ(error, c.error) << c.member;
    }
    // A number as the file name is its decimal text.
    File("42", "a\r\nb");
    int error;
    std::vector<Variant> args = {Variant(int16_t{42}), Variant(FromUtf8(dir_))};
    EXPECT_EQ(CallByName(tools_.Get(), "NumLines", DISPATCH_METHOD, args), Int(2));
    EXPECT_EQ(args[0], Variant(int16_t{42})) << "arguments come back unchanged";
    (void)error;
}

TEST_F(FileToolsTest, ExistForms) {
    File("here.txt", "x");
    fs::create_directory(dir_ + "/sub");
    const std::u16string folder = FromUtf8(dir_);
    struct Case {
        std::u16string name;
        Optional<std::u16string> folder;
        bool exists;
    } cases[] = {
        {u"here.txt", folder, true},
        {u"gone.txt", folder, false},
        {u"sub", folder, false},                                  // a folder is no file
        // "" + "/" + a full path is "//full/path", a network-style name: no file
        {folder + u"/here.txt", Optional<std::u16string>(u""), false},
        {folder + u"/here.txt", {}, false}, // current folder + "/" + full path
        {u"here.txt", Optional<std::u16string>(u""), false},      // the root folder
        {u"", folder, false},
        {std::u16string(u"a\0b", 3), folder, false},
    };
    for (auto& c : cases) {
        std::u16string name = c.name;
        Optional<std::u16string> where = c.folder;
        EXPECT_EQ(tools_->Exist(name, where), c.exists) << ToUtf8(c.name);
    }
    // With the current folder set to the fixture folder, a left-out folder finds the file.
    auto old = fs::current_path();
    fs::current_path(dir_);
    std::u16string name = u"here.txt";
    Optional<std::u16string> none;
    EXPECT_TRUE(tools_->Exist(name, none));
    fs::current_path(old);
    EXPECT_FALSE(platform::FileIsOpen(1));
}
