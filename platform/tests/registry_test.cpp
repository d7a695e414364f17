// The registry stand-in: Windows semantics, paths that stay inside the store,
// transactions, several writer processes, a writer killed mid-write.
#include "platform/process.h"
#include "platform/registry.h"
#include "testsupport/PrivateRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <unistd.h>

using namespace platform;
using namespace std::chrono_literals;

namespace {

class Registry : public ::testing::Test {
protected:

    HKEY Create(HKEY root, const char* path, REGSAM sam = KEY_ALL_ACCESS) {
        HKEY h = nullptr;
        EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, sam, nullptr, &h, nullptr), ERROR_SUCCESS) << path;
        return h;
    }
    testsupport::PrivateRegistry registry_;
    std::string dir_ = registry_.Folder(), store_ = registry_.Store();
};

std::string Str(HKEY key, const char* name) {
    std::string v;
    LONG rc = RegQueryStringValue(key, name, &v);
    return rc == ERROR_SUCCESS ? v : "<" + std::to_string(rc) + ">";
}

// Counts rows with a query on the store file itself.
long Count(const std::string& store, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    long n = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

std::string IntegrityCheck(const std::string& store) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    std::string result = "no answer";
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return result;
}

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
    ASSERT_EQ(RegSetStringValue(key, "COLOUR", "red"), ERROR_SUCCESS); // same value
    RegCloseKey(key);

    HKEY again = nullptr;
    DWORD disposition = 0;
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
    ASSERT_EQ(RegEnumKeyExA(HKEY_CURRENT_USER, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Software");
}

TEST_F(Registry, ValuesDefaultDwordAndBufferSizes) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test");
    ASSERT_EQ(RegSetStringValue(key, nullptr, "default"), ERROR_SUCCESS);
    EXPECT_EQ(Str(key, ""), "default");
    DWORD v = 0x12345678, type = 0, got = 0, size = 4;
    ASSERT_EQ(RegSetValueExA(key, "n", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryValueExA(key, "N", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(got, v);

    BYTE small[3];
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExA(key, "", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u); // "default" and its NUL
    EXPECT_EQ(RegQueryValueExA(key, "absent", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    // HKEY_CLASSES_ROOT shows HKEY_LOCAL_MACHINE\SOFTWARE\Classes.
    HKEY cr = Create(HKEY_CLASSES_ROOT, ".crv");
    RegSetStringValue(cr, "", "Corvane.Level");
    RegCloseKey(cr);
    HKEY lm = nullptr;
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
        {"..\\..\\etc", ERROR_SUCCESS},   // ".." is an ordinary name
        {"/etc/passwd", ERROR_SUCCESS},   // so is a slash
    };
    for (const auto& c : cases) {
        HKEY h = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, c.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
                  c.rc)
            << c.path;
        if (h) RegCloseKey(h);
    }
    HKEY dots = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "..\\..", 0, KEY_READ, &dots), ERROR_SUCCESS);
    RegCloseKey(dots);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/etc"));
    EXPECT_FALSE(std::filesystem::exists("/etc/passwd\\"));
}

TEST_F(Registry, AccessRightsAndDeletion) {
    HKEY key = Create(HKEY_CURRENT_USER, "A\\B\\C");
    RegCloseKey(key);
    HKEY ro = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &ro), ERROR_SUCCESS);
    EXPECT_EQ(RegSetStringValue(ro, "x", "y"), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExA(ro, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExA(ro, "B", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_SUCCESS); // exists
    RegCloseKey(sub);

    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "A\\B"), ERROR_ACCESS_DENIED); // has a sub-key
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "A\\B\\C"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "a"), ERROR_SUCCESS);
    EXPECT_EQ(RegSetStringValue(ro, "x", "y"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(ro), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "A"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE"), ERROR_ACCESS_DENIED); // HKCR lives there
}

TEST_F(Registry, TransactionKeepsAllOrNothing) {
    {
        RegTransaction tx;
        HKEY k = Create(HKEY_CURRENT_USER, "Tx\\Dropped");
        RegCloseKey(k);
    } // no Commit
    HKEY h = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Tx", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    {
        RegTransaction tx;
        HKEY k = Create(HKEY_CURRENT_USER, "Tx\\Kept");
        RegCloseKey(k);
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
    ASSERT_EQ(RegExportRegedit4("HKCR\\kx", &text), ERROR_SUCCESS);
    EXPECT_EQ(text,
              "REGEDIT4\r\n\r\n"
              "[HKEY_CLASSES_ROOT\\Kx]\r\n\r\n"
              "[HKEY_CLASSES_ROOT\\Kx\\Sub]\r\n"
              "@=\"dflt\"\r\n"
              "\"Path\"=\"C:\\\\x \\\"y\\\"\"\r\n"
              "\"n\"=dword:0000000a\r\n\r\n");
    EXPECT_EQ(RegExportRegedit4("HKCR\\nothing", &text), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegExportRegedit4("HKEY_NOWHERE\\x", &text), ERROR_BAD_PATHNAME);
}

TEST_F(Registry, UnusableStoreFailsEveryCall) {
    setenv("KESTRIX_REGISTRY", (dir_ + "/missing-folder/registry.db").c_str(), 1);
    HKEY h = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_REGISTRY_IO_FAILED);
    EXPECT_EQ(h, nullptr);
}

TEST_F(Registry, ConcurrentWriterProcessesLoseNothing) {
    constexpr int kWriters = 4, kEach = 150;
    std::vector<int64_t> pids;
    for (int w = 0; w < kWriters; ++w)
        pids.push_back(Writer({"w" + std::to_string(w), std::to_string(kEach)}));
    for (int64_t pid : pids) EXPECT_EQ(WaitForProcess(pid, 120s), 0);
    EXPECT_EQ(IntegrityCheck(store_), "ok");
    EXPECT_EQ(Count(store_, "SELECT count(*) FROM keys WHERE parent=(SELECT id FROM keys WHERE name=CAST('Stress' AS "
                            "BLOB)) AND name<>CAST('Shared' AS BLOB)"),
              kWriters * kEach);
    EXPECT_EQ(Count(store_, "SELECT count(*) FROM vals WHERE name IN (CAST('a' AS BLOB), CAST('b' AS BLOB))"),
              2 * kWriters * kEach);
    EXPECT_EQ(Count(store_, "SELECT count(*) FROM vals WHERE key=(SELECT id FROM keys WHERE name=CAST('Shared' AS BLOB))"),
              kWriters * kEach);
}

TEST_F(Registry, WriterKilledMidWriteLeavesTheStoreConsistent) {
    // Create the store first so the writer only writes.
    HKEY h = Create(HKEY_CURRENT_USER, "Stress");
    RegCloseKey(h);
    int64_t pid = Writer({"k", "1000000"});
    const std::string keysSql = "SELECT count(*) FROM keys WHERE parent=(SELECT id FROM keys WHERE name=CAST('Stress' "
                                "AS BLOB)) AND name<>CAST('Shared' AS BLOB)";
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (Count(store_, keysSql) < 200 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    EXPECT_TRUE(WaitForProcess(pid, 60s).has_value());

    EXPECT_EQ(IntegrityCheck(store_), "ok");
    long keys = Count(store_, keysSql);
    EXPECT_GE(keys, 200);
    // Every key the writer made has both of its values: no half transaction survived.
    EXPECT_EQ(Count(store_, "SELECT count(*) FROM vals WHERE name IN (CAST('a' AS BLOB), CAST('b' AS BLOB))"), 2 * keys);
    // And the store still takes writes.
    HKEY after = Create(HKEY_CURRENT_USER, "After");
    EXPECT_EQ(RegSetStringValue(after, "", "ok"), ERROR_SUCCESS);
    RegCloseKey(after);
}
