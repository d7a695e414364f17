// A soak of the registry store through the kestrix command: for a while,
// many `kestrix call` processes write file types into one store and `kestrix
// reg export` processes read it, while some of them are killed with SIGKILL
// at random points. Afterwards the store must pass its integrity check and
// hold every value whose writer reported success; a killed writer's values
// are there whole or not at all; every export that ended reads back.
//
// It runs for KESTRIX_SOAK_SECONDS (4 by default; scripts/soak.sh runs it
// longer) and prints what it did: processes started, writes acknowledged,
// processes killed, exports read.
#include "platform/registry.h"
#include "testsupport/Regedit4Reader.h"
#include "testsupport/StoreCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace platform;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using testsupport::IntegrityCheck;

namespace {

std::string AppDir() {
    const char* app = std::getenv("CORVANE_APP_DIR");
    return app && *app ? app : KESTRIX_APP_DIR;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One kestrix process of the soak.
struct Child {
    enum Kind { Writer, Reader } kind;
    int id; // the writer's number, or the reader's
    pid_t pid = 0;
    Clock::time_point started;
    Clock::time_point killAt = Clock::time_point::max(); // max: left to end
    std::string out, err;                                // files of its output
    bool killed = false;                                 // it died by our SIGKILL
    int status = -1;                                     // its exit status, when it ended by itself
};

std::string Identity(int writer) { return "Soak.W" + std::to_string(writer); }
std::string Application(int writer) { return "app " + std::to_string(writer) + " \"%1\""; }
std::string Description(int writer) { return "writer " + std::to_string(writer); }

// A REG_SZ value of the store, or nullopt when it is not there.
std::optional<std::string> Value(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    std::string v;
    const LONG rc = RegQueryStringValue(key, "", &v);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    return v;
}

} // namespace

TEST(RegistrySoak, KilledProcessesLeaveASoundStoreWithEveryAcknowledgedWrite) {
    const char* secondsText = std::getenv("KESTRIX_SOAK_SECONDS");
    const double seconds = secondsText && *secondsText ? std::atof(secondsText) : 4.0;
    char tmpl[] = "/tmp/kestrix_soakXXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string store = dir + "/registry.db";
    ::setenv("KESTRIX_REGISTRY", store.c_str(), 1);
    const std::string kestrix = AppDir() + "/kestrix";

    std::mt19937 random(std::random_device{}());
    const unsigned seed = random();
    random.seed(seed);
    std::printf("[ soak ] %.1f s, seed %u (KESTRIX_SOAK_SECONDS sets the time)\n", seconds, seed);

    constexpr size_t kRunning = 8; // processes at once
    std::vector<Child> running, ended;
    int writers = 0, readers = 0;
    long usual = 20000; // microseconds a process runs when it is left to end
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));

    auto start = [&] {
        Child c;
        c.kind = random() % 10 < 7 ? Child::Writer : Child::Reader;
        c.id = c.kind == Child::Writer ? writers++ : readers++;
        const std::string name = (c.kind == Child::Writer ? "w" : "r") + std::to_string(c.id);
        c.out = dir + "/" + name + ".out";
        c.err = dir + "/" + name + ".err";
        std::vector<std::string> args;
        if (c.kind == Child::Writer) {
            // Literals in quotes: the texts as they stand.
            auto quoted = [](const std::string& s) {
                std::string q = "\"";
                for (char ch : s) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
                return q + "\"";
            };
            args = {kestrix,
                    "call",
                    "FileTypes.Register_Action",
                    Identity(c.id),
                    "open",
                    quoted(Application(c.id)),
                    quoted(Description(c.id))};
        } else {
            // Now one writer's keys, now all of them.
            args = {kestrix, "reg", "export",
                    random() % 2 ? "HKEY_CLASSES_ROOT"
                                 : "HKEY_CLASSES_ROOT\\" + Identity(static_cast<int>(random() % (writers + 1)))};
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int rc = ::posix_spawn(&c.pid, kestrix.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(rc, 0) << "cannot start " << kestrix;
        // Four in ten are killed, at any point of their run: while they
        // start, open the store, write, or print (a run takes about `usual`).
        c.started = Clock::now();
        if (random() % 10 < 4) c.killAt = c.started + std::chrono::microseconds(random() % (usual * 5 / 4 + 1));
        running.push_back(std::move(c));
    };

    while (Clock::now() < end || !running.empty()) {
        while (Clock::now() < end && running.size() < kRunning) {
            start();
            if (HasFatalFailure()) return;
        }
        for (size_t i = 0; i < running.size();) {
            Child& c = running[i];
            int status = 0;
            const pid_t done = ::waitpid(c.pid, &status, WNOHANG);
            if (done == c.pid) {
                if (c.killAt == Clock::time_point::max()) {
                    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - c.started);
                    usual = (usual * 7 + took.count()) / 8;
                }
                c.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && c.killAt != Clock::time_point::max();
                c.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
                ended.push_back(std::move(c));
                running.erase(running.begin() + static_cast<long>(i));
                continue;
            }
            if (Clock::now() >= c.killAt) ::kill(c.pid, SIGKILL);
            ++i;
        }
        ::usleep(500);
    }

    // The store as a reader finds it now.
    ASSERT_EQ(IntegrityCheck(store), "ok");
    int acknowledged = 0, killed = 0, exports = 0, killedWritersKept = 0;
    for (const Child& c : ended) {
        if (c.killed) {
            ++killed;
        } else {
            // Nothing ends otherwise but well: a reader may find no key yet.
            const bool noKeyYet =
                c.kind == Child::Reader && c.status == 1 && ReadAll(c.err).find("no registry key") != std::string::npos;
            ASSERT_TRUE(c.status == 0 || noKeyYet)
                << (c.kind == Child::Writer ? "writer " : "reader ") << c.id << " exited " << c.status << ":\n"
                << ReadAll(c.err);
        }
        if (c.kind == Child::Writer) {
            const std::optional<std::string> command = Value(Identity(c.id) + "\\Shell\\open\\command");
            const std::optional<std::string> description = Value(Identity(c.id));
            if (!c.killed) {
                // Acknowledged: every value it wrote is there.
                ++acknowledged;
                EXPECT_EQ(command, Application(c.id)) << "writer " << c.id << ":\n" << ReadAll(c.err);
                EXPECT_EQ(description, Description(c.id)) << "writer " << c.id << ":\n" << ReadAll(c.err);
            } else {
                // Killed: each value there whole, or not at all.
                if (command) {
                    EXPECT_EQ(*command, Application(c.id)) << "killed writer " << c.id;
                }
                if (description) {
                    EXPECT_EQ(*description, Description(c.id)) << "killed writer " << c.id;
                }
                if (command || description) ++killedWritersKept;
            }
        } else if (!c.killed && c.status == 0) {
            // An export that ended reads back, and holds only whole values.
            ++exports;
            const regedit4::Imported text = regedit4::Read(ReadAll(c.out));
            EXPECT_TRUE(text.bad.empty()) << "reader " << c.id << ": " << text.bad.front();
            for (const auto& [key, values] : text.keys) {
                for (const auto& [name, value] : values) {
                    const std::string& bytes = value.second;
                    EXPECT_TRUE(bytes.rfind("app ", 0) == 0 || bytes.rfind("writer ", 0) == 0)
                        << "reader " << c.id << " read " << key << " = " << bytes;
                }
            }
        }
    }
    // No key but the writers' own is there.
    HKEY root = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "", 0, KEY_READ, &root), ERROR_SUCCESS);
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD cch = sizeof name;
        if (RegEnumKeyExA(root, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        EXPECT_EQ(std::string(name).rfind("Soak.W", 0), 0u) << name;
    }
    RegCloseKey(root);
    std::printf("[ soak ] a process ran about %ld ms when left to end\n", usual / 1000);
    std::printf(
        "[ soak ] %zu processes: %d writers, %d acknowledged writes (every one kept); %d readers, "
        "%d exports read; %d killed with SIGKILL (%d killed writers' values kept whole)\n",
        ended.size(), writers, acknowledged, readers, exports, killed, killedWritersKept);
    EXPECT_GT(acknowledged, 0);
    EXPECT_GT(killed, 0);
    ::setenv("KESTRIX_REGISTRY", (dir + "/away.db").c_str(), 1);
    Value("x"); // the registry lets go of the soaked store
    fs::remove_all(dir);
}
