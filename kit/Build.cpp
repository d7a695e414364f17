// Build NAME [FOLDER] - the Corvane build kit: level set NAME.crv in, one
// calculator program per model out.
//
// Takes NAME.crv from the build folder (the folder above this one) or from
// FOLDER, assembles it with GNU as for the Z80, links it to raw level data
// and writes, into this folder:
//   NAME.8xp  TI-83 Plus    NAME.83p  TI-83    NAME.86p  TI-86
//   NAME.85s  TI-85         NAME.82p  TI-82
// plus the level data as temp.z80. NAME is one argument and may hold blanks,
// trailing ones included ("ABC     "). Include paths in the level set
// ("Build\Patterns.inc") are taken relative to the program folder, the folder
// above the build folder, and may not leave it.
//
// Messages go to standard error as "NAME.crv:LINE: message". Any failure
// exits with status 1 (2 on misuse) and leaves none of the five programs, nor
// temp.z80, behind. Everything else happens in a private work folder that is
// removed on exit (one left by a build killed outright, by the next build).
// The tools it runs are killed when it ends, however it ends.
//
// One process does the whole build: it starts the assembler, nm and the
// linker itself (no shell, each with a time limit) and writes all five
// files itself, so a small level set costs little more than assembling it.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "crvkit/LinkFiles.h"
#include "crvkit/SourceRules.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kAssembler = "z80-unknown-coff-as";
constexpr const char* kLinker = "z80-unknown-coff-ld";
constexpr const char* kSymbols = "z80-unknown-coff-nm";
// An include that never ends (a device or a pipe) must not hold the build.
constexpr int kTimeLimitSeconds = 60;

// The run's state, for the clean-up on every way out.
struct Run {
    fs::path kit, buildDir, programDir;
    std::string name;
    std::string file;  // the level set's file name as messages show it
    fs::path work;     // the private work folder, once made
    int workHold = -1; // the work folder, open and held (flock) while the build runs
    bool finished = false;
    sigset_t stops;         // the signals that end a build early
    sigset_t childMask;     // the signal mask the tools start with
    mode_t fileMode = 0644; // what a file created here gets, after the umask
} g;

void RemoveResults() {
    for (const crvkit::Model& m : crvkit::Models()) ::unlink((g.kit / (g.name + "." + m.extension)).c_str());
    // temp.lst: the listing earlier kits left; a stale one must not pass for this run's.
    for (const char* f : {"temp.lst", "temp.z80"}) ::unlink((g.kit / f).c_str());
}

[[noreturn]] void Finish(int status) {
    std::cout.flush();
    if (!g.work.empty()) {
        std::error_code ec;
        fs::remove_all(g.work, ec);
    }
    if (!g.finished) RemoveResults();
    std::exit(status);
}

[[noreturn]] void Fail(const std::string& message) {
    std::cerr << crvkit::FormatDiagnostic(g.file, {0, message}) << '\n';
    Finish(1);
}

void Print(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) std::cerr << l << '\n';
}

// A stop asked for (the editor closed its compile window, the runner was
// told to stop): end here and clean up.
void StopIfAsked() {
    timespec now{0, 0};
    if (::sigtimedwait(&g.stops, nullptr, &now) > 0) Finish(1);
}

std::optional<std::string> ReadFile(const fs::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string out;
    char buffer[64 * 1024];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) return std::nullopt;
    return out;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Puts `bytes` at `target` whole or not at all: a new file beside it, then
// renamed over it. A planted link at `target` is replaced, never followed.
bool Place(const fs::path& target, std::string_view bytes) {
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, g.fileMode) == 0 && WriteAll(fd, bytes);
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// The program a name runs, looked up in PATH as a shell would.
std::optional<std::string> FindTool(const std::string& tool) {
    const char* env = std::getenv("PATH");
    std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t colon = path.find(':', start);
        if (colon == std::string::npos) colon = path.size();
        std::string dir = path.substr(start, colon - start);
        start = colon + 1;
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + tool;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// The tools run in the C locale, so their messages read the same everywhere.
std::vector<char*> ToolEnvironment() {
    static std::vector<std::string> kept;
    kept.clear();
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "LC_ALL=", 7) != 0) kept.emplace_back(*e);
    }
    kept.emplace_back("LC_ALL=C");
    std::vector<char*> env;
    for (std::string& s : kept) env.push_back(s.data());
    env.push_back(nullptr);
    return env;
}

struct ToolRun {
    int status = -1; // exit status, 128 + signal when a signal ended it
    int signal = 0;  // the signal that ended it, if one did
    bool timedOut = false;
};

// How a tool that said nothing ended, for its failure message: a tool that
// could not be started (127) and one a signal ended are told apart.
std::string HowItEnded(const ToolRun& run) {
    if (run.signal) return " (ended by signal " + std::to_string(run.signal) + ")";
    if (run.status == 127) return " (it could not be started)";
    return " (exit status " + std::to_string(run.status) + ")";
}

// Runs a tool in the work folder, its standard output and error into the
// given files there (or nowhere), and waits for it at most the time limit.
// A stop asked for meanwhile ends the tool and the build.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const char* outFile,
                const char* errFile) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> env = ToolEnvironment();

    // Not posix_spawn: the tool must ask to be killed when the kit ends,
    // however it ends (PR_SET_PDEATHSIG), before it runs. Between fork and
    // exec the child makes only calls that are safe there.
    const pid_t kit = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        auto redirect = [](int fd, const char* path, int flags) {
            const int got = ::open(path, flags, 0600);
            if (got < 0 || (got != fd && (::dup2(got, fd) < 0 || ::close(got) != 0))) ::_exit(127);
        };
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != kit) ::_exit(127);
        if (::chdir(g.work.c_str()) != 0) ::_exit(127);
        redirect(0, "/dev/null", O_RDONLY);
        redirect(1, outFile ? outFile : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC);
        redirect(2, errFile ? errFile : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC);
        for (int s : {SIGHUP, SIGINT, SIGTERM, SIGCHLD}) ::signal(s, SIG_DFL);
        ::sigprocmask(SIG_SETMASK, &g.childMask, nullptr);
        ::execve(program.c_str(), argv.data(), env.data());
        ::_exit(127);
    }
    ToolRun run;
    if (pid < 0) {
        run.status = 127;
        return run;
    }

    sigset_t waitFor = g.stops;
    sigaddset(&waitFor, SIGCHLD);
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += kTimeLimitSeconds;
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        long long left = (deadline.tv_sec - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
        int sig = -1;
        if (left > 0) {
            timespec wait{static_cast<time_t>(left / 1000000000LL), static_cast<long>(left % 1000000000LL)};
            sig = ::sigtimedwait(&waitFor, nullptr, &wait);
            if (sig < 0 && errno == EINTR) continue;
        }
        if (sig == SIGCHLD) continue;
        // Out of time, or asked to stop: the tool goes first.
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (sig > 0) Finish(1);
        run.timedOut = true;
        break;
    }
    // A stop that reached the tool too (the whole process group is told)
    // ends the build here, without reporting the tool's end as its failure.
    StopIfAsked();
    if (!run.timedOut) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return run;
}

std::string WorkFile(const char* name) { return (g.work / name).string(); }

// Work folders are "corvane-build.XXXXXX" in the temporary folder, each
// held with flock by its build while it runs. A build killed outright
// (SIGKILL) cannot remove its own; the next build removes every one of them
// that no build holds. Only the user's own folders are looked at.
constexpr const char* kWorkPrefix = "corvane-build.";

void RemoveDeadWorkFolders(const std::string& temp) {
    std::error_code ec;
    for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, std::strlen(kWorkPrefix), kWorkPrefix) != 0) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
        ::close(fd);
    }
}

// Makes this build's work folder and holds it. Another build's sweep may
// take a folder in the moment between its making and its holding; then it
// is gone (no links left) and a new one is made.
bool MakeWorkFolder(const std::string& temp) {
    for (int round = 0; round < 8; ++round) {
        std::string pattern = temp + "/" + kWorkPrefix + "XXXXXX";
        if (!::mkdtemp(pattern.data())) return false;
        const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        struct stat there {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && held.st_nlink > 0 &&
            ::lstat(pattern.c_str(), &there) == 0 && there.st_ino == held.st_ino && there.st_dev == held.st_dev) {
            g.work = pattern;
            g.workHold = fd; // closed by the end of the process, after the folder is gone
            return true;
        }
        ::close(fd);
    }
    return false;
}

int Build(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: Build NAME [FOLDER]\n";
        return 2;
    }
    // Where the kit lies: the folder of this program as it was started.
    std::string self = argv[0];
    std::error_code ec;
    fs::path kitDir = self.find('/') != std::string::npos ? fs::path(self).parent_path() : fs::path();
    if (kitDir.empty()) kitDir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    if (kitDir.empty()) kitDir = ".";
    g.kit = fs::canonical(kitDir, ec);
    if (ec) return 2;
    g.buildDir = g.kit.parent_path();
    g.programDir = g.buildDir.parent_path();
    g.name = argv[1];
    fs::path folder = (argc == 3 && argv[2][0] != '\0') ? fs::path(argv[2]) : g.buildDir;
    g.file = g.name + ".crv";

    if (g.name.empty() || g.name.find('/') != std::string::npos) {
        Fail("not a level-set name: it is empty or holds a /");
    }
    // Results of an earlier run must not pass for this one's.
    RemoveResults();

    // The source, its extension in any letter case.
    fs::path source = folder / (g.name + ".crv");
    if (!fs::is_regular_file(source, ec)) {
        std::vector<std::string> candidates;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string entry = it->path().filename().string();
            if (entry.size() == g.name.size() + 4 && entry.compare(0, g.name.size(), g.name) == 0 &&
                entry[g.name.size()] == '.' && std::strchr("cC", entry[g.name.size() + 1]) &&
                std::strchr("rR", entry[g.name.size() + 2]) && std::strchr("vV", entry[g.name.size() + 3])) {
                candidates.push_back(entry);
            }
        }
        std::sort(candidates.begin(), candidates.end());
        source.clear();
        for (const std::string& c : candidates) {
            if (fs::is_regular_file(folder / c, ec)) {
                source = folder / c;
                break;
            }
        }
        if (source.empty()) Fail("no such level set in " + folder.string());
        g.file = source.filename().string();
    }
    if (::access(source.c_str(), R_OK) != 0) Fail("cannot read it");

    std::string tools[3];
    const char* names[3] = {kAssembler, kLinker, kSymbols};
    for (int i = 0; i < 3; ++i) {
        auto found = FindTool(names[i]);
        if (!found) Fail(std::string(names[i]) + " is missing (Debian package binutils-z80)");
        tools[i] = *found;
    }

    // A level name that gives no calculator name fails before any work is done.
    std::string why;
    auto calcNames = crvkit::MakeCalcNames(g.name, why);
    if (!calcNames) Fail(why);

    const char* tmp = std::getenv("TMPDIR");
    const std::string temp = tmp && *tmp ? tmp : "/tmp";
    RemoveDeadWorkFolders(temp);
    if (!MakeWorkFolder(temp)) Fail("cannot make a work folder");
    StopIfAsked();

    // 1. The level set as the assembler takes it: include paths mapped, every
    //    line where it was; and refused when it holds no level set at all.
    auto text = ReadFile(source);
    if (!text) Fail(std::string("cannot read it: ") + std::strerror(errno));
    crvkit::Prepared prepared = crvkit::PrepareSource(*text, g.programDir);
    std::vector<crvkit::Diagnostic> problems = prepared.errors;
    for (const auto& d : crvkit::CheckLevelSetShape(*text)) problems.push_back(d);
    std::stable_sort(problems.begin(), problems.end(),
                     [](const crvkit::Diagnostic& a, const crvkit::Diagnostic& b) { return a.line < b.line; });
    for (const auto& d : problems) std::cerr << crvkit::FormatDiagnostic(g.file, d) << '\n';
    if (!problems.empty()) Finish(1);
    {
        int fd = ::open(WorkFile("src.asm").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        bool ok = fd >= 0 && WriteAll(fd, prepared.text);
        if (fd >= 0) ok = (::close(fd) == 0) && ok;
        if (!ok) Fail("cannot write " + WorkFile("src.asm"));
    }
    StopIfAsked();

    // 2. Assemble, with the game's entry points first.
    ToolRun as = RunTool(
        tools[0],
        {kAssembler, "-z80", "-colonless", "--MD", "src.d", "-o", "src.o", (g.kit / "Corvane.inc").string(), "src.asm"},
        nullptr, WorkFile("as.err").c_str());
    std::string asErr = ReadFile(WorkFile("as.err")).value_or("");
    Print(crvkit::ToolMessages(asErr, g.file, g.programDir.string(), kLinker));
    if (as.timedOut) Fail("the assembler took longer than " + std::to_string(kTimeLimitSeconds) + " seconds");
    if (as.status != 0) {
        if (asErr.empty()) Fail("the assembler failed" + HowItEnded(as));
        Finish(1);
    }
    StopIfAsked();

    // 3. Every file the assembler read must lie in the program folder, however
    //    the level set named it.
    auto deps = ReadFile(WorkFile("src.d"));
    if (!deps) Fail("cannot tell which files the assembler read");
    auto outside = crvkit::FilesOutside(crvkit::ReadDependencies(*deps), g.programDir, g.work, {"src.asm"});
    for (const auto& f : outside) {
        std::cerr << crvkit::FormatDiagnostic(g.file, {0, "reads " + f + ", which is outside the program folder"})
                  << '\n';
    }
    if (!outside.empty()) Finish(1);

    // 4. Symbols nothing defines, named with the lines that use them. nm is
    //    told the object format: guessing it loads every plugin it knows.
    //    An object with no symbol outside every section has none to name,
    //    and nm is not asked (the most a level set costs beyond the
    //    assembler and the linker is starting nm).
    std::vector<std::string> undefined;
    auto object = ReadFile(WorkFile("src.o"));
    if (!object || crvkit::MayHaveUndefinedSymbols(*object)) {
        ToolRun nm = RunTool(tools[2], {kSymbols, "--target=coff-z80", "-u", "--format=posix", "src.o"},
                             WorkFile("undefined").c_str(), nullptr);
        if (nm.timedOut || nm.status != 0) Fail("cannot read the assembled level set");
        std::string list = ReadFile(WorkFile("undefined")).value_or("");
        std::size_t start = 0;
        while (start < list.size()) {
            std::size_t end = list.find('\n', start);
            if (end == std::string::npos) end = list.size();
            std::string line = list.substr(start, end - start);
            start = end + 1;
            std::size_t b = line.find_first_not_of(" \t");
            if (b == std::string::npos) continue;
            std::size_t e = line.find_first_of(" \t", b);
            undefined.push_back(line.substr(b, e == std::string::npos ? std::string::npos : e - b));
        }
    }
    if (!undefined.empty()) {
        std::string patterns = ReadFile(g.buildDir / "Patterns.inc").value_or("");
        for (const auto& d : crvkit::UndefinedSymbols(prepared.text, undefined, crvkit::LabelsDefined(patterns))) {
            std::cerr << crvkit::FormatDiagnostic(g.file, d) << '\n';
        }
        Finish(1);
    }
    StopIfAsked();

    // 5. Link to raw level data, addresses counted from 0.
    ToolRun ld = RunTool(tools[1], {kLinker, "--oformat", "binary", "-o", "src.bin", "src.o"}, nullptr,
                         WorkFile("ld.err").c_str());
    if (ld.timedOut) Fail("the linker took longer than " + std::to_string(kTimeLimitSeconds) + " seconds");
    if (ld.status != 0) {
        auto messages =
            crvkit::ToolMessages(ReadFile(WorkFile("ld.err")).value_or(""), g.file, g.programDir.string(), kLinker);
        if (messages.empty()) Fail("the linker failed" + HowItEnded(ld));
        Print(messages);
        Finish(1);
    }
    StopIfAsked();

    // 6. The five programs, then into this folder.
    auto binary = ReadFile(WorkFile("src.bin"));
    if (!binary) Fail("cannot read the assembled level data");
    std::vector<std::uint8_t> payload(binary->begin(), binary->end());
    std::vector<std::string> files = crvkit::LinkFiles(payload, *calcNames, why);
    if (files.empty()) Fail(why);
    std::cout << g.file << ": " << payload.size() << " bytes of level data, named " << calcNames->ti8x
              << " on the TI-82, TI-83 and TI-83 Plus and " << calcNames->ti8586 << " on the TI-85 and TI-86"
              << std::endl;
    StopIfAsked();
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string program = g.name + "." + crvkit::Models()[i].extension;
        if (!Place(g.kit / program, files[i])) Fail("cannot write " + program + " into " + g.kit.string());
    }
    if (!Place(g.kit / "temp.z80", *binary)) Fail("cannot write temp.z80 into " + g.kit.string());
    StopIfAsked();
    g.finished = true;
    Finish(0);
}

} // namespace

int main(int argc, char** argv) {
    // Stops are taken when the build can act on them (see RunTool and
    // StopIfAsked), never halfway through writing a file.
    // A stop signal ignored when the kit starts (nohup) stays ignored.
    sigemptyset(&g.stops);
    for (int s : {SIGHUP, SIGINT, SIGTERM}) {
        struct sigaction old {};
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaddset(&g.stops, s);
    }
    // The tools are waited for; an inherited "ignore" would reap them unseen.
    ::signal(SIGCHLD, SIG_DFL);
    sigset_t blocked = g.stops;
    sigaddset(&blocked, SIGCHLD);
    sigprocmask(SIG_BLOCK, &blocked, &g.childMask);
    for (int s : {SIGHUP, SIGINT, SIGTERM, SIGCHLD}) sigdelset(&g.childMask, s);
    mode_t mask = ::umask(0);
    ::umask(mask);
    g.fileMode = 0666 & ~mask;
    std::ios::sync_with_stdio(true);
    return Build(argc, argv);
}
