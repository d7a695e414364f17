// FileTypes: the registry layout after each call, read back through the
// registry stand-in, and several writer processes on one store.
#include "kestrix/FileTypes.h"
#include "platform/error.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "testsupport/PrivateRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kestrix;
using namespace platform;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// Every value below KEY as "PATH|NAME=TEXT" (PATH relative to HKEY_CLASSES_ROOT,
// NAME "@" for the default value): keys in name order, parents first, values
// in the order they were first set. Every value must be a REG_SZ that ends in
// its NUL.
void Walk(HKEY key, const std::string& path, Lines& out) {
    for (DWORD i = 0;; ++i) {
        std::string name(16384, '\0'), data(1 << 16, '\0');
        DWORD cchName = static_cast<DWORD>(name.size()), type = 0, cbData = static_cast<DWORD>(data.size());
        LONG rc =
            RegEnumValueA(key, i, name.data(), &cchName, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &cbData);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        name.resize(cchName);
        data.resize(cbData);
        EXPECT_EQ(type, REG_SZ) << path << "|" << name;
        EXPECT_TRUE(!data.empty() && data.back() == '\0') << "no terminating NUL: " << path << "|" << name;
        if (!data.empty()) data.pop_back();
        out.push_back(path + "|" + (name.empty() ? "@" : name) + "=" + data);
    }
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD cch = sizeof name;
        LONG rc = RegEnumKeyExA(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        HKEY sub = nullptr;
        ASSERT_EQ(RegOpenKeyExA(key, name, 0, KEY_READ, &sub), ERROR_SUCCESS);
        Walk(sub, path.empty() ? name : path + "\\" + name, out);
        RegCloseKey(sub);
    }
}

Lines Layout() {
    Lines out;
    Walk(HKEY_CLASSES_ROOT, "", out);
    return out;
}

Variant S(const char16_t* s) { return Variant(std::u16string(s)); }
const Variant kMissing = Variant::Missing();

struct Outcome {
    Variant result;
    std::vector<Variant> args;
    int error = 0;
};

// Each test gets a private, empty registry store and records message boxes.
class FileTypesTest : public ::testing::Test {
protected:
    void SetUp() override { types_ = CreateObject<_FileTypes>(CLSID_FileTypes); }
    void TearDown() override { types_.Reset(); }
    void UseStore(const std::string& name) { setenv("KESTRIX_REGISTRY", (dir_ + "/" + name).c_str(), 1); }

    // A call through the dispatch path; the arguments as they came back.
    Outcome Call(const char* member, std::vector<Variant> args) {
        Outcome o;
        try {
            o.result = CallByName(types_.Get(), member, DISPATCH_METHOD, args);
        } catch (const RuntimeError& e) {
            o.error = e.Number();
        }
        o.args = std::move(args);
        return o;
    }

    testsupport::PrivateRegistry registry_;
    std::string dir_ = registry_.Folder();
    ComPtr<_FileTypes> types_;
    MessageBoxRecorder boxes_;
};

} // namespace

TEST_F(FileTypesTest, MembersIdsAndHelpStrings) {
    const ClassInfo* c = FindClass("Kestrix.FileTypes");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->iface.members.size(), 2u);
    const MemberInfo& reg = c->iface.members[0];
    const MemberInfo& act = c->iface.members[1];
    EXPECT_EQ(reg.id, 0x60030002);
    EXPECT_EQ(Declaration(reg),
              "Function Register(ByRef Extension As Variant, ByRef Identity As String, "
              "[ByRef Icon As String], [ByRef ContentType As String], [ByRef InfoTip As String], "
              "[ByRef OpenWith As Variant]) As Variant");
    EXPECT_EQ(reg.help,
              "Writes the registry key to identify a file type.  Requires attached module \"Registry "
              "Access\".");
    EXPECT_EQ(act.id, 0x60030003);
    EXPECT_EQ(Declaration(act),
              "Function Register_Action(ByRef Identity As String, ByRef Action As String, "
              "ByRef Application As String, [ByRef Description As String], "
              "[ByRef DDEMessage As String], [ByRef DDEAppName As String], "
              "[ByRef DDETopic As String]) As Variant");
    EXPECT_EQ(act.help,
              "Writes the registry key for a registered file type to perform a specific action.  "
              "Requires attached module \"Registry Access\".");
}

TEST_F(FileTypesTest, ExtensionDotRuleAndWriteBack) {
    struct Case {
        Variant extension;
        const char* key;
        Variant after; // the caller's Extension after the call
    } cases[] = {
        {S(u".crv"), ".crv", S(u"crv")},    // the leading dot goes, and the caller sees it go
        {S(u"crv"), ".crv", S(u"crv")},     // no dot: the same key, the variable untouched
        {S(u"..crv"), "..crv", S(u".crv")}, // only the first character goes
        {S(u"a.b"), "..b", S(u".b")},       // a dot further in: the first character goes, whatever it is
        {S(u""), ".", S(u"")},
        {Variant(1.5), "..5", S(u".5")},                     // the text of a number; the shortened text comes back
        {Variant(int16_t{12}), ".12", Variant(int16_t{12})}, // no dot: the Integer stays an Integer
        {Variant(), ".", Variant()},
    };
    int n = 0;
    for (const auto& c : cases) {
        UseStore("dot" + std::to_string(n++) + ".db");
        Outcome o = Call("Register", {c.extension, S(u"Kx.Type")});
        EXPECT_EQ(o.error, 0) << c.key;
        EXPECT_EQ(o.result, Variant()) << c.key;
        EXPECT_EQ(o.args[0], c.after) << c.key;
        EXPECT_EQ(Layout(), Lines({std::string(c.key) + "|@=Kx.Type"})) << c.key;
    }
    EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(FileTypesTest, RegisterWritesOnlyTheGivenOptionals) {
    struct Case {
        const char* what;
        std::vector<Variant> args;
        Lines layout;
        std::vector<Variant> after;
    } cases[] = {
        {"extension and identity only", {S(u"crv"), S(u"Kx.Type")}, {".crv|@=Kx.Type"}, {S(u"crv"), S(u"Kx.Type")}},
        {"everything",
         {S(u".crv"), S(u"Kx.Type"), S(u"/icons/crv.png,0"), S(u"text/x-corvane"), S(u"Level set"), S(u"vantrel")},
         {".crv|@=Kx.Type", ".crv|Content Type=text/x-corvane", ".crv|InfoTip=Level set",
          "Kx.Type\\DefaultIcon|@=/icons/crv.png,0"},
         {S(u"crv"), S(u"Kx.Type"), S(u"/icons/crv.png,0"), S(u"text/x-corvane"), S(u"Level set"), S(u"vantrel")}},
        {"icon only, the others left out in the middle",
         {S(u"crv"), S(u"Kx.Type"), S(u"i.png"), kMissing, kMissing},
         {".crv|@=Kx.Type", "Kx.Type\\DefaultIcon|@=i.png"},
         {S(u"crv"), S(u"Kx.Type"), S(u"i.png"), kMissing, kMissing}},
        {"info tip only",
         {S(u"crv"), S(u"Kx.Type"), kMissing, kMissing, S(u"tip")},
         {".crv|@=Kx.Type", ".crv|InfoTip=tip"},
         {S(u"crv"), S(u"Kx.Type"), kMissing, kMissing, S(u"tip")}},
        // Given empty texts are stored as one space, and the caller's variables
        // hold the space; the icon then goes under the identity " ".
        {"empty texts",
         {S(u"crv"), S(u""), S(u""), S(u""), S(u"")},
         {" \\DefaultIcon|@= ", ".crv|@= ", ".crv|Content Type= ", ".crv|InfoTip= "},
         {S(u"crv"), S(u" "), S(u" "), S(u" "), S(u" ")}},
        // Values that are not texts are written as their text; Empty is an empty text.
        {"numbers and Empty",
         {S(u"crv"), Variant(int16_t{7}), Variant(), Variant(true)},
         {".crv|@=7", ".crv|Content Type=True", "7\\DefaultIcon|@= "},
         {S(u"crv"), Variant(int16_t{7}), S(u" "), Variant(true)}},
        {"text beyond Latin-1 and quotes",
         {S(u"crv"), S(u"K\u00e9\u20ac \"q\" \\x")},
         {".crv|@=K\xE9? \"q\" \\x"},
         {S(u"crv"), S(u"K\u00e9\u20ac \"q\" \\x")}},
    };
    int n = 0;
    for (const auto& c : cases) {
        UseStore("opt" + std::to_string(n++) + ".db");
        boxes_.Clear();
        Outcome o = Call("Register", c.args);
        EXPECT_EQ(o.error, 0) << c.what;
        EXPECT_EQ(o.result, Variant()) << c.what;
        EXPECT_EQ(o.args, c.after) << c.what;
        EXPECT_EQ(Layout(), c.layout) << c.what;
        EXPECT_EQ(boxes_.Boxes().size(), c.args.size() == 6 ? 1u : 0u) << c.what;
    }
}

TEST_F(FileTypesTest, OpenWithShowsTheMessageAfterEveryOtherWrite) {
    int n = 0;
    for (Variant openWith : {S(u"vantrel"), Variant(), Variant::Null(), Variant(VariantArray(0, {}))}) {
        UseStore("openwith" + std::to_string(n++) + ".db");
        std::vector<MsgRequest> seen;
        Lines atBox;
        auto old = SetMessageBoxHandler([&](const MsgRequest& r) {
            seen.push_back(r);
            atBox = Layout();
            return MsgAnswer::OK;
        });
        Outcome o = Call("Register", {S(u"crv"), S(u"Kx.Type"), S(u"i.png"), S(u"text/x"), S(u"tip"), openWith});
        SetMessageBoxHandler(std::move(old));
        EXPECT_EQ(o.error, 0);
        EXPECT_EQ(o.result, Variant());
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, "Action must be used via 'Register_FileType_Action'");
        EXPECT_EQ(seen[0].title, "Registry Editor");
        EXPECT_EQ(seen[0].icon, MsgIcon::Stop);
        EXPECT_EQ(seen[0].buttons, MsgButtons::OK);
        const Lines all = {".crv|@=Kx.Type", ".crv|Content Type=text/x", ".crv|InfoTip=tip",
                           "Kx.Type\\DefaultIcon|@=i.png"};
        EXPECT_EQ(atBox, all) << "everything is written before the box";
        EXPECT_EQ(Layout(), all) << "nothing is written for OpenWith";
    }
}

TEST_F(FileTypesTest, RegisterActionWritesOnlyTheGivenOptionals) {
    struct Case {
        const char* what;
        std::vector<Variant> args;
        Lines layout;
        std::vector<Variant> after;
    } cases[] = {
        {"command only",
         {S(u"Kx.Type"), S(u"open"), S(u"vantrel \"%1\"")},
         {"Kx.Type\\Shell\\open\\command|@=vantrel \"%1\""},
         {S(u"Kx.Type"), S(u"open"), S(u"vantrel \"%1\"")}},
        {"everything",
         {S(u"Kx.Type"), S(u"open"), S(u"vantrel"), S(u"Level set"), S(u"[open(\"%1\")]"), S(u"Vantrel"), S(u"System")},
         {"Kx.Type|@=Level set", "Kx.Type\\Shell\\open\\command|@=vantrel",
          "Kx.Type\\Shell\\open\\ddeexec|@=[open(\"%1\")]", "Kx.Type\\Shell\\open\\ddeexec\\application|@=Vantrel",
          "Kx.Type\\Shell\\open\\ddeexec\\topic|@=System"},
         {S(u"Kx.Type"), S(u"open"), S(u"vantrel"), S(u"Level set"), S(u"[open(\"%1\")]"), S(u"Vantrel"),
          S(u"System")}},
        {"topic without an application",
         {S(u"Kx.Type"), S(u"print"), S(u"p"), kMissing, kMissing, kMissing, S(u"System")},
         {"Kx.Type\\Shell\\print\\command|@=p", "Kx.Type\\Shell\\print\\ddeexec\\topic|@=System"},
         {S(u"Kx.Type"), S(u"print"), S(u"p"), kMissing, kMissing, kMissing, S(u"System")}},
        {"empty texts",
         {S(u"Kx.Type"), S(u"open"), S(u""), S(u""), S(u""), S(u""), S(u"")},
         {"Kx.Type|@= ", "Kx.Type\\Shell\\open\\command|@= ", "Kx.Type\\Shell\\open\\ddeexec|@= ",
          "Kx.Type\\Shell\\open\\ddeexec\\application|@= ", "Kx.Type\\Shell\\open\\ddeexec\\topic|@= "},
         {S(u"Kx.Type"), S(u"open"), S(u" "), S(u" "), S(u" "), S(u" "), S(u" ")}},
        // An action with "\" inside makes deeper keys: paths are joined as they stand.
        {"action path joined as it stands",
         {S(u"Kx.Type"), S(u"a\\b"), S(u"x")},
         {"Kx.Type\\Shell\\a\\b\\command|@=x"},
         {S(u"Kx.Type"), S(u"a\\b"), S(u"x")}},
        // With an empty identity the action keys start with "\", which the
        // registry refuses; the description goes to the root key's own value.
        {"empty identity",
         {S(u""), S(u"open"), S(u"x"), S(u"d"), S(u"m")},
         {"|@=d"},
         {S(u""), S(u"open"), S(u"x"), S(u"d"), S(u"m")}},
    };
    int n = 0;
    for (const auto& c : cases) {
        UseStore("act" + std::to_string(n++) + ".db");
        Outcome o = Call("Register_Action", c.args);
        EXPECT_EQ(o.error, 0) << c.what;
        EXPECT_EQ(o.result, Variant()) << c.what;
        EXPECT_EQ(o.args, c.after) << c.what;
        EXPECT_EQ(Layout(), c.layout) << c.what;
    }
    EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(FileTypesTest, SlotPathWritesBackTheSameWay) {
    Variant extension = S(u".crv");
    std::u16string identity;
    Optional<std::u16string> icon(u""), none;
    Variant openWith = Variant::Missing();
    EXPECT_EQ(types_->Register(extension, identity, icon, none, none, openWith), Variant());
    EXPECT_EQ(extension, S(u"crv"));
    EXPECT_EQ(identity, u" ");
    EXPECT_EQ(icon.Value(), u" ");
    EXPECT_TRUE(none.IsMissing());

    std::u16string id = u"Kx.Type", action = u"open", app;
    Optional<std::u16string> description(u"");
    EXPECT_EQ(types_->Register_Action(id, action, app, description, none, none, none), Variant());
    EXPECT_EQ(app, u" ");
    EXPECT_EQ(description.Value(), u" ");
    EXPECT_EQ(Layout(), Lines({" \\DefaultIcon|@= ", ".crv|@= ", "Kx.Type|@= ", "Kx.Type\\Shell\\open\\command|@= "}));
}

TEST_F(FileTypesTest, RefusedWritesAreSkippedSilently) {
    const std::u16string longName(300, u'x'); // longer than a key name may be
    struct Case {
        const char* what;
        const char* member;
        std::vector<Variant> args;
        Lines layout;
        std::vector<Variant> after;
    } cases[] = {
        // The extension's key is refused, so its three values are lost; the icon still goes in.
        {"extension key too long",
         "Register",
         {Variant(longName), S(u"Kx.Type"), S(u"i.png"), S(u"text/x"), S(u"tip")},
         {"Kx.Type\\DefaultIcon|@=i.png"},
         {Variant(longName), S(u"Kx.Type"), S(u"i.png"), S(u"text/x"), S(u"tip")}},
        // A refused key leaves an empty text as it was: the space replaces it
        // only once the key is open.
        {"refused key keeps an empty text",
         "Register",
         {Variant(longName), S(u""), kMissing, S(u"")},
         {},
         {Variant(longName), S(u""), kMissing, S(u"")}},
        // An identity with an empty name inside: the icon key is refused.
        {"identity with an empty key name",
         "Register",
         {S(u"crv"), S(u"a\\\\b"), S(u"i.png"), S(u"text/x")},
         {".crv|@=a\\\\b", ".crv|Content Type=text/x"},
         {S(u"crv"), S(u"a\\\\b"), S(u"i.png"), S(u"text/x")}},
        // A key name with a NUL would be cut short and reach another key: refused.
        {"NUL inside the extension",
         "Register",
         {Variant(std::u16string(u"crv\0evil", 8)), S(u"Kx.Type"), S(u"i.png")},
         {"Kx.Type\\DefaultIcon|@=i.png"},
         {Variant(std::u16string(u"crv\0evil", 8)), S(u"Kx.Type"), S(u"i.png")}},
        // The command key is refused; the DDE keys after it are still written.
        {"action too long",
         "Register_Action",
         {S(u"Kx.Type"), Variant(longName), S(u"x"), S(u"d"), S(u"m")},
         {"Kx.Type|@=d"},
         {S(u"Kx.Type"), Variant(longName), S(u"x"), S(u"d"), S(u"m")}},
    };
    int n = 0;
    for (const auto& c : cases) {
        UseStore("refused" + std::to_string(n++) + ".db");
        Outcome o = Call(c.member, c.args);
        EXPECT_EQ(o.error, 0) << c.what;
        EXPECT_EQ(o.result, Variant()) << c.what;
        EXPECT_EQ(o.args, c.after) << c.what;
        EXPECT_EQ(Layout(), c.layout) << c.what;
    }
    EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(FileTypesTest, AStoreThatRefusesEveryWrite) {
    // One store that cannot be opened (its folder is missing), one that is no database.
    std::ofstream(dir_ + "/garbage.db") << std::string(4096, 'x');
    for (const char* store : {"missing-folder/registry.db", "garbage.db"}) {
        UseStore(store);
        Outcome reg = Call("Register", {S(u".crv"), S(u""), S(u"i.png"), S(u""), S(u"tip")});
        EXPECT_EQ(reg.error, 0) << store;
        EXPECT_EQ(reg.result, Variant()) << store;
        // The dot rule does not depend on the registry; the empty texts stay empty.
        EXPECT_EQ(reg.args, std::vector<Variant>({S(u"crv"), S(u""), S(u"i.png"), S(u""), S(u"tip")})) << store;
        Outcome act = Call("Register_Action", {S(u"Kx.Type"), S(u"open"), S(u""), S(u"d")});
        EXPECT_EQ(act.error, 0) << store;
        EXPECT_EQ(act.result, Variant()) << store;
    }
    EXPECT_TRUE(boxes_.Boxes().empty());
    EXPECT_FALSE(fs::exists(dir_ + "/missing-folder"));
}

TEST_F(FileTypesTest, ArgumentsThatAreNoTextEndTheCall) {
    struct Case {
        const char* member;
        std::vector<Variant> args;
        int error;
    } cases[] = {
        {"Register", {Variant::Null(), S(u"Kx.Type")}, err::InvalidUseOfNull},
        {"Register", {Variant(VariantArray(0, {})), S(u"Kx.Type")}, err::TypeMismatch},
        {"Register", {S(u"crv"), Variant::Null()}, err::InvalidUseOfNull},
        {"Register", {S(u"crv"), S(u"Kx.Type"), Variant::Null()}, err::InvalidUseOfNull},
        {"Register_Action", {S(u"Kx.Type"), S(u"open"), Variant(VariantArray(0, {}))}, err::TypeMismatch},
    };
    for (const auto& c : cases) {
        Outcome o = Call(c.member, c.args);
        EXPECT_EQ(o.error, c.error) << c.member;
    }
    EXPECT_EQ(Layout(), Lines{});
}

// ---- several processes on one store ------------------------------------------------

namespace {

constexpr int kWriters = 6;
constexpr int kEach = 25;

// What writer W registers: its own extensions and types, and actions of one
// type that every writer shares.
int RunWriter(int w) {
    try {
        auto types = CreateObject<_FileTypes>(CLSID_FileTypes);
        for (int i = 0; i < kEach; ++i) {
            const std::string tag = std::to_string(w) + "-" + std::to_string(i);
            const std::u16string t = FromUtf8(tag);
            std::vector<Variant> reg = {Variant(u".x" + t), Variant(u"Kx.T" + t), Variant(u"icon " + t),
                                        Variant(u"text/x-" + t), Variant(u"tip " + t)};
            CallByName(types.Get(), "Register", DISPATCH_METHOD, reg);
            std::vector<Variant> act = {Variant(u"Kx.Shared"),   Variant(u"verb" + t), Variant(u"app " + t),
                                        Variant(u"Shared type"), Variant(u"msg " + t), Variant(u"app"),
                                        Variant(u"topic " + t)};
            CallByName(types.Get(), "Register_Action", DISPATCH_METHOD, act);
        }
        return 0;
    } catch (...) {
        return 3;
    }
}

// Started as a writer (see ConcurrentWriterProcessesLoseNoValue), this
// program writes its share and ends before any test runs.
[[maybe_unused]] const bool kIsWriter = [] {
    if (const char* w = std::getenv("KESTRIX_FILETYPES_WRITER")) std::exit(RunWriter(std::atoi(w)));
    return false;
}();

} // namespace

TEST_F(FileTypesTest, ConcurrentWriterProcessesLoseNoValue) {
    const std::string self = fs::read_symlink("/proc/self/exe");
    std::vector<int64_t> pids;
    for (int w = 0; w < kWriters; ++w) {
        setenv("KESTRIX_FILETYPES_WRITER", std::to_string(w).c_str(), 1);
        ProcessRequest r;
        r.program = self;
        r.arguments = {"--gtest_filter=-*"};
        pids.push_back(StartProcess(r));
    }
    unsetenv("KESTRIX_FILETYPES_WRITER");
    for (int64_t pid : pids) EXPECT_EQ(WaitForProcess(pid, std::chrono::minutes(5)), 0);

    Lines expected;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kEach; ++i) {
            const std::string t = std::to_string(w) + "-" + std::to_string(i);
            expected.insert(expected.end(), {".x" + t + "|@=Kx.T" + t, ".x" + t + "|Content Type=text/x-" + t,
                                             ".x" + t + "|InfoTip=tip " + t, "Kx.T" + t + "\\DefaultIcon|@=icon " + t,
                                             "Kx.Shared\\Shell\\verb" + t + "\\command|@=app " + t,
                                             "Kx.Shared\\Shell\\verb" + t + "\\ddeexec|@=msg " + t,
                                             "Kx.Shared\\Shell\\verb" + t + "\\ddeexec\\application|@=app",
                                             "Kx.Shared\\Shell\\verb" + t + "\\ddeexec\\topic|@=topic " + t});
        }
    expected.push_back("Kx.Shared|@=Shared type");
    Lines layout = Layout();
    std::sort(layout.begin(), layout.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(layout, expected);
}
