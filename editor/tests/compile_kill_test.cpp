// Compiles that are killed: `vantrel --compile` (or its script runner, or
// the kit) ended by SIGTERM or SIGKILL at a chosen or a random moment. After
// each, nothing of it may run on, nothing of it may be left in the program
// folder or the temporary folder, and the next compile must succeed at once
// and collect exactly its own programs.
//
// Each compile runs in a session of its own (setsid), so every process it
// starts is found by its session; this test is the subreaper of them all,
// so none is left as a zombie either. CORVANE_KILL_LOOP_RUNS sets how many
// random kills the loop makes (100 by default), CORVANE_KILL_LOOP_SEED its
// seed.
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kExtensions[] = {".8xp", ".83p", ".86p", ".85s", ".82p"};
const char* const kFolders[] = {"83 plus", "83", "86", "85", "82"};

std::string AppDir() {
    const char* dir = std::getenv("CORVANE_APP_DIR");
    return dir && *dir ? dir : CORVANE_APP_DIR_DEFAULT;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A level set that compiles; `name` is in its level data, so a program
// tells which version of the level set it was made from.
std::string LevelSet(const std::string& name) {
    std::string text = ReadAll(std::string(KIT_FIXTURES) + "/QUICKSET.crv");
    const std::string from = "\"QUICKSET\"";
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), "\"" + name + std::string(8 - name.size(), ' ') + "\"");
    return text;
}

// A process seen in /proc: its id, parent, session and name.
struct Seen {
    pid_t pid, parent, session;
    std::string name;
};

std::vector<Seen> Processes() {
    std::vector<Seen> all;
    DIR* proc = ::opendir("/proc");
    if (!proc) return all;
    while (dirent* e = ::readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
        const std::string stat = ReadAll(std::string("/proc/") + e->d_name + "/stat");
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        Seen s{};
        s.pid = std::atoi(e->d_name);
        s.name = stat.substr(open + 1, close - open - 1);
        char state = 0;
        int parent = 0, group = 0, session = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d %d", &state, &parent, &group, &session) != 4) continue;
        s.parent = parent;
        s.session = session;
        all.push_back(s);
    }
    ::closedir(proc);
    return all;
}

// Reaps every child that has ended: ours and the orphans we are the
// subreaper of.
void ReapEnded() {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {}
}

// The processes of a session still there (zombies of ours reaped first).
std::vector<Seen> SessionProcesses(pid_t session) {
    ReapEnded();
    std::vector<Seen> left;
    for (const Seen& s : Processes())
        if (s.session == session) left.push_back(s);
    return left;
}

std::string Describe(const std::vector<Seen>& processes) {
    std::string text;
    for (const Seen& s : processes) text += " " + s.name + "[" + std::to_string(s.pid) + "]";
    return text;
}

// One `vantrel --compile` in a session of its own.
struct CompileRun {
    pid_t pid = -1;
    int status = 0;
    std::string out, err;
    Clock::duration took{};

    bool Succeeded() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
    std::string Said() const {
        std::string how = WIFEXITED(status)     ? "exit status " + std::to_string(WEXITSTATUS(status))
                          : WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                                : "?";
        return how + "\nstandard output:\n" + out + "standard error:\n" + err;
    }
};

class KilledCompiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        fs::create_directories(root_ / "Build");
        fs::create_directories(tmp_);
        fs::create_directories(bin_);
        level_ = root_ / "Build" / "LOOP.crv";
    }
    void TearDown() override {
        ReapEnded();
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    // Starts `vantrel --compile LOOP.crv` with a private TMPDIR and, first
    // on the PATH, the stand-in tools in bin_.
    CompileRun Start() {
        CompileRun r;
        const std::string vantrel = AppDir() + "/vantrel";
        const std::string out = temp_.Path("out"), err = temp_.Path("err");
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "TMPDIR=", 7) != 0 && std::strncmp(*e, "PATH=", 5) != 0) env.emplace_back(*e);
        const char* path = std::getenv("PATH");
        env.push_back("TMPDIR=" + tmp_.string());
        env.push_back("PATH=" + bin_.string() + ":" + (path ? path : "/usr/bin:/bin"));
        std::vector<std::string> args = {vantrel, "--compile", level_.string(), "--root", root_.string()};
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        r.pid = ::fork();
        if (r.pid == 0) {
            ::setsid();
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(o, 1);
            ::dup2(e, 2);
            ::execve(vantrel.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        started_ = Clock::now();
        return r;
    }

    // Waits for it to end, at most two minutes (then kills it).
    void Finish(CompileRun& r) {
        const auto deadline = Clock::now() + std::chrono::minutes(2);
        for (;;) {
            const pid_t done = ::waitpid(r.pid, &r.status, WNOHANG);
            if (done == r.pid) break;
            if (Clock::now() > deadline) {
                ::kill(r.pid, SIGKILL);
                ::waitpid(r.pid, &r.status, 0);
                r.err += "(did not end within two minutes)\n";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2)); // polling for its end
        }
        r.took = Clock::now() - started_;
        r.out = ReadAll(temp_.Path("out"));
        r.err += ReadAll(temp_.Path("err"));
    }

    CompileRun Compile() {
        CompileRun r = Start();
        Finish(r);
        return r;
    }

    // A process named `name` among the descendants of `top` (the command,
    // which leads its session), or -1. Quick: it follows the children lists
    // (where the system has them) rather than reading every process.
    static pid_t Find(pid_t top, const std::string& name) {
        std::vector<pid_t> look = {top};
        bool lists = true;
        while (!look.empty() && lists) {
            const pid_t p = look.back();
            look.pop_back();
            const std::string base = "/proc/" + std::to_string(p) + "/task/" + std::to_string(p);
            std::ifstream children(base + "/children");
            if (!children) {
                lists = fs::exists("/proc/" + std::to_string(p)) ? false : lists;
                continue;
            }
            for (pid_t child = 0; children >> child;) {
                std::string comm = ReadAll("/proc/" + std::to_string(child) + "/comm");
                if (!comm.empty() && comm.back() == '\n') comm.pop_back();
                if (comm == name) return child;
                look.push_back(child);
            }
        }
        if (lists) return -1;
        for (const Seen& s : Processes())
            if (s.session == top && s.name == name) return s.pid;
        return -1;
    }

    // The programs in the model folders hold `data` and nothing else does.
    void ExpectPrograms(const std::string& data, const std::string& other, const std::string& context) {
        for (int i = 0; i < 5; ++i) {
            const fs::path p = root_ / "Build" / kFolders[i] / (std::string("LOOP") + kExtensions[i]);
            const std::string bytes = ReadAll(p);
            EXPECT_NE(bytes.find(data), std::string::npos) << p << " is not this compile's\n" << context;
            EXPECT_EQ(bytes.find(other), std::string::npos) << p << " is the killed compile's\n" << context;
        }
    }

    // Every file below the program folder and the temporary folder.
    std::set<std::string> Files() const {
        std::set<std::string> files;
        for (const fs::path& top : {root_, tmp_}) {
            std::error_code ec;
            for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec))
                if (!it->is_directory()) files.insert(fs::relative(it->path(), temp_.path).string());
        }
        return files;
    }

    // A stand-in assembler that says it started, then takes its time.
    void SlowAssembler() {
        WriteAll(bin_ / "z80-unknown-coff-as", "#!/bin/sh\necho $$ > '" + (temp_.path / "as.pid.part").string() +
                                                   "'\nmv '" + (temp_.path / "as.pid.part").string() + "' '" +
                                                   (temp_.path / "as.pid").string() + "'\nexec sleep 120\n");
        fs::permissions(bin_ / "z80-unknown-coff-as", fs::perms::owner_all);
    }
    void WaitForAssembler() {
        const auto deadline = Clock::now() + std::chrono::minutes(1);
        while (!fs::exists(temp_.path / "as.pid") && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // polling for it to start
        ASSERT_TRUE(fs::exists(temp_.path / "as.pid")) << ReadAll(temp_.Path("err"));
        fs::remove(temp_.path / "as.pid");
    }

    testsupport::TempDir temp_{"compile_kill_test"};
    fs::path root_ = temp_.path / "Corvane Editor";
    fs::path tmp_ = temp_.path / "tmp";
    fs::path bin_ = temp_.path / "bin";
    fs::path level_;
    Clock::time_point started_;
};

// What a killed compile may leave: nothing but what a good compile leaves.
#define EXPECT_SAME_FILES(before, context)                                                                             \
    do {                                                                                                               \
        const std::set<std::string> now = Files();                                                                     \
        std::string diff;                                                                                              \
        for (const std::string& f : now)                                                                               \
            if (!(before).count(f)) diff += " +" + f;                                                                  \
        for (const std::string& f : (before))                                                                          \
            if (!now.count(f)) diff += " -" + f;                                                                       \
        EXPECT_TRUE(diff.empty()) << "files:" << diff << "\n" << (context);                                            \
    } while (0)

} // namespace

// The command told to stop while the kit's assembler runs: it stops the
// kit's whole process group, says so and ends by the same signal; the lock
// is given back and nothing stays behind. Killed outright instead, its
// processes follow it, and the next compile takes its lock at once.
TEST_F(KilledCompiles, StopOrKillWhileTheKitRunsLeavesNothing) {
    WriteAll(level_, LevelSet("FIRST"));
    CompileRun good = Compile();
    ASSERT_TRUE(good.Succeeded()) << good.Said();
    const std::set<std::string> clean = Files();
    SlowAssembler();

    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        WriteAll(level_, LevelSet("STALE"));
        CompileRun r = Start();
        WaitForAssembler();
        ASSERT_EQ(::kill(r.pid, signal), 0);
        Finish(r);
        ASSERT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == signal) << r.Said();
        if (signal != SIGKILL) {
            const std::string said = std::string("The compile was stopped by SIG") + sigabbrev_np(signal) +
                                     " before it ended.\nMissing: TI-83 Plus, TI-83, TI-86, TI-85, TI-82.\n";
            EXPECT_NE(r.err.find(said), std::string::npos) << r.Said();
            EXPECT_NE(r.out.find("TI-83: missing\n"), std::string::npos) << r.Said();
            // Everything has ended by the time the command has.
            EXPECT_EQ(Describe(SessionProcesses(r.pid)), "");
            EXPECT_SAME_FILES(clean, r.Said());
        }

        fs::remove(bin_ / "z80-unknown-coff-as");
        WriteAll(level_, LevelSet("FRESH"));
        CompileRun next = Compile();
        EXPECT_TRUE(next.Succeeded()) << next.Said();
        // At once: at most a moment for the killed compile's processes to
        // end, never the wait for a live compile's (up to a minute).
        EXPECT_LT(next.took, std::chrono::seconds(20)) << next.Said();
        ExpectPrograms("FRESH", "STALE", next.Said());
        EXPECT_EQ(Describe(SessionProcesses(r.pid)), "");
        EXPECT_SAME_FILES(clean, next.Said());
        SlowAssembler();
    }
}

// The script runner or the kit killed under a compile that goes on: what
// they started ends with them, the compile says how the kit ended, and the
// next compile is as good as ever.
TEST_F(KilledCompiles, AKilledRunnerOrKitTakesItsProcessesAlong) {
    WriteAll(level_, LevelSet("FIRST"));
    CompileRun good = Compile();
    ASSERT_TRUE(good.Succeeded()) << good.Said();
    const std::set<std::string> clean = Files();
    SlowAssembler();

    for (const char* target : {"batchrun", "Build"}) {
        for (int signal : {SIGKILL, SIGTERM}) {
            SCOPED_TRACE(std::string(target) + " " + strsignal(signal));
            WriteAll(level_, LevelSet("STALE"));
            CompileRun r = Start();
            WaitForAssembler();
            const pid_t victim = Find(r.pid, target);
            ASSERT_GT(victim, 0) << Describe(SessionProcesses(r.pid));
            ASSERT_EQ(::kill(victim, signal), 0);
            Finish(r);
            EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1) << r.Said();
            // Killed, the kit says nothing: the compile tells how it ended.
            // (Told to stop, it stops as it always has: status 1.)
            if (signal == SIGKILL || std::string(target) == "batchrun") {
                const std::string said = "The build kit was killed by signal " + std::to_string(signal) + " (SIG" +
                                         sigabbrev_np(signal) + ").";
                EXPECT_NE(r.err.find(said), std::string::npos) << r.Said();
            }

            fs::remove(bin_ / "z80-unknown-coff-as");
            WriteAll(level_, LevelSet("FRESH"));
            CompileRun next = Compile();
            EXPECT_TRUE(next.Succeeded()) << next.Said();
            ExpectPrograms("FRESH", "STALE", next.Said());
            EXPECT_EQ(Describe(SessionProcesses(r.pid)), "");
            EXPECT_SAME_FILES(clean, next.Said());
            SlowAssembler();
        }
    }
}

// Compiles killed at random moments, from the start of `vantrel` to the
// end of the collection: the command itself most of the time, else its
// script runner or the kit, by SIGKILL or SIGTERM.
TEST_F(KilledCompiles, KillsAtRandomMomentsLeaveNothingBehind) {
    const char* runsText = std::getenv("CORVANE_KILL_LOOP_RUNS");
    const int runs = runsText && *runsText ? std::atoi(runsText) : 100;
    const char* seedText = std::getenv("CORVANE_KILL_LOOP_SEED");
    const unsigned seed =
        seedText && *seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : std::random_device{}();
    std::mt19937 random(seed);

    WriteAll(level_, LevelSet("FIRST"));
    CompileRun good = Compile();
    ASSERT_TRUE(good.Succeeded()) << good.Said();
    // How long a compile takes here, after a first one has laid the kit.
    good = Compile();
    ASSERT_TRUE(good.Succeeded()) << good.Said();
    const std::set<std::string> clean = Files();
    const auto span = std::max<Clock::duration>(good.took, std::chrono::milliseconds(20));

    std::map<std::string, int> kills;
    int stopped = 0, endedFirst = 0;
    Clock::duration slowestNext{};
    const auto began = Clock::now();
    for (int run = 0; run < runs; ++run) {
        const int signal = random() % 2 ? SIGKILL : SIGTERM;
        const int pick = int(random() % 10);
        const std::string target = pick < 6 ? "vantrel" : pick < 8 ? "batchrun" : "Build";
        // For the runner and the kit, counted from their start, within what
        // is left of a compile by then.
        const double share = (target == "vantrel" ? 1.0 : 0.1) * double(random() % 1000) / 1000.0;
        const auto delay = std::chrono::duration_cast<Clock::duration>(span * share);
        const std::string context = "run " + std::to_string(run) + " (seed " + std::to_string(seed) + "): " + target +
                                    " " + strsignal(signal) + " after " +
                                    std::to_string(std::chrono::duration<double, std::milli>(delay).count()) + " ms";

        WriteAll(level_, LevelSet("STALE"));
        CompileRun r = Start();
        pid_t victim = r.pid;
        if (target != "vantrel") {
            // The runner and the kit live for a part of the compile only:
            // the moment is counted from their start.
            auto ended = [&] {
                siginfo_t info{};
                return ::waitid(P_PID, id_t(r.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
            };
            while ((victim = Find(r.pid, target)) <= 0 && !ended() && Clock::now() - started_ < std::chrono::minutes(1))
                std::this_thread::yield(); // polling for it to start
            started_ = Clock::now();
        }
        while (Clock::now() - started_ < delay) std::this_thread::yield(); // the moment to strike
        std::string hit = target;
        if (target != "vantrel") {
            // Not running at that moment: the other helper, else the command.
            const std::string other = target == "Build" ? "batchrun" : "Build";
            if ((victim = Find(r.pid, target)) <= 0 && (victim = Find(r.pid, other)) > 0) hit = other;
            if (victim <= 0) {
                victim = r.pid;
                hit = "vantrel";
            }
        }
        if (::kill(victim, signal) == 0) ++kills[hit + " " + strsignal(signal)];
        Finish(r);
        if (WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) ++endedFirst;
        if (r.err.find("The compile was stopped by") != std::string::npos) ++stopped;
        // A command told to stop ends by that signal, whether it had begun
        // to compile or not; one that finished first exits as usual.
        if (hit == "vantrel") {
            EXPECT_TRUE((WIFSIGNALED(r.status) && WTERMSIG(r.status) == signal) || WIFEXITED(r.status))
                << context << "\n"
                << r.Said();
        }

        WriteAll(level_, LevelSet("FRESH"));
        CompileRun next = Compile();
        slowestNext = std::max(slowestNext, next.took);
        ASSERT_TRUE(next.Succeeded()) << context << "\n" << next.Said();
        ExpectPrograms("FRESH", "STALE", context + "\n" + next.Said());
        EXPECT_EQ(Describe(SessionProcesses(r.pid)), "") << context;
        EXPECT_SAME_FILES(clean, context + "\n" + r.Said() + "\n" + next.Said());
        if (HasFailure()) break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    std::string what;
    for (const auto& [k, n] : kills) what += " " + k + ": " + std::to_string(n) + ",";
    std::printf(
        "[ kill loop ] seed %u, %d runs in %.1f s (a compile takes %.0f ms here);%s %d stopped and said "
        "so, %d had ended first; the slowest next compile took %.0f ms\n",
        seed, runs, seconds, std::chrono::duration<double, std::milli>(span).count(), what.c_str(), stopped, endedFirst,
        std::chrono::duration<double, std::milli>(slowestNext).count());
}
