// The registry's writes when the disk fails them: the fault-injection seam
// reaches the store's SQLite files (platform/src/faultvfs.cpp), and a loop
// makes every open, write, sync and close of a run of writes fail in turn,
// once or from then on (a disk that stays full). After each run the store
// must pass its integrity check and hold exactly the writes that reported
// success; a failed write must say it failed as a store failure, and a
// failure that passes must cost no more than the write it hit.
#include "platform/faults.h"
#include "platform/registry.h"
#include "testsupport/StoreCheck.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace platform;
using platform::faults::Op;

using testsupport::IntegrityCheck;

namespace {

// One write of the run: a single registry call, or a transaction of several.
// Either all of it is stored or (when it reports a failure) none of it.
struct Step {
    const char* what;
    std::function<LONG()> run;
};

LONG SetValue(HKEY root, const char* path, const char* name, DWORD type, const std::string& bytes) {
    HKEY key = nullptr;
    if (LONG rc = RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, &key)) return rc;
    const LONG rc = RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                   static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
    return rc;
}

LONG CreateKey(HKEY root, const char* path) {
    HKEY key = nullptr;
    const LONG rc = RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS) RegCloseKey(key);
    return rc;
}

std::string Text(const char* s) { return std::string(s) + '\0'; }

// What the editor and `kestrix register` write, and a little more: single
// writes, transactions, deletions, a value of many pages.
std::vector<Step> Steps() {
    std::vector<Step> steps;
    steps.push_back(
        {"create HKCU\\Software\\Vantrel", [] { return CreateKey(HKEY_CURRENT_USER, "Software\\Vantrel"); }});
    steps.push_back(
        {"set a text", [] { return SetValue(HKEY_CURRENT_USER, "Software\\Vantrel", "Author", REG_SZ, Text("Ada")); }});
    steps.push_back({"set a number", [] {
                         return SetValue(HKEY_CURRENT_USER, "Software\\Vantrel", "Runs", REG_DWORD,
                                         std::string("\x2a\0\0\0", 4));
                     }});
    steps.push_back({"register a file type in one transaction", [] {
                         RegTransaction tx;
                         if (tx.Status() != ERROR_SUCCESS) return tx.Status();
                         for (const char* path :
                              {".crv", "Corvane.LevelSet\\DefaultIcon", "Corvane.LevelSet\\Shell\\open\\command"}) {
                             if (LONG rc = CreateKey(HKEY_CLASSES_ROOT, path)) return rc;
                         }
                         if (LONG rc = SetValue(HKEY_CLASSES_ROOT, ".crv", "", REG_SZ, Text("Corvane.LevelSet")))
                             return rc;
                         if (LONG rc = SetValue(HKEY_CLASSES_ROOT, "Corvane.LevelSet\\Shell\\open\\command", "", REG_SZ,
                                                Text("vantrel \"%1\"")))
                             return rc;
                         return tx.Commit();
                     }});
    steps.push_back({"a value of many pages", [] {
                         std::string big(12 * 1024, '\0');
                         for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
                         return SetValue(HKEY_CURRENT_USER, "Software\\Vantrel", "Big", REG_BINARY, big);
                     }});
    steps.push_back({"twelve keys in one transaction", [] {
                         RegTransaction tx;
                         if (tx.Status() != ERROR_SUCCESS) return tx.Status();
                         for (int i = 0; i < 12; ++i) {
                             const std::string path = "Software\\Many\\Key" + std::to_string(i);
                             if (LONG rc = CreateKey(HKEY_CURRENT_USER, path.c_str())) return rc;
                             if (LONG rc = SetValue(HKEY_CURRENT_USER, path.c_str(), "", REG_SZ, Text(path.c_str())))
                                 return rc;
                         }
                         return tx.Commit();
                     }});
    steps.push_back({"delete a value", [] {
                         HKEY key = nullptr;
                         if (LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vantrel", 0, KEY_ALL_ACCESS, &key))
                             return rc;
                         const LONG rc = RegDeleteValueA(key, "Runs");
                         RegCloseKey(key);
                         return rc;
                     }});
    steps.push_back({"delete a tree", [] { return RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Many"); }});
    steps.push_back({"set a text again",
                     [] { return SetValue(HKEY_CURRENT_USER, "Software\\Vantrel", "Author", REG_SZ, Text("Grace")); }});
    return steps;
}

// The store's keys and values by path, read from the file itself, less the
// roots every store has: a store that was never made, or whose making failed
// before its tables were there, holds nothing.
std::vector<std::string> Dump(const std::string& store) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    if (!std::filesystem::exists(store)) return rows;
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {"<cannot open>"};
    }
    const char* sql =
        "WITH RECURSIVE path(id, p) AS (SELECT id, name FROM keys WHERE parent = 0"
        " UNION ALL SELECT k.id, path.p || '\\' || k.name FROM keys k JOIN path ON k.parent = path.id)"
        " SELECT 'key ' || p FROM path"
        " UNION ALL SELECT 'value ' || path.p || ' : ' || v.name || ' = ' || v.type || ' ' || hex(v.data)"
        " FROM vals v JOIN path ON v.key = path.id ORDER BY 1";
    sqlite3_stmt* st = nullptr;
    const std::set<std::string> roots = {"key HKEY_CURRENT_USER", "key HKEY_LOCAL_MACHINE",
                                         "key HKEY_LOCAL_MACHINE\\SOFTWARE",
                                         "key HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes"};
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            if (!roots.count(row)) rows.push_back(std::move(row));
        }
    } else if (std::string(sqlite3_errmsg(db)).starts_with("no such table")) {
    } else {
        rows.push_back(std::string("<cannot read: ") + sqlite3_errmsg(db) + ">");
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

class RegistryFaults : public ::testing::Test {
protected:
    void SetUp() override {
        // In memory where there is a tmpfs: the loop makes some thousand
        // stores, and the disk's syncs are not what it tests.
        std::string tmpl =
            ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/registry_faultsXXXXXX" : "/tmp/registry_faultsXXXXXX";
        dir_ = ::mkdtemp(tmpl.data());
    }
    void TearDown() override {
        Use(dir_ + "/away.db"); // the registry lets go of the last store
        faults::Reset();
        std::filesystem::remove_all(dir_);
    }
    // Makes the registry use a new store (the connection to the old one is
    // closed by the first call, with whatever the plan makes of that).
    std::string Use(const std::string& path) {
        ::setenv("KESTRIX_REGISTRY", path.c_str(), 1);
        HKEY h = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "", 0, KEY_READ, &h) == ERROR_SUCCESS) RegCloseKey(h);
        return path;
    }
    // A store that holds an earlier write, made without faults and let go
    // of, so that the next call opens it afresh; or (existing false) none.
    void Prepare(const std::string& store, bool existing) {
        if (!existing) return;
        Use(store);
        ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, "Earlier"), ERROR_SUCCESS);
        ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "Earlier", "", REG_SZ, Text("kept")), ERROR_SUCCESS);
        Use(dir_ + "/away-" + std::to_string(++runs_) + ".db");
    }
    // Runs the steps on the store under the plan `arm` makes; the results,
    // one per step. The store is let go of at the end, so that its closing
    // passes the plan too.
    std::vector<LONG> RunSteps(const std::string& store, bool existing, const std::function<void()>& arm = {}) {
        Prepare(store, existing);
        faults::Reset();
        if (arm) arm();
        ::setenv("KESTRIX_REGISTRY", store.c_str(), 1);
        std::vector<LONG> results;
        for (const Step& step : Steps()) results.push_back(step.run());
        Use(dir_ + "/away-" + std::to_string(++runs_) + ".db");
        return results;
    }
    std::string dir_;
    int runs_ = 0;
};

// A store made by the first write, or one that is there already; each
// operation failing once, or with every later one of its kind (a disk that
// stays full). Four tests, so that CTest runs them side by side.
class RegistryFaultLoop : public RegistryFaults, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(RegistryFaultLoop, EveryFailedFileOperationLeavesASoundStoreWithExactlyTheWritesThatSucceeded) {
    const auto [existing, stays] = GetParam();
    faults::Scope scope;
    const std::pair<Op, const char*> kinds[] = {
        {Op::Open, "open"}, {Op::Write, "write"}, {Op::Flush, "flush"}, {Op::Close, "close"}};
    long injected = 0, operations = 0, runs = 0;
    std::string tried;
    {
        const std::string clean = dir_ + "/clean-" + std::to_string(existing) + ".db";
        for (LONG rc : RunSteps(clean, existing)) ASSERT_EQ(rc, ERROR_SUCCESS);
        std::map<Op, long> counts;
        for (const auto& [op, name] : kinds) counts[op] = faults::Count(op);
        // The clean run passes every kind of checkpoint (the WAL is synced
        // when the last connection checkpoints it on closing).
        for (const auto& [op, name] : kinds) EXPECT_GT(counts[op], 0) << name;
        for (const auto& [op, name] : kinds) operations += counts[op];
        for (const auto& [op, name] : kinds)
            tried += (tried.empty() ? "" : ", ") + std::string(name) + " 1-" + std::to_string(counts[op]);
        const std::vector<std::string> full = Dump(clean);

        {
            for (const auto& [op, name] : kinds) {
                for (long n = 1; n <= counts[op]; ++n) {
                    SCOPED_TRACE(std::string(existing ? "an existing store, " : "a new store, ") + name + " #" +
                                 std::to_string(n) + (stays ? " and every later one" : ""));
                    const std::string store = dir_ + "/" + name + "-" + std::to_string(n) + ".db";
                    const Op failing = op;
                    const long nth = n;
                    const bool always = stays;
                    ++runs;
                    const std::vector<LONG> results =
                        RunSteps(store, existing, [&] { faults::FailAt(failing, nth, ENOSPC, always); });
                    ASSERT_GE(faults::Fired(), 1);
                    injected += faults::Fired();
                    faults::Reset();

                    std::string told;
                    for (size_t i = 0; i < results.size(); ++i) told += " " + std::to_string(results[i]);
                    SCOPED_TRACE("the steps gave" + told);
                    // No store at all when none could be made (nor a step that worked).
                    std::error_code ec;
                    const bool made = std::filesystem::file_size(store, ec) > 0 && !ec;
                    if (made) {
                        ASSERT_EQ(IntegrityCheck(store), "ok");
                    } else {
                        for (LONG rc : results) EXPECT_NE(rc, ERROR_SUCCESS);
                    }
                    // The run must go as one where the steps the disk failed
                    // (and only they: a store failure, never a refusal of
                    // access) did nothing: the same steps again on a store
                    // of their own without faults, those left out, give the
                    // same results and the same store. A failure that passes
                    // costs the one write it hit, not the later ones.
                    const std::string expected = dir_ + "/expected-" + std::to_string(++runs_) + ".db";
                    Prepare(expected, existing);
                    ::setenv("KESTRIX_REGISTRY", expected.c_str(), 1);
                    const std::vector<Step> steps = Steps();
                    size_t failed = 0;
                    for (size_t i = 0; i < steps.size(); ++i) {
                        if (results[i] == ERROR_REGISTRY_IO_FAILED) {
                            ++failed;
                            continue;
                        }
                        EXPECT_EQ(steps[i].run(), results[i]) << steps[i].what;
                    }
                    if (!stays) {
                        EXPECT_LE(failed, 1u);
                    }
                    Use(dir_ + "/away-" + std::to_string(++runs_) + ".db");
                    EXPECT_EQ(Dump(store), Dump(expected));
                    if (failed == 0) {
                        EXPECT_EQ(Dump(store), full);
                    }
                    for (const std::string& f : {store, expected}) {
                        for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((f + suffix).c_str());
                    }
                }
            }
        }
    }
    std::printf(
        "[ registry ] %s, %s: N tried: %s; %ld runs, %ld faults injected over the %ld operations of a "
        "clean run\n",
        existing ? "an existing store" : "a new store", stays ? "the disk stays full" : "one failure", tried.c_str(),
        runs, injected, operations);
}

INSTANTIATE_TEST_SUITE_P(, RegistryFaultLoop, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& info) {
                             return std::string(std::get<0>(info.param) ? "ExistingStore" : "NewStore") +
                                    (std::get<1>(info.param) ? "DiskStaysFull" : "OneFailure");
                         });

// The seam costs a program that plans nothing one flag: no count is kept and
// the store is opened without the fault-passing layer.
TEST(RegistryFaultsUnarmed, ASeamWithoutPlansIsNotInTheWay) {
    // Armed() stays true once set: this runs in a process of its own, made
    // before anything here planned a fault (as CTest runs each test).
    if (faults::Armed()) GTEST_SKIP() << "an earlier test in this process armed the seam";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        char tmpl[] = "/tmp/registry_unarmedXXXXXX";
        const std::string dir = ::mkdtemp(tmpl);
        ::unsetenv("KPLATFORM_FAULTS");
        ::setenv("KESTRIX_REGISTRY", (dir + "/r.db").c_str(), 1);
        int wrong = 0;
        if (faults::Armed()) wrong |= 1;
        if (CreateKey(HKEY_CURRENT_USER, "Unarmed") != ERROR_SUCCESS) wrong |= 2;
        if (faults::Armed()) wrong |= 4;
        if (sqlite3_vfs_find("kplatform-faults") != nullptr) wrong |= 8; // never registered
        faults::Reset();
        if (!faults::Armed() || faults::Count(Op::Write) != 0) wrong |= 16;
        std::filesystem::remove_all(dir);
        ::_exit(wrong);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
