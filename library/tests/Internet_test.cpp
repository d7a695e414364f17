// Internet: the browser's command lines, recorded and started for real with a
// stand-in browser; never a shell, never waited for, 53 without a browser;
// no address read as an option by the real xdg-open, 5 for one too long.
#include "kestrix/Internet.h"
#include "platform/error.h"
#include "platform/process.h"
#include "testsupport/Errors.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kestrix;
using namespace platform;
namespace fs = std::filesystem;

namespace {

// Addresses a shell would take apart or run.
const std::u16string kHostile[] = {
    u"",
    u"a b",
    u"user@example.com",
    u"x@y.z; touch CANARY",
    u"$(touch CANARY)`touch CANARY`",
    u"'\"quoted\"' & | > < \\",
    u"line\nbreak\r\ttab",
    u"-h",
    u"--version",
    u"http://example.com/?q=a b&r=\u00e9\u20ac#frag",
};

class InternetTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        oldDir_ = fs::current_path();
        net_ = CreateObject<_Internet>(CLSID_Internet);
    }
    void TearDown() override {
        net_.Reset();
        setenv("PATH", oldPath_.c_str(), 1);
        fs::current_path(oldDir_);
    }
    // Calls through dispatch; the error number, 0 when the call succeeded.
    int Call(const char* member, std::vector<Variant>& args, Variant* result) {
        return testsupport::ErrorOf([&] { *result = CallByName(net_.Get(), member, DISPATCH_METHOD, args); });
    }
    testsupport::TempDir temp_{"internet_test"};
    std::string dir_ = temp_.Path(), oldPath_;
    fs::path oldDir_;
    ComPtr<_Internet> net_;
};

} // namespace

TEST_F(InternetTest, MembersIdsAndHelpStrings) {
    const ClassInfo* c = FindClass("Kestrix.Internet");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->iface.members.size(), 2u);
    EXPECT_EQ(c->iface.members[0].id, 0x60030002);
    EXPECT_EQ(Declaration(c->iface.members[0]), "Function MailTo(ByRef Address As String) As Variant");
    EXPECT_EQ(c->iface.members[0].help, "Send e-mail to the sepcified e-mail address.  \"@\" and domain required.");
    EXPECT_EQ(c->iface.members[1].id, 0x60030003);
    EXPECT_EQ(Declaration(c->iface.members[1]), "Function Hyperlink(ByRef Target As String) As Variant");
    EXPECT_EQ(c->iface.members[1].help, "Launch the specified web page in your web browser.  \"Http://\" required.");
}

TEST_F(InternetTest, TheAddressIsOneArgumentExactlyAsGiven) {
    ProcessRecorder recorder; // records, starts nothing
    for (const char* member : {"MailTo", "Hyperlink"}) {
        for (const std::u16string& address : kHostile) {
            recorder.Clear();
            std::vector<Variant> args = {Variant(address)};
            Variant result = Variant(int16_t{1});
            EXPECT_EQ(Call(member, args, &result), 0);
            EXPECT_EQ(result, Variant());
            EXPECT_EQ(args[0], Variant(address)) << "the argument comes back unchanged";
            ASSERT_EQ(recorder.Started().size(), 1u);
            const ProcessRequest& r = recorder.Started()[0];
            EXPECT_EQ(r.program, "xdg-open");
            // Only an address that xdg-open would read as an option gets
            // "./" in front (a mail address never: "mailto:" comes first).
            const bool mail = std::string(member) == "MailTo";
            const bool dash = !address.empty() && address[0] == u'-';
            const std::string expected = (mail ? "mailto:" : dash ? "./" : "") + ToUtf8(address);
            EXPECT_EQ(r.arguments, std::vector<std::string>{expected}) << member;
            EXPECT_EQ(r.style, WindowStyle::MaximizedFocus);
        }
    }
    // A number is passed as its text; by slot the same request goes out.
    recorder.Clear();
    std::vector<Variant> args = {Variant(int16_t{42})};
    Variant result;
    EXPECT_EQ(Call("Hyperlink", args, &result), 0);
    EXPECT_EQ(args[0], Variant(int16_t{42}));
    std::u16string address = u"a@b.c d";
    EXPECT_EQ(net_->MailTo(address), Variant());
    ASSERT_EQ(recorder.Started().size(), 2u);
    EXPECT_EQ(recorder.Started()[0].arguments, std::vector<std::string>{"42"});
    EXPECT_EQ(recorder.Started()[1].arguments, std::vector<std::string>{"mailto:a@b.c d"});
}

TEST_F(InternetTest, WithoutABrowserBothFailWithFileNotFound) {
    // An empty PATH folder, then one whose xdg-open cannot be run.
    fs::create_directory(dir_ + "/empty");
    fs::create_directory(dir_ + "/noexec");
    std::ofstream(dir_ + "/noexec/xdg-open") << "#!/bin/sh\n";
    fs::permissions(dir_ + "/noexec/xdg-open", fs::perms::owner_read);
    for (const char* folder : {"/empty", "/noexec"}) {
        setenv("PATH", (dir_ + folder).c_str(), 1);
        for (const char* member : {"MailTo", "Hyperlink"}) {
            std::vector<Variant> args = {Variant(u"x@y.z")};
            Variant result;
            EXPECT_EQ(Call(member, args, &result), err::FileNotFound) << member << " " << folder;
            EXPECT_EQ(args[0], Variant(u"x@y.z"));
        }
    }
}

TEST_F(InternetTest, StartsTheBrowserWithoutAShellAndDoesNotWait) {
    const std::string bin = dir_ + "/bin", out = dir_ + "/args";
    fs::create_directory(bin);
    setenv("PATH", (bin + ":" + oldPath_).c_str(), 1);
    fs::current_path(dir_); // where a shell would have made its CANARY
    const std::u16string target = u"http://x/$(touch CANARY) `touch CANARY`; touch CANARY 'q' \"d\" \\ &";

    for (const std::string member : {"Hyperlink", "MailTo"}) {
        // A stand-in browser: writes its arguments, then waits until the test lets it go.
        const std::string fifo = dir_ + "/go-" + member;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // (A new file each time: the previous browser's bash still reads its own.)
        std::ofstream(bin + "/new") << "#!/bin/bash\n"
                                       "exec 3<> '" +
                                           fifo +
                                           "'\n"
                                           "printf '%s\\0' \"$#\" \"$@\" > '" +
                                           out + ".tmp' && mv '" + out + ".tmp' '" + out +
                                           "'\n"
                                           "read -r -t 60 line <&3\n";
        fs::permissions(bin + "/new", fs::perms::owner_all);
        fs::rename(bin + "/new", bin + "/xdg-open");
        fs::remove(out);

        std::vector<Variant> args = {Variant(target)};
        Variant result = Variant(int16_t{1});
        ASSERT_EQ(Call(member.c_str(), args, &result), 0) << member;
        EXPECT_EQ(result, Variant());

        // The call is back while the browser still waits for us.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(out) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        ASSERT_TRUE(fs::exists(out)) << member;
        std::ifstream in(out, std::ios::binary);
        std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string arg = (member == "MailTo" ? "mailto:" : "") + ToUtf8(target);
        EXPECT_EQ(got, std::string("1\0", 2) + arg + std::string("\0", 1)) << member;
        int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0) << "the browser is still running";
        EXPECT_EQ(::write(fd, "\n", 1), 1);
        ::close(fd);
    }
    EXPECT_FALSE(fs::exists(dir_ + "/CANARY"));
}

// xdg-open takes any argument that begins with "-" for an option and knows no
// "--": such an address reaches it as a path. The real xdg-open (when it is
// installed) says so: a file that is not there is a missing file (status 2),
// where the address as it stands is an option (a usage error, or its
// version or help printed). Nothing is opened.
TEST_F(InternetTest, NoAddressReachesXdgOpenAsAnOption) {
    std::string xdgOpen;
    for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"})
        if (::access((std::string(folder) + "/xdg-open").c_str(), X_OK) == 0)
            xdgOpen = std::string(folder) + "/xdg-open";
    if (xdgOpen.empty()) GTEST_SKIP() << "xdg-open (xdg-utils) is not installed";
    fs::current_path(dir_); // where "-h" and "--version" are not
    for (const std::u16string address : {u"-h", u"--version", u"--help", u"-"}) {
        std::vector<std::string> recorded;
        {
            ProcessRecorder recorder;
            std::vector<Variant> args = {Variant(address)};
            Variant result;
            ASSERT_EQ(Call("Hyperlink", args, &result), 0);
            ASSERT_EQ(recorder.Started().size(), 1u);
            recorded = recorder.Started()[0].arguments;
        }
        // The recorded start, run by the real xdg-open with no desktop
        // around it, and the address as it stands, for comparison.
        for (const bool asRecorded : {true, false}) {
            ProcessRequest r;
            r.program = xdgOpen;
            r.arguments = asRecorded ? recorded : std::vector<std::string>{ToUtf8(address)};
            r.outputFile = dir_ + "/said";
            fs::remove(r.outputFile);
            const std::string env[] = {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",          "KDE_FULL_SESSION", "DISPLAY",
                                       "WAYLAND_DISPLAY",     "GNOME_DESKTOP_SESSION_ID", "BROWSER"};
            std::vector<std::pair<std::string, std::string>> saved;
            for (const std::string& name : env) {
                if (const char* v = std::getenv(name.c_str())) saved.emplace_back(name, v);
                unsetenv(name.c_str());
            }
            const std::optional<int> status = WaitForProcess(StartProcess(r), std::chrono::seconds(60));
            for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
            std::stringstream said;
            said << std::ifstream(r.outputFile).rdbuf();
            // As it stands the address is an option (a usage error, the
            // version or the help); as passed, the path of a missing file.
            const bool asPath = status == 2 && said.str().find("does not exist") != std::string::npos;
            EXPECT_EQ(asPath, asRecorded) << ToUtf8(address) << ": " << said.str();
        }
    }
}

// An address longer than the system passes to a program (128 KiB on Linux)
// fails with a reason of its own, not as a missing browser.
TEST_F(InternetTest, AnAddressTooLongForTheSystemSaysSo) {
    const std::string bin = dir_ + "/bin";
    fs::create_directory(bin);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nexit 0\n";
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    setenv("PATH", (bin + ":" + oldPath_).c_str(), 1);
    const std::u16string fits(128 * 1024 - 1, u'a'), over(128 * 1024, u'a');
    std::vector<Variant> args = {Variant(u"http://x/" + fits.substr(9))};
    Variant result;
    EXPECT_EQ(Call("Hyperlink", args, &result), 0);
    for (const char* member : {"Hyperlink", "MailTo"}) {
        args = {Variant(over)};
        const int error = testsupport::ErrorOf([&] { CallByName(net_.Get(), member, DISPATCH_METHOD, args); });
        EXPECT_EQ(error, err::InvalidArgument) << member;
        try {
            std::u16string address = over;
            if (std::string(member) == "MailTo")
                net_->MailTo(address);
            else
                net_->Hyperlink(address);
            ADD_FAILURE() << member << " did not fail";
        } catch (const RuntimeError& e) {
            EXPECT_STREQ(e.what(), "The address is too long to be passed to the browser");
        }
    }
}
