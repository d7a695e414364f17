// The registry stand-in: Windows semantics, paths that stay inside the store,
// transactions, several writer processes, a writer killed mid-write.
#include "platform/process.h"
#include "platform/registry.h"
#include "testsupport/PrivateRegistry.h"
#include "testsupport/Regedit4Reader.h"
#include "testsupport/StoreCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using namespace std::chrono_literals;

using testsupport::IntegrityCheck;

namespace {

class Registry : public ::testing::Test {
protected:
    // A failure to create or open is recorded as a test failure, but the test goes on with the
    // null handle.
    HKEY Create(HKEY root, const char* path, REGSAM sam = KEY_ALL_ACCESS) {
        HKEY h = nullptr;
        EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, sam, nullptr, &h, nullptr), ERROR_SUCCESS) << path;
        return h;
    }
    testsupport::PrivateRegistry registry_;
    // Members are set up in the order they are declared, so registry_ exists before dir_ and
    // store_ read its folder and store file.
    std::string dir_ = registry_.Folder(), store_ = registry_.Store();
};

std::string Str(HKEY key, const char* name) {
    std::string v;
    LONG rc = RegQueryStringValue(key, name, &v);
    // A failed read shows up in an expectation's message as the error number in angle brackets,
    // never as an empty string that could pass for a value.
    return rc == ERROR_SUCCESS ? v : "<" + std::to_string(rc) + ">";
}

// Counts rows with a query on the store file itself.
long Count(const std::string& store, const std::string& sql) {
    sqlite3* db = nullptr;
    // The file is opened read-only, so it can be read while writer processes still use it. A
    // failure to open, prepare or step leaves n at -1, which no expected count matches.
    sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    long n = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// The writer helper is started with the given arguments and its process id is returned without
// waiting for it.
int64_t Writer(std::vector<std::string> args) {
    ProcessRequest r;
    r.program = REGISTRY_WRITER;
    r.arguments = std::move(args);
    return StartProcess(r);
}

} // namespace

TEST_F(Registry, NamesIgnoreCaseAndKeepIt) {
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\MyApp");
    ASSERT_EQ(RegSetStringValue(key, "Colour", "blue"), ERROR_SUCCESS);
    // Value names ignore case, so this write replaces the value just written. The enumeration
    // below still shows the first spelling, "Colour".
    ASSERT_EQ(RegSetStringValue(key, "COLOUR", "red"), ERROR_SUCCESS); // same value
    RegCloseKey(key);

    HKEY again = nullptr;
    DWORD disposition = 0;
    // A path in another case and with a trailing backslash opens the key made above. The
    // disposition says it was opened, not created.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\myapp\\", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &again,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(Str(again, "colour"), "red");
    char name[64];
    DWORD size = sizeof name;
    ASSERT_EQ(RegEnumValueA(again, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Colour");
    RegCloseKey(again);
    size = sizeof name;
    // The first sub-key of HKEY_CURRENT_USER is listed as "Software", the spelling it was created
    // with, not "SOFTWARE" from the later open.
    ASSERT_EQ(RegEnumKeyExA(HKEY_CURRENT_USER, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Software");
}

TEST_F(Registry, ValuesDefaultDwordAndBufferSizes) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test");
    // A null name sets the default value, which is read back under the name "".
    ASSERT_EQ(RegSetStringValue(key, nullptr, "default"), ERROR_SUCCESS);
    EXPECT_EQ(Str(key, ""), "default");
    DWORD v = 0x12345678, type = 0, got = 0, size = 4;
    ASSERT_EQ(RegSetValueExA(key, "n", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
    // "N" reads what was written under "n".
    ASSERT_EQ(RegQueryValueExA(key, "N", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(got, v);

    BYTE small[3];
    size = sizeof small;
    // A 3-byte buffer is too small. The call returns ERROR_MORE_DATA and sets size to what is
    // needed: 7 letters plus the NUL, 8.
    EXPECT_EQ(RegQueryValueExA(key, "", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u); // "default" and its NUL
    // Null type, data and size pointers are accepted when the call only needs to find out whether
    // the value exists.
    EXPECT_EQ(RegQueryValueExA(key, "absent", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    // HKEY_CLASSES_ROOT shows HKEY_LOCAL_MACHINE\SOFTWARE\Classes.
    HKEY cr = Create(HKEY_CLASSES_ROOT, ".crv");
    RegSetStringValue(cr, "", "Corvane.Level");
    RegCloseKey(cr);
    HKEY lm = nullptr;
    // The key made through HKEY_CLASSES_ROOT is found under HKEY_LOCAL_MACHINE, with "Software"
    // and ".CRV" in other cases than they were written.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\.CRV", 0, KEY_READ, &lm), ERROR_SUCCESS);
    EXPECT_EQ(Str(lm, ""), "Corvane.Level");
    RegCloseKey(lm);
}

TEST_F(Registry, PathsStayInsideTheStore) {
    struct Case {
        std::string path;
        LONG rc;
    } cases[] = {
        {"\\Leading", ERROR_BAD_PATHNAME},
        {"a\\\\b", ERROR_BAD_PATHNAME},
        {std::string(256, 'k'), ERROR_INVALID_PARAMETER},
        {std::string(255, 'k'), ERROR_SUCCESS},
        {"..\\..\\etc", ERROR_SUCCESS}, // ".." is an ordinary name
        {"/etc/passwd", ERROR_SUCCESS}, // so is a slash
    };
    // A leading backslash, or an empty part between two backslashes, is a bad path. One part may
    // have 255 characters but not 256. ".." and "/" are ordinary characters of a name, never steps
    // between folders.
    for (const auto& c : cases) {
        HKEY h = nullptr;
        EXPECT_EQ(
            RegCreateKeyExA(HKEY_CURRENT_USER, c.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
            c.rc)
            << c.path;
        if (h) RegCloseKey(h);
    }
    HKEY dots = nullptr;
    // "..\\.." opens a key named ".." under another named "..", the two that the "..\\..\\etc"
    // case made.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "..\\..", 0, KEY_READ, &dots), ERROR_SUCCESS);
    RegCloseKey(dots);
    // None of those names made a file outside the store: nothing under the store's folder at etc,
    // and nothing at a file path spelled with the slashes.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/etc"));
    EXPECT_FALSE(std::filesystem::exists("/etc/passwd\\"));
}

TEST_F(Registry, AccessRightsAndDeletion) {
    HKEY key = Create(HKEY_CURRENT_USER, "A\\B\\C");
    RegCloseKey(key);
    HKEY ro = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &ro), ERROR_SUCCESS);
    // A handle opened with KEY_READ refuses value writes and new sub-keys. Opening an existing
    // sub-key for reading through it still works.
    EXPECT_EQ(RegSetStringValue(ro, "x", "y"), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExA(ro, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExA(ro, "B", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_SUCCESS); // exists
    RegCloseKey(sub);

    // RegDeleteKeyA refuses a key that has sub-keys. RegDeleteTreeA then removes the whole tree,
    // found here by its name in lower case.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "A\\B"), ERROR_ACCESS_DENIED); // has a sub-key
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "A\\B\\C"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "a"), ERROR_SUCCESS);
    // The read-only handle outlives its key: writes through it report ERROR_KEY_DELETED, and
    // closing it still succeeds.
    EXPECT_EQ(RegSetStringValue(ro, "x", "y"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(ro), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "A"), ERROR_FILE_NOT_FOUND);
    // The tree under SOFTWARE cannot be deleted, because HKEY_CLASSES_ROOT is kept inside it.
    EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE"), ERROR_ACCESS_DENIED); // HKCR lives there
}

TEST_F(Registry, TransactionKeepsAllOrNothing) {
    {
        RegTransaction tx;
        // The transaction ends without Commit, so everything made inside it is undone. That
        // includes "Tx", the parent that RegCreateKeyExA made on the way to "Tx\\Dropped".
        HKEY k = Create(HKEY_CURRENT_USER, "Tx\\Dropped");
        RegCloseKey(k);
    } // no Commit
    HKEY h = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Tx", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    {
        RegTransaction tx;
        HKEY k = Create(HKEY_CURRENT_USER, "Tx\\Kept");
        RegCloseKey(k);
        // After Commit, the key stays once the transaction object is gone.
        EXPECT_EQ(tx.Commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Tx\\Kept", 0, KEY_READ, &h), ERROR_SUCCESS);
    RegCloseKey(h);
}

TEST_F(Registry, ExportsRegedit4) {
    HKEY key = Create(HKEY_CLASSES_ROOT, "Kx\\Sub");
    RegSetStringValue(key, "Path", "C:\\x \"y\"");
    DWORD v = 10;
    RegSetValueExA(key, "n", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
    RegSetStringValue(key, "", "dflt");
    RegCloseKey(key);
    std::string text;
    // The export accepts the short root "HKCR" and a key name in other case, while the text shows
    // the stored spelling "Kx". Lines end in CRLF, a blank line follows each key, the default
    // value is @, backslashes and quotes are escaped, and a REG_DWORD is eight hex digits (10
    // gives 0000000a).
    ASSERT_EQ(RegExportRegedit4("HKCR\\kx", &text), ERROR_SUCCESS);
    EXPECT_EQ(text,
              "REGEDIT4\r\n\r\n"
              "[HKEY_CLASSES_ROOT\\Kx]\r\n\r\n"
              "[HKEY_CLASSES_ROOT\\Kx\\Sub]\r\n"
              "@=\"dflt\"\r\n"
              "\"Path\"=\"C:\\\\x \\\"y\\\"\"\r\n"
              "\"n\"=dword:0000000a\r\n\r\n");
    // A key that is not there gives ERROR_FILE_NOT_FOUND. A root name the export does not know
    // gives ERROR_BAD_PATHNAME.
    EXPECT_EQ(RegExportRegedit4("HKCR\\nothing", &text), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegExportRegedit4("HKEY_NOWHERE\\x", &text), ERROR_BAD_PATHNAME);
}

TEST_F(Registry, UnusableStoreFailsEveryCall) {
    // The environment variable names the store file. Pointing it into a folder that does not exist
    // makes the store unusable, so the call fails as a store failure and leaves the handle null.
    setenv("KESTRIX_REGISTRY", (dir_ + "/missing-folder/registry.db").c_str(), 1);
    HKEY h = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_REGISTRY_IO_FAILED);
    EXPECT_EQ(h, nullptr);
}

TEST_F(Registry, ConcurrentWriterProcessesLoseNothing) {
    constexpr int kWriters = 4, kEach = 150;
    std::vector<int64_t> pids;
    // Four writer processes run at once, each asked for 150 writes.
    for (int w = 0; w < kWriters; ++w) pids.push_back(Writer({"w" + std::to_string(w), std::to_string(kEach)}));
    for (int64_t pid : pids) EXPECT_EQ(WaitForProcess(pid, 120s), 0);
    EXPECT_EQ(IntegrityCheck(store_), "ok");
    // The counts must match 150 writes from each of the 4 writers: 600 keys under "Stress" besides
    // "Shared", 1200 values named a or b, and 600 values in "Shared". Names are compared as BLOBs
    // in these queries.
    EXPECT_EQ(Count(store_,
                    "SELECT count(*) FROM keys WHERE parent=(SELECT id FROM keys WHERE name=CAST('Stress' AS "
                    "BLOB)) AND name<>CAST('Shared' AS BLOB)"),
              kWriters * kEach);
    EXPECT_EQ(Count(store_, "SELECT count(*) FROM vals WHERE name IN (CAST('a' AS BLOB), CAST('b' AS BLOB))"),
              2 * kWriters * kEach);
    EXPECT_EQ(
        Count(store_, "SELECT count(*) FROM vals WHERE key=(SELECT id FROM keys WHERE name=CAST('Shared' AS BLOB))"),
        kWriters * kEach);
}

TEST_F(Registry, WriterKilledMidWriteLeavesTheStoreConsistent) {
    // Create the store first so the writer only writes.
    HKEY h = Create(HKEY_CURRENT_USER, "Stress");
    RegCloseKey(h);
    // The writer is asked for far more writes than it can finish, so it is still writing when it
    // is killed.
    int64_t pid = Writer({"k", "1000000"});
    const std::string keysSql =
        "SELECT count(*) FROM keys WHERE parent=(SELECT id FROM keys WHERE name=CAST('Stress' "
        "AS BLOB)) AND name<>CAST('Shared' AS BLOB)";
    // The test waits until at least 200 keys are visible, or 60 seconds have passed. SIGKILL then
    // ends the writer without letting it run any code of its own.
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (Count(store_, keysSql) < 200 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    // A killed process still leaves a status, so the wait returns a value rather than timing out.
    EXPECT_TRUE(WaitForProcess(pid, 60s).has_value());

    EXPECT_EQ(IntegrityCheck(store_), "ok");
    long keys = Count(store_, keysSql);
    EXPECT_GE(keys, 200);
    // Every key the writer made has both of its values: no half transaction survived.
    EXPECT_EQ(Count(store_, "SELECT count(*) FROM vals WHERE name IN (CAST('a' AS BLOB), CAST('b' AS BLOB))"),
              2 * keys);
    // And the store still takes writes.
    HKEY after = Create(HKEY_CURRENT_USER, "After");
    EXPECT_EQ(RegSetStringValue(after, "", "ok"), ERROR_SUCCESS);
    RegCloseKey(after);
}

namespace {

// Inserts keys into the store file directly, as a store written before the
// store kept its limits may hold them: a chain of `depth` keys named `name`
// under HKEY_CURRENT_USER.
void InsertChain(const std::string& store, const std::string& name, int depth) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
    // One transaction around all the inserts, so a chain of 2000 keys costs a single commit.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // The chain starts at parent id 1, HKEY_CURRENT_USER's row. Each new row's id becomes the
    // parent of the next, so a depth of 3 makes name\name\name.
    int64_t parent = 1;
    for (int i = 0; i < depth; ++i) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO keys(parent, name, fold) VALUES(?,?,?)", -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, parent);
        sqlite3_bind_blob(st, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        // The fold column gets the same bytes as the name, with no case folding. SQLITE_TRANSIENT
        // makes SQLite copy the bytes before the call returns.
        sqlite3_bind_blob(st, 3, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        parent = sqlite3_last_insert_rowid(db);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

std::string Path(int levels, const std::string& name = "k") {
    std::string p;
    // Path(3) gives "k\\k\\k"; Path(0) gives an empty string.
    for (int i = 0; i < levels; ++i) p += (i ? "\\" : "") + name;
    return p;
}

using regedit4::Imported;

Imported ReadRegedit4(const std::string& text) { return regedit4::Read(text); }

// What the store holds at `path` and below, read through the registry calls.
void Collect(HKEY root, const std::string& shown, const std::string& sub, Imported* into) {
    // If CollectStore fails, the test stops and shows the first line it could not take.
    ASSERT_TRUE(regedit4::CollectStore(root, shown, sub, into)) << into->bad.front();
}

} // namespace

TEST_F(Registry, LimitsOfDepthAndNameLength) {
    struct Case {
        HKEY root;
        std::string path;
        LONG rc;
    } cases[] = {
        // 512 levels below HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE; HKEY_CLASSES_ROOT
        // is HKEY_LOCAL_MACHINE\SOFTWARE\Classes, two levels down already.
        {HKEY_CURRENT_USER, Path(512), ERROR_SUCCESS},
        {HKEY_CURRENT_USER, Path(513, "d"), ERROR_INVALID_PARAMETER},
        {HKEY_CURRENT_USER, Path(10000, "e"), ERROR_INVALID_PARAMETER},
        {HKEY_CLASSES_ROOT, Path(510, "c"), ERROR_SUCCESS},
        {HKEY_CLASSES_ROOT, Path(511, "x"), ERROR_INVALID_PARAMETER},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\" + Path(511, "y"), ERROR_INVALID_PARAMETER},
        {HKEY_CURRENT_USER, std::string(255, 'n'), ERROR_SUCCESS},
        {HKEY_CURRENT_USER, "a\\" + std::string(256, 'n'), ERROR_INVALID_PARAMETER},
    };
    // Depth counts from the root. 512 parts below HKEY_CURRENT_USER pass and 513 fail.
    // HKEY_CLASSES_ROOT starts two levels down, so 510 pass there and 511 fail, and 511 below
    // SOFTWARE\Classes from HKEY_LOCAL_MACHINE fail for the same reason.
    for (const auto& c : cases) {
        HKEY h = nullptr;
        EXPECT_EQ(RegCreateKeyExA(c.root, c.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), c.rc)
            << c.path.size() << " characters";
        if (h) RegCloseKey(h);
        if (c.rc != ERROR_SUCCESS) {
            // Nothing of a refused path was made.
            std::string first = c.path.substr(0, c.path.find('\\'));
            if (first == "SOFTWARE") first = "SOFTWARE\\Classes\\y";
            EXPECT_EQ(RegOpenKeyExA(c.root, first.c_str(), 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND) << first;
        }
    }
    // From an open key the depth counts from the top, not from the key.
    HKEY deep = Create(HKEY_CURRENT_USER, Path(500, "r").c_str());
    HKEY h = nullptr;
    // 500 levels plus 12 below the open key is 512, which passes. 13 below it makes 513, which
    // fails.
    EXPECT_EQ(RegCreateKeyExA(deep, Path(12).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(h);
    EXPECT_EQ(RegCreateKeyExA(deep, Path(13, "z").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(deep);
    // Value names up to 16383 characters.
    HKEY v = Create(HKEY_CURRENT_USER, "V");
    EXPECT_EQ(RegSetStringValue(v, std::string(16383, 'v').c_str(), "x"), ERROR_SUCCESS);
    EXPECT_EQ(RegSetStringValue(v, std::string(16384, 'v').c_str(), "x"), ERROR_INVALID_PARAMETER);
    RegCloseKey(v);
}

// A key name is printable: one with a line break or another control character
// is refused like a key the caller may not write.
TEST_F(Registry, KeyNamesWithControlCharactersAreRefused) {
    // Every path holds a control character (CR, LF, tab, DEL, ESC and others) in some part,
    // sometimes only in a later part as in "a\\line\nbreak". Each is refused with
    // ERROR_ACCESS_DENIED and a null handle.
    for (const char* path : {"a\r\nb", "a\\line\nbreak", "cr\r", "\x01", "tab\there", "del\x7f", "ok\\\x1b[31m"}) {
        HKEY h = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
                  ERROR_ACCESS_DENIED)
            << path;
        EXPECT_EQ(h, nullptr);
    }
    HKEY h = nullptr;
    // None of the refused paths created its first part, "a" or "ok".
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "a", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "ok", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    // Latin-1 letters and punctuation are printable.
    HKEY fine = Create(HKEY_CLASSES_ROOT, "caf\xe9 [x] \"q\" %1");
    RegCloseKey(fine);
}

// Whatever a value holds, the export reads back to exactly that: no text can
// make lines of its own.
TEST_F(Registry, ExportReadsBackToWhatTheStoreHolds) {
    HKEY key = Create(HKEY_CLASSES_ROOT, "Kx.Forge");
    // Each write that fails is reported with the value's name.
    auto set = [&](const char* name, DWORD type, const std::string& bytes) {
        EXPECT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS)
            << name;
    };
    using namespace std::string_literals;
    set("", REG_SZ, "x\r\n[HKEY_CLASSES_ROOT\\Forged]\r\n@=\"evil\"\0"s);
    set("lf", REG_SZ, "a\nb\0"s);
    set("cr", REG_SZ, "a\rb\0"s);
    set("tab", REG_SZ, "a\tb\0"s);
    set("nul inside", REG_SZ, "ab\0cd\0"s);
    set("no nul", REG_SZ, "abc"s);
    set("empty", REG_SZ, ""s);
    set("just nul", REG_SZ, "\0"s);
    set("quotes \"and\" \\", REG_SZ, "C:\\x \"y\"\0"s);
    set("latin", REG_SZ, "caf\xe9\0"s);
    set("n", REG_DWORD, "\x0a\0\0\0"s);
    set("short dword", REG_DWORD, "\x01\x02\x03"s);
    set("bin", REG_BINARY, "\x00\xff\r\n"s);
    set("expand", REG_EXPAND_SZ, "%PATH%\0"s);
    set("qword", 11, "\1\0\0\0\0\0\0\0"s);
    // The sub-key's name holds brackets and quotes, the characters a REGEDIT4 key header uses for
    // its own syntax.
    HKEY sub = Create(key, "Sub ]x[ \"q\"");
    RegSetStringValue(sub, "", "plain");
    RegCloseKey(sub);
    RegCloseKey(key);

    std::string text;
    ASSERT_EQ(RegExportRegedit4("HKEY_CLASSES_ROOT\\Kx.Forge", &text), ERROR_SUCCESS);
    // The exported text is parsed by the test's REGEDIT4 reader and compared with what the
    // registry calls read from the store. The key order and the keys and values must match, and no
    // line may be left that the reader cannot take.
    Imported exported = ReadRegedit4(text);
    EXPECT_TRUE(exported.bad.empty()) << "unreadable line: " << exported.bad.front();
    Imported held;
    Collect(HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT\\Kx.Forge", "Kx.Forge", &held);
    EXPECT_EQ(exported.order, held.order) << text;
    EXPECT_TRUE(exported.keys == held.keys) << text;
    // Plain texts stay readable; the others are their bytes.
    EXPECT_NE(text.find("@=hex(1):78,0d,0a,5b,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"no nul\"=hex(1):61,62,63\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"empty\"=hex(1):\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"just nul\"=\"\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"quotes \\\"and\\\" \\\\\"=\"C:\\\\x \\\"y\\\"\"\r\n"), std::string::npos) << text;
    // A type with no text form, here 11, is written as hex(b). A REG_DWORD that is not four bytes
    // long is written as hex(4) instead of dword:.
    EXPECT_NE(text.find("\"qword\"=hex(b):01,00,00,00,00,00,00,00\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"short dword\"=hex(4):01,02,03\r\n"), std::string::npos) << text;
}

// A store written before names were checked may hold a name REGEDIT4 cannot
// show: the export says so instead of writing lines no key holds.
TEST_F(Registry, ExportRefusesNamesItCannotShow) {
    HKEY h = Create(HKEY_CURRENT_USER, "Old");
    RegCloseKey(h);
    // The name holds CRLF and a bracketed key header. It is written into the file directly, past
    // the checks the registry calls apply.
    InsertChain(store_, "bad\r\n[HKEY_CURRENT_USER\\Forged]", 1);
    std::string text = "untouched";
    // Exporting a tree that holds that name fails with ERROR_BADKEY and leaves the output string
    // as it was, so no partial text reaches the caller.
    EXPECT_EQ(RegExportRegedit4("HKEY_CURRENT_USER", &text), ERROR_BADKEY);
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(RegExportRegedit4("HKEY_CURRENT_USER\\Old", &text), ERROR_SUCCESS); // the rest is still there
}

// A store written before the depth was limited exports all of it.
TEST_F(Registry, ExportOfAnOldDeepStore) {
    HKEY h = Create(HKEY_CURRENT_USER, "Top");
    RegCloseKey(h);
    // The chain is 2000 levels deep, far past the 512 that the registry calls allow.
    InsertChain(store_, "d", 2000);
    std::string text;
    ASSERT_EQ(RegExportRegedit4("HKEY_CURRENT_USER", &text), ERROR_SUCCESS);
    Imported exported = ReadRegedit4(text);
    EXPECT_TRUE(exported.bad.empty());
    // The 2002 keys are the root itself, the 2000 of the chain and "Top". order[0] is the root, so
    // order[level] is the chain key at that depth.
    ASSERT_EQ(exported.order.size(), 2002u);
    // Keys in name order, each before its sub-keys: the chain, then "Top".
    for (int level = 1; level <= 2000; level += 333)
        EXPECT_TRUE(exported.order[static_cast<size_t>(level)] == "HKEY_CURRENT_USER\\" + Path(level, "d")) << level;
    EXPECT_TRUE(exported.order[2000] == "HKEY_CURRENT_USER\\" + Path(2000, "d"));
    EXPECT_EQ(exported.order.back(), "HKEY_CURRENT_USER\\Top");
}

// A store the user may read but not write: reads work, every write gives
// ERROR_ACCESS_DENIED. Run as root (as CI does), the checks run in a copy of
// the writer program as the user "nobody", since root may write anything;
// run as anyone else, the permissions stop this user already.
TEST_F(Registry, AReadOnlyStoreReadsAndRefusesWrites) {
    HKEY kept = Create(HKEY_CURRENT_USER, "Kept");
    ASSERT_EQ(RegSetStringValue(kept, "", "kept"), ERROR_SUCCESS);
    RegCloseKey(kept);
    const bool root = ::geteuid() == 0;
    std::string exe = REGISTRY_WRITER;
    if (root) {
        namespace fs = std::filesystem;
        // When running as root, the writer and the library it loads are copied into a bin folder
        // inside the store's folder, and that copy is run.
        fs::path bin = dir_ + "/bin";
        fs::create_directory(bin);
        fs::copy_file(REGISTRY_WRITER, bin / "registry_writer");
        fs::copy_file(fs::path(KESTRIX_APP_DIR) / "libkplatform.so", bin / "libkplatform.so");
        exe = (bin / "registry_writer").string();
    }
    // The file and its folder both read-only: no log file can be made.
    std::filesystem::permissions(store_, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
    ::chmod(dir_.c_str(), 0555);
    // The store's folder is made read-only, so the child's output goes to a file under /tmp named
    // with this process's id, and the test reads it afterwards.
    const std::string outPath = "/tmp/registry_readonly_" + std::to_string(::getpid()) + ".txt";
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
        // The supplementary groups are dropped before the group and user ids change, because after
        // setuid the child could no longer change them. Exit code 125 marks a failed switch, and
        // 127 a failed exec.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(125);
        ::execl(exe.c_str(), exe.c_str(), "read-only", static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(out);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(outPath);
    std::string said((std::istreambuf_iterator<char>(in)), {});
    std::remove(outPath.c_str());
    ::chmod(dir_.c_str(), 0700);
    // A 125 exit means the child could not become nobody, so the test is skipped, not failed. Any
    // other result must be a clean exit 0, and the writer's output is shown if it is not.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 125) GTEST_SKIP() << "no switch to the user nobody here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
}
