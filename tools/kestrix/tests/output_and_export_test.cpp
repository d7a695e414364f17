// The kestrix host with large results and registry exports: output that
// streams, REGEDIT4 text that reads back to what the store holds, stores the
// user may only read.
#include "KestrixRun.h"
#include "literals.h"
#include "testsupport/PrivateRegistry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <set>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace kestrix;
namespace fs = std::filesystem;

namespace {

using namespace kestrix_tests;

class HostOutput : public ::testing::Test {
protected:
    // Runs `kestrix ARGS` (or the program `exe` when one is given).
    Result Run(const std::vector<std::string>& args, const std::string& exe = "") {
        return RunProgram(exe.empty() ? AppDir() + "/kestrix" : exe, args, dir_ + "/stderr.txt");
    }
    // Runs `kestrix ARGS` with its output thrown away; gives its peak resident
    // memory in bytes, or -1 when it failed.
    long PeakMemory(const std::vector<std::string>& args) {
        std::string exe = AppDir() + "/kestrix";
        std::vector<char*> argv = {exe.data()};
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        // Freed memory that a sanitizer keeps back would count as in use.
        std::string asan = "ASAN_OPTIONS=quarantine_size_mb=0:detect_leaks=0";
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).substr(0, 13) != "ASAN_OPTIONS=") env.push_back(*e);
        env.push_back(asan.data());
        env.push_back(nullptr);
        pid_t pid;
        if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), env.data()) != 0) return -1;
        posix_spawn_file_actions_destroy(&fa);
        int status = 0;
        rusage use{};
        if (::wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
        return use.ru_maxrss * 1024L;
    }
    testsupport::PrivateRegistry registry_;
    std::string dir_ = registry_.Folder();
};

} // namespace

// A text far longer than one piece of output comes out exactly as the literal
// of the whole text, quotes doubled and Latin-1 letters in UTF-8, also where
// a quote or a two-byte letter sits on the edge of a piece.
TEST_F(HostOutput, LongTextsStreamAsTheirWholeLiteral) {
    std::string bytes;
    for (int i = 0; bytes.size() < 300000; ++i) bytes += i % 7 == 0 ? "\"q\"\xE9" : "abc\r\n";
    for (size_t edge : {65535u, 65536u, 131071u, 131072u}) bytes[edge] = (edge % 2) ? '"' : '\xE9';
    bytes += "end"; // no line end after the last line: the text is the bytes as they are
    std::ofstream(dir_ + "/long.txt", std::ios::binary) << bytes;
    std::u16string text;
    for (char c : bytes) text += static_cast<char16_t>(static_cast<unsigned char>(c));
    Result r = Run({"call", "FileTools.LoadData", "long.txt", dir_});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string expected = Literal(Variant(text)) + "\n";
    EXPECT_EQ(r.out.size(), expected.size()) << r.err;
    EXPECT_TRUE(r.out == expected) << "the streamed literal differs from the whole literal";
}

// LoadData of a large file through the host holds the text (two bytes a
// character) and little more: the printed literal is not built whole.
TEST_F(HostOutput, LoadDataOfALargeFileNeedsLittleMoreThanItsText) {
    const long size = 16L << 20;
    {
        std::ofstream out(dir_ + "/big.txt", std::ios::binary);
        std::string line(4000, 'x');
        line += "\r\n";
        for (long at = 0; at < size; at += static_cast<long>(line.size())) out << line;
    }
    std::ofstream(dir_ + "/small.txt", std::ios::binary) << "x";
    long base = PeakMemory({"call", "FileTools.LoadData", "small.txt", dir_});
    long peak = PeakMemory({"call", "FileTools.LoadData", "big.txt", dir_});
    ASSERT_GT(base, 0);
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak - base, size * 5 / 2) << "peak " << peak / 1048576 << " MiB, without the file " << base / 1048576
                                         << " MiB, for a file of " << size / 1048576 << " MiB";
}

namespace {

// Runs SQL on the store file itself, as another program (or an older
// version of ours) may have left it.
void Sql(const std::string& store, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// A chain of `depth` keys named `name` under HKEY_CURRENT_USER, written into
// the file directly: a store from before the depth was limited.
std::string ChainSql(int depth, const std::string& name) {
    return "WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM c WHERE n < " + std::to_string(depth - 1) +
           ") INSERT INTO keys(id, parent, name, fold) SELECT 1000000 + n, CASE n WHEN 0 THEN 1 ELSE 999999 + n END,"
           " CAST('" +
           name + "' AS BLOB), CAST('" + name + "' AS BLOB) FROM c";
}

std::string Levels(int n, const std::string& name) {
    std::string p;
    for (int i = 0; i < n; ++i) p += (i ? "\\" : "") + name;
    return p;
}

} // namespace

// Key paths deeper than the system allows are not stored; a store from before
// that limit, however deep, exports without running out of stack.
TEST_F(HostOutput, DeepKeyPaths) {
    Result r = Run({"call", "FileTypes.Register_Action", Levels(10000, "k"), "open", "app"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = Run({"reg", "export", "HKCR\\k"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.err, "kestrix: no registry key HKCR\\k\n");
    // 505 names below HKEY_CLASSES_ROOT: the command key is 510 deep, within 512.
    r = Run({"call", "FileTypes.Register_Action", Levels(505, "k"), "open", "app"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = Run({"reg", "export", "HKCR\\" + Levels(505, "k") + "\\Shell\\open\\command"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("@=\"app\""), std::string::npos) << r.out.substr(0, 200);

    // An old store with a chain 3000 deep, exported with a small stack.
    Sql(dir_ + "/registry.db", ChainSql(3000, "d"));
    std::vector<std::string> args = {"-c", "ulimit -s 256 && exec \"$0\" reg export HKCU\\\\d", AppDir() + "/kestrix"};
    r = Run(args, "/bin/sh");
    EXPECT_EQ(r.status, 0) << r.err;
    size_t sections = 0;
    for (size_t at = 0; (at = r.out.find("\r\n[", at)) != std::string::npos; ++at) ++sections;
    EXPECT_EQ(sections, 3000u) << r.err;
    EXPECT_NE(r.out.find("[HKEY_CURRENT_USER\\" + Levels(3000, "d") + "]\r\n"), std::string::npos);
}

// Texts with line breaks cannot make sections or values of their own: a key
// name with a control character is refused, a value holding one is
// exported as its bytes.
TEST_F(HostOutput, ExportCannotBeForged) {
    const std::string forgedValue = "x\r\n[HKEY_CLASSES_ROOT\\Forged]\r\n@=\"evil\"";
    Result r = Run({"call", "FileTypes.Register_Action", "Kx.Type", "open", "\"" + forgedValue + "\""});
    EXPECT_EQ(r.status, 0) << r.err;
    r = Run({"call", "FileTypes.Register_Action", "Kx.Other\r\n[HKEY_CLASSES_ROOT\\Forged2]", "open", "app",
             "description\nline"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = Run({"reg", "export", "HKEY_CLASSES_ROOT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("Forged"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Kx.Other"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[HKEY_CLASSES_ROOT\\Kx.Type\\Shell\\open\\command]\r\n@=hex(1):78,0d,0a,5b,48,4b,"),
              std::string::npos)
        << r.out;
    // Every line is a header, a section, a value or empty.
    for (size_t at = 0; at < r.out.size();) {
        size_t end = r.out.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        std::string line = r.out.substr(at, end - at);
        EXPECT_TRUE(line.empty() || line == "REGEDIT4" || line.starts_with("[HKEY_CLASSES_ROOT") ||
                    line.starts_with("@=") || line.starts_with("\""))
            << line;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        at = end + 2;
    }
}

TEST_F(HostOutput, ExportNamesWhatIsWrongWithTheKey) {
    Result r = Run({"reg", "export", "HKCR\\" + std::string(300, 'n') + "\\x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "kestrix: the key name " + std::string(40, 'n') + "... has 300 characters; a key name has at most 255\n");
    // A name REGEDIT4 cannot show, in a store from before names were checked.
    Run({"reg", "export", "HKCU"}); // makes the store
    Sql(dir_ + "/registry.db",
        "INSERT INTO keys(parent, name, fold) VALUES(1, CAST('a' || char(10) || 'b' AS BLOB),"
        " CAST('a' || char(10) || 'b' AS BLOB))");
    r = Run({"reg", "export", "HKCU"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "kestrix: HKCU holds a key or value name with a control character, which REGEDIT4 text cannot "
              "show; nothing was exported\n");
}

namespace {

constexpr uid_t kNobody = 65534;

// Runs `kestrix ARGS` as a user who may read the store but not write it.
// Run as root (as CI does), root's rights would write anyway: the program is
// copied where any user may run it, and run as the user "nobody". Run as
// anyone else, the store's permissions already stop this user. Gives false
// when the system does not allow the switch of user.
bool RunAsReader(const std::string& dir, const std::vector<std::string>& args, Result* r) {
    std::string exe = AppDir() + "/kestrix";
    const bool root = ::geteuid() == 0;
    if (root) {
        const std::string bin = dir + "/bin";
        fs::create_directories(bin);
        for (const char* f : {"kestrix", "libkestrix.so", "libkplatform.so"})
            fs::copy_file(AppDir() + "/" + f, bin + "/" + f, fs::copy_options::overwrite_existing);
        fs::permissions(bin, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        exe = bin + "/kestrix";
    }
    const std::string outPath = dir + "/reader.out", errPath = dir + "/reader.err";
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<std::string> all = {exe};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) _exit(125);
        ::execv(exe.c_str(), argv.data());
        _exit(127);
    }
    ::close(out);
    ::close(err);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r->out = ReadAll(outPath);
    r->err = ReadAll(errPath);
    return r->status != 125;
}

void Chmod(const std::string& path, fs::perms p) { fs::permissions(path, p); }

} // namespace

// A store the user may read but not write is read as usual; every write is
// refused (FileTypes skips the refused values as it does any refused write,
// registering fails). Two ways a store is read-only: the file, or the folder
// that holds it (where no log file can be made). Also read through the log a
// writer left behind, so what it committed is seen.
TEST_F(HostOutput, AStoreTheUserMayOnlyRead) {
    if (::geteuid() != 0 && ::access("/", W_OK) == 0)
        GTEST_SKIP() << "this user may write everywhere without being root: no read-only store to test";
    const std::string store = dir_ + "/registry.db";
    const std::string expected =
        "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\Kx.Type\\Shell\\open]\r\n\r\n"
        "[HKEY_CLASSES_ROOT\\Kx.Type\\Shell\\open\\command]\r\n@=\"app\"\r\n\r\n";
    const auto all = fs::perms::all, rx = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    const auto r = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const auto rw = r | fs::perms::owner_write;
    struct Case {
        const char* what;
        fs::perms folder, file;
        bool logLeft; // the writer's log is still there, holding its last value
    } cases[] = {
        {"read-only file in a folder anyone may write", all, r, false},
        {"read-only folder", rx, rw, false},
        {"read-only file and folder with a writer's log in them", rx, r, true},
    };
    for (const auto& c : cases) {
        const std::string folder = dir_ + "/store";
        fs::remove_all(folder);
        fs::create_directory(folder);
        setenv("KESTRIX_REGISTRY", (folder + "/registry.db").c_str(), 1);
        Result w = Run({"call", "FileTypes.Register_Action", "Kx.Type", "open", c.logLeft ? "old" : "app"});
        ASSERT_EQ(w.status, 0) << w.err;
        // The writer's log is folded into the file, as when the last writer closes it...
        Sql(folder + "/registry.db", "PRAGMA wal_checkpoint(TRUNCATE)");
        fs::remove(folder + "/registry.db-wal");
        fs::remove(folder + "/registry.db-shm");
        // ... or a writer's last value is still only in its log.
        if (c.logLeft) Run({"call", "FileTypes.Register_Action", "Kx.Type", "open", "app"});
        EXPECT_EQ(fs::exists(folder + "/registry.db-wal"), c.logLeft) << c.what;
        Chmod(dir_, rx);
        Chmod(folder + "/registry.db", c.file);
        Chmod(folder, c.folder);
        std::set<std::string> before;
        for (const auto& e : fs::directory_iterator(folder)) before.insert(e.path().filename().string());

        Result got;
        if (!RunAsReader(dir_, {"reg", "export", "HKCR\\Kx.Type\\Shell\\open"}, &got))
            GTEST_SKIP() << "the system does not let this test switch to the user nobody";
        EXPECT_EQ(got.status, 0) << c.what << ": " << got.err;
        EXPECT_EQ(got.out, expected) << c.what << ": " << got.err;
        RunAsReader(dir_, {"call", "FileTypes.Register_Action", "Kx.Type", "edit", "app2"}, &got);
        EXPECT_EQ(got.status, 0) << c.what << ": " << got.err;
        EXPECT_EQ(got.out, "Empty\n") << c.what;
        RunAsReader(dir_, {"register"}, &got);
        EXPECT_EQ(got.status, 1) << c.what << ": " << got.out;
        EXPECT_NE(got.err.find("registration failed"), std::string::npos) << c.what << ": " << got.err;
        // The reader made no file beside the store, and wrote nothing.
        std::set<std::string> after;
        for (const auto& e : fs::directory_iterator(folder)) after.insert(e.path().filename().string());
        EXPECT_EQ(after, before) << c.what;
        Chmod(folder, all);
        Chmod(folder + "/registry.db", rw);
        Result check = Run({"reg", "export", "HKCR\\Kx.Type\\Shell"});
        EXPECT_EQ(check.out.find("edit"), std::string::npos) << c.what << ": " << check.out;
        EXPECT_EQ(check.out.find("Kestrix"), std::string::npos) << c.what;
    }
    Chmod(dir_, all);
}
