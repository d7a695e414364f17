// `vantrel --compile` of many level sets in one run, through the real
// program and kit: a folder of fifty wizard level sets gives exactly the
// programs fifty single compiles give; failing level sets do not stop the
// others unless --stop-on-error; the exit statuses; a signal stops the run
// as it stops a single compile, and the run holds the build lock.
#include "core/modWizard.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using namespace vantrel;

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

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One run of vantrel, in a session of its own.
struct VantrelRun {
    pid_t pid = -1;
    int status = 0;
    std::string outPath, errPath;
    std::string out, err;
    int Code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
    std::string Said() const {
        const std::string how = WIFEXITED(status)     ? "exit status " + std::to_string(WEXITSTATUS(status))
                                : WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                                      : "?";
        return how + "\nstandard output:\n" + out + "standard error:\n" + err;
    }
};

class CompileBatch : public ::testing::Test {
protected:
    void SetUp() override {
        // Whatever a run starts and leaves is ours to see (and reap).
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        fs::create_directories(sets_);
        fs::create_directories(bin_);
    }
    void TearDown() override {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {}
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    // A wizard level set in `folder`: custom when `levels` is above 3 (it
    // includes the patterns file), quick otherwise. Its path.
    static fs::path WizardSet(const fs::path& folder, const QString& name, int levels) {
        modWizard::TempPath =
            QString::fromStdString((folder / (name.leftJustified(8).toStdString() + ".crv")).string());
        modWizard::OpenTempFile();
        modWizard::WriteAuthorHeader(QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
        modWizard::WriteLevelName(name);
        modWizard::WriteLevelTable(int16_t(levels));
        if (levels > 3)
            modWizard::WriteCustomLevels(int16_t(levels), 5, 2, QStringLiteral("Oval"));
        else
            modWizard::WriteQuickLevels(int16_t(levels));
        modWizard::WriteBossData(0, 0, 100);
        modWizard::Image enemy{}, boss{};
        for (int i = 0; i < 64; ++i) {
            enemy[i] = (i + levels) % 3 == 0;
            boss[i] = (i / 8 + i % 8 + levels) % 2 == 0;
        }
        modWizard::WriteEnemyImage(enemy, 3);
        modWizard::WriteBossImages(boss, enemy);
        modWizard::FlushTempFile();
        modWizard::CloseTempFile();
        return modWizard::TempPath.toStdString();
    }

    // Starts vantrel with `args`, no display; `firstInPath` goes first in
    // its PATH (stand-in tools).
    VantrelRun Start(const std::vector<std::string>& args, const fs::path& firstInPath = {}) {
        VantrelRun r;
        r.outPath = temp_.Path("out" + std::to_string(runs_));
        r.errPath = temp_.Path("err" + std::to_string(runs_));
        ++runs_;
        const std::string vantrel = AppDir() + "/vantrel";
        std::vector<std::string> all = {vantrel};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "PATH=", 5) != 0 && std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
        const char* path = std::getenv("PATH");
        env.push_back("PATH=" + (firstInPath.empty() ? "" : firstInPath.string() + ":") +
                      (path ? path : "/usr/bin:/bin"));
        std::vector<char*> argv, envp;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        r.pid = ::fork();
        if (r.pid == 0) {
            ::setsid();
            const int o = ::open(r.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = ::open(r.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(o, 1);
            ::dup2(e, 2);
            ::execve(vantrel.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        return r;
    }
    // Waits for it to end, at most five minutes (then kills it).
    static void Finish(VantrelRun& r) {
        const auto deadline = Clock::now() + std::chrono::minutes(5);
        while (::waitpid(r.pid, &r.status, WNOHANG) != r.pid) {
            if (Clock::now() > deadline) {
                ::kill(r.pid, SIGKILL);
                ::waitpid(r.pid, &r.status, 0);
                r.err = "(did not end within five minutes)\n";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // polling for its end
        }
        r.out = ReadAll(r.outPath);
        r.err += ReadAll(r.errPath);
    }
    VantrelRun Vantrel(const std::vector<std::string>& args, const fs::path& firstInPath = {}) {
        VantrelRun r = Start(args, firstInPath);
        Finish(r);
        return r;
    }
    VantrelRun Compile(std::vector<std::string> args, const fs::path& root) {
        args.insert(args.begin(), "--compile");
        args.push_back("--root");
        args.push_back(root.string());
        return Vantrel(args);
    }

    static fs::path Program(const fs::path& root, const std::string& fname, int model) {
        return root / "Build" / kFolders[model] / (fname + kExtensions[model]);
    }
    static std::vector<std::string> ToolsFiles(const fs::path& root) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root / "Build" / "Tools")) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A level set that does not compile: a pattern no one defines.
    fs::path Typo(const std::string& name) const {
        std::string text = ReadAll(std::string(KIT_FIXTURES) + "/TYPO    .crv");
        const std::string from = "\"TYPO    \"";
        text.replace(text.find(from), from.size(), "\"" + name + std::string(8 - name.size(), ' ') + "\"");
        const fs::path path = sets_ / (name + ".crv");
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    testsupport::TempDir temp_{"compile_batch_test"};
    fs::path root_ = temp_.path / "Corvane Editor";
    fs::path sets_ = temp_.path / "my sets";
    fs::path bin_ = temp_.path / "bin";
    int runs_ = 0;
};

const std::vector<std::string> kKitOnly = {".kit-stamp", "Build", "Corvane.inc"};

} // namespace

// Fifty wizard level sets in a folder: one run compiles them all in name
// order, and each one's five programs are byte for byte what a compile of
// it alone makes.
TEST_F(CompileBatch, AFolderOfFiftyGivesWhatFiftySingleCompilesGive) {
    std::vector<std::string> names;
    for (int i = 0; i < 50; ++i) {
        // Quick and custom sets, names with blanks, letters of both cases.
        const QString name = QStringLiteral("%1%2").arg(i % 3 ? "SET" : "s t").arg(i, 2, 10, QLatin1Char('0'));
        names.push_back(WizardSet(sets_, name, 1 + i % 6).filename().string());
    }
    std::sort(names.begin(), names.end());
    const VantrelRun batch = Compile({sets_.string()}, root_);
    ASSERT_EQ(batch.Code(), 0) << batch.Said();
    std::vector<std::string> expected;
    for (const std::string& n : names) expected.push_back("compiled: " + (sets_ / n).string());
    expected.push_back("50 compiled, 0 failed");
    EXPECT_EQ(Lines(batch.out), expected) << batch.Said();
    EXPECT_EQ(ToolsFiles(root_), kKitOnly);
    EXPECT_FALSE(fs::exists(root_ / "Build" / "Compile.lock"));

    const fs::path alone = temp_.path / "one at a time";
    for (const std::string& n : names) {
        const VantrelRun single = Compile({(sets_ / n).string()}, alone);
        ASSERT_EQ(single.Code(), 0) << single.Said();
        // The single compile's report is as it always was: a line per model.
        ASSERT_EQ(Lines(single.out).size(), 5u) << single.Said();
        const std::string fname = n.substr(0, n.size() - 4);
        for (int m = 0; m < 5; ++m) {
            const std::string bytes = ReadAll(Program(alone, fname, m));
            ASSERT_FALSE(bytes.empty()) << Program(alone, fname, m);
            EXPECT_EQ(ReadAll(Program(root_, fname, m)), bytes) << Program(root_, fname, m);
        }
    }
}

// Level sets of the same name from two folders, one after the other: each
// is compiled and collected in its turn, and the model folders keep the
// second one's programs.
TEST_F(CompileBatch, TheSameNameTwiceInARun) {
    const fs::path first = WizardSet(sets_, QStringLiteral("TWICE"), 3);
    const fs::path elsewhere = temp_.path / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path second = WizardSet(elsewhere, QStringLiteral("TWICE"), 6);
    const VantrelRun r = Compile({first.string(), second.string(), first.string(), second.string()}, root_);
    ASSERT_EQ(r.Code(), 0) << r.Said();
    EXPECT_EQ(Lines(r.out).back(), "4 compiled, 0 failed");
    const fs::path alone = temp_.path / "alone";
    ASSERT_EQ(Compile({second.string()}, alone).Code(), 0);
    for (int m = 0; m < 5; ++m)
        EXPECT_EQ(ReadAll(Program(root_, "TWICE   ", m)), ReadAll(Program(alone, "TWICE   ", m)));
    EXPECT_EQ(ToolsFiles(root_), kKitOnly);
}

// A level set that fails does not stop the others; with --stop-on-error
// the first failure ends the run, and the level sets after it are not
// compiled. Each failure's report goes to standard error.
TEST_F(CompileBatch, FailuresAndStopOnError) {
    WizardSet(sets_, QStringLiteral("AAA"), 3);
    const fs::path typo = Typo("BBB");
    WizardSet(sets_, QStringLiteral("CCC"), 5);
    std::ofstream(sets_ / "DDD.crv", std::ios::binary) << ";nothing but a comment\r\n";
    WizardSet(sets_, QStringLiteral("EEE"), 2);
    const fs::path missing = temp_.path / "missing.crv";
    auto set = [&](const std::string& file) { return (sets_ / file).string(); };

    VantrelRun r = Compile({sets_.string(), missing.string()}, root_);
    EXPECT_EQ(r.Code(), 1) << r.Said();
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"compiled: " + set("AAA     .crv"), "failed: " + typo.string(),
                                                      "compiled: " + set("CCC     .crv"), "failed: " + set("DDD.crv"),
                                                      "compiled: " + set("EEE     .crv"), "failed: " + missing.string(),
                                                      "3 compiled, 3 failed"}))
        << r.Said();
    EXPECT_NE(r.err.find("vantrel: " + typo.string() + " did not compile:\nMissing: TI-83 Plus"), std::string::npos)
        << r.Said();
    EXPECT_NE(r.err.find("BBB.crv:16: unknown pattern `ZigZg'"), std::string::npos) << r.Said();
    EXPECT_NE(r.err.find("DDD.crv:1: "), std::string::npos) << r.Said();
    EXPECT_NE(r.err.find("vantrel: " + missing.string() + ": no such level set"), std::string::npos) << r.Said();
    for (const char* fname : {"AAA     ", "CCC     ", "EEE     "})
        for (int m = 0; m < 5; ++m) {
            EXPECT_TRUE(fs::exists(Program(root_, fname, m))) << fname;
        }
    EXPECT_EQ(ToolsFiles(root_), kKitOnly);

    const fs::path other = temp_.path / "stopping";
    r = Compile({sets_.string(), "--stop-on-error"}, other);
    EXPECT_EQ(r.Code(), 1) << r.Said();
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"compiled: " + set("AAA     .crv"), "failed: " + typo.string(),
                                                      "1 compiled, 1 failed, 3 not compiled"}))
        << r.Said();
    EXPECT_FALSE(fs::exists(Program(other, "CCC     ", 0)));
    EXPECT_EQ(ToolsFiles(other), kKitOnly);
    // --keep-going is the default, said out loud.
    r = Compile({sets_.string(), "--keep-going"}, other);
    EXPECT_EQ(r.Code(), 1) << r.Said();
    EXPECT_EQ(Lines(r.out).back(), "3 compiled, 2 failed") << r.Said();
}

// What each command line gives: the exit status and the last line.
TEST_F(CompileBatch, ExitStatusesAndUsage) {
    const fs::path good = WizardSet(sets_, QStringLiteral("GOOD"), 3);
    const fs::path empty = temp_.path / "empty";
    fs::create_directories(empty);
    std::ofstream(empty / "notes.txt") << "not a level set\n";
    std::ofstream(empty / ".hidden.crv") << "hidden\n";
    const std::string root = root_.string();
    const std::tuple<std::vector<std::string>, int, std::string> cases[] = {
        {{"--compile", good.string(), good.string(), "--root", root}, 0, "2 compiled, 0 failed"},
        {{"--compile", sets_.string(), "--root", root}, 0, "1 compiled, 0 failed"},
        {{"--compile", good.string(), "--root", root}, 0, "TI-82: " + Program(root_, "GOOD    ", 4).string()},
        {{"--compile", empty.string(), "--root", root}, 1, "0 compiled, 1 failed"},
        {{"--compile", good.string(), "--keep-going", "--stop-on-error"}, 2, ""},
        {{"--stop-on-error", good.string()}, 2, ""},
        {{"--create", "a.json", "--keep-going"}, 2, ""},
        {{"--compile", good.string(), ""}, 2, ""},
    };
    for (const auto& [args, code, last] : cases) {
        std::string line;
        for (const std::string& a : args) line += " " + a;
        SCOPED_TRACE(line);
        const VantrelRun r = Vantrel(args);
        EXPECT_EQ(r.Code(), code) << r.Said();
        if (!last.empty()) {
            ASSERT_FALSE(Lines(r.out).empty()) << r.Said();
            EXPECT_EQ(Lines(r.out).back(), last) << r.Said();
        }
        if (code == 2) {
            EXPECT_NE(r.err.find("Usage:"), std::string::npos) << r.Said();
        }
    }
    EXPECT_NE(Vantrel({"--compile", empty.string(), "--root", root}).err.find(": no level sets (.crv) in this folder"),
              std::string::npos);
}

// SIGTERM or SIGINT while a level set's assembler runs: the run stops that
// compile as a single compile stops, compiles nothing more, sums up and
// ends by the signal; nothing runs on and nothing is left behind. Meanwhile
// the run holds the build lock: another compile waits for it.
TEST_F(CompileBatch, ASignalStopsTheRunAsItStopsOneCompile) {
    WizardSet(sets_, QStringLiteral("FIRST"), 3);
    WizardSet(sets_, QStringLiteral("SECOND"), 3);
    WizardSet(sets_, QStringLiteral("THIRD"), 3);
    ASSERT_EQ(Compile({sets_.string()}, root_).Code(), 0); // the kit laid, the programs there
    // A stand-in assembler that says it started, then takes its time.
    const fs::path started = temp_.path / "as.started";
    std::ofstream(bin_ / "z80-unknown-coff-as") << "#!/bin/sh\ntouch '" << started.string() << "'\nexec sleep 120\n";
    fs::permissions(bin_ / "z80-unknown-coff-as", fs::perms::owner_all);

    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        fs::remove(started);
        VantrelRun r = Start({"--compile", sets_.string(), "--root", root_.string()}, bin_);
        const auto deadline = Clock::now() + std::chrono::minutes(1);
        while (!fs::exists(started) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // polling for the assembler
        ASSERT_TRUE(fs::exists(started)) << ReadAll(r.errPath);

        // The build lock is the run's: another compile waits for it.
        VantrelRun other = Start({"--compile", (sets_ / "THIRD   .crv").string(), "--root", root_.string()});
        const auto waitDeadline = Clock::now() + std::chrono::minutes(1);
        while (ReadAll(other.errPath).find("waiting for it to end") == std::string::npos && Clock::now() < waitDeadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // polling for its note
        EXPECT_NE(ReadAll(other.errPath).find("another compile is running in"), std::string::npos);

        ASSERT_EQ(::kill(r.pid, signal), 0);
        Finish(r);
        EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == signal) << r.Said();
        EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"failed: " + (sets_ / "FIRST   .crv").string(),
                                                          "0 compiled, 1 failed, 2 not compiled"}))
            << r.Said();
        EXPECT_NE(
            r.err.find(std::string("The compile was stopped by SIG") + sigabbrev_np(signal) + " before it ended."),
            std::string::npos)
            << r.Said();
        // The earlier programs stay; the other compile goes on once the run
        // has ended, and nothing of the run is left.
        EXPECT_TRUE(fs::exists(Program(root_, "SECOND  ", 0)));
        Finish(other);
        EXPECT_EQ(other.Code(), 0) << other.Said();
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {}
        EXPECT_EQ(::kill(-r.pid, 0), -1) << "a process of the run is still there";
        EXPECT_EQ(ToolsFiles(root_), kKitOnly);
        EXPECT_FALSE(fs::exists(root_ / "Build" / "Compile.lock"));
    }
}
