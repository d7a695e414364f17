// batchrun SCRIPT: runs a command script (see platform/batch.h) without a
// shell. StartProcess() starts it for every ".bat" or ".cmd" it is given.
//
// Each program a script calls runs in a process group of its own. When the
// runner is asked to stop (SIGTERM, SIGINT, SIGHUP) it passes SIGTERM on to
// that whole group, so a build and everything it started end together, and
// after a grace period SIGKILL; then the script ends with 128 + the signal.
// A program it calls is told to stop (SIGTERM) when the runner itself ends,
// even killed with SIGKILL (PR_SET_PDEATHSIG): nothing it calls outlives it.
#include "platform/batch.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr unsigned kGraceSeconds = 3;

volatile sig_atomic_t g_child = 0;  // the group of the program being called
volatile sig_atomic_t g_signal = 0; // the stop request received, if any

void OnStop(int sig) {
    if (!g_signal) g_signal = sig;
    const pid_t group = g_child;
    if (group <= 0) _exit(128 + sig);
    ::kill(-group, SIGTERM);
    ::alarm(kGraceSeconds);
}

void OnGraceOver(int) {
    const pid_t group = g_child;
    if (group > 0) ::kill(-group, SIGKILL);
}

void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Complain(const std::string& text) {
    std::fprintf(stderr, "batchrun: %s\n", text.c_str());
    std::fflush(stderr);
}

// Reads the whole script. Plain reads: the runner starts for every compile,
// and the C++ streams' start-up would cost more than the script's reading.
bool ReadScript(const char* path, std::string& text) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return n == 0;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
}

// Runs the program from the current folder and waits for it; its exit
// status (128 + signal when a signal ended it), or -1 when it cannot start.
int Call(const platform::BatchCommand& c) {
    const std::string program = c.program.find('/') == std::string::npos ? "./" + c.program : c.program;
    std::vector<std::string> args;
    args.push_back(program);
    args.insert(args.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    sigset_t stops, old;
    sigemptyset(&stops);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, s);
    // Held back until the child's id is known, so a stop always reaches it.
    sigprocmask(SIG_BLOCK, &stops, &old);

    // Not posix_spawn: the child must ask for the stop at its parent's end
    // before it runs the program. Between fork and exec it makes only calls
    // that are safe there.
    const pid_t runner = ::getpid();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        sigprocmask(SIG_SETMASK, &old, nullptr);
        Complain("line " + std::to_string(c.line) + ": cannot run " + c.program + ": " + std::strerror(errno));
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        int error = 0;
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) error = errno;
        if (!error && ::getppid() != runner) ::_exit(128 + SIGTERM); // the runner is gone already
        if (!error) {
            for (int s : {SIGTERM, SIGINT, SIGHUP, SIGALRM}) ::signal(s, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execve(program.c_str(), argv.data(), environ);
            error = errno;
        }
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    int rc = pid < 0 ? errno : 0;
    ::close(report[1]);
    if (pid > 0) {
        // The group is made on both sides, so a stop sent the moment this
        // returns finds it.
        ::setpgid(pid, pid);
        ssize_t n = 0;
        while ((n = ::read(report[0], &rc, sizeof rc)) < 0 && errno == EINTR) {}
        if (n != static_cast<ssize_t>(sizeof rc)) rc = 0;
        if (rc != 0)
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    }
    ::close(report[0]);
    if (rc != 0) {
        sigprocmask(SIG_SETMASK, &old, nullptr);
        Complain("line " + std::to_string(c.line) + ": cannot run " + c.program + ": " + std::strerror(rc));
        return -1;
    }
    g_child = pid;
    sigprocmask(SIG_SETMASK, &old, nullptr);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    g_child = 0;
    ::alarm(0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: batchrun SCRIPT\n", stderr);
        return 2;
    }
    struct sigaction stop {};
    stop.sa_handler = OnStop;
    sigemptyset(&stop.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &stop, nullptr);
    struct sigaction grace {};
    grace.sa_handler = OnGraceOver;
    sigemptyset(&grace.sa_mask);
    sigaction(SIGALRM, &grace, nullptr);

    std::string text;
    if (!ReadScript(argv[1], text)) {
        Complain(std::string("cannot read ") + argv[1]);
        return 1;
    }
    const platform::BatchScript script = platform::ParseBatchScript(text);
    if (script.errorLine) {
        Complain(std::string(argv[1]) + ":" + std::to_string(script.errorLine) + ": " + script.error);
        return 1;
    }

    bool echo = true;
    int level = 0; // the status of the last call
    using Kind = platform::BatchCommand::Kind;
    for (const auto& c : script.commands) {
        if (echo && !c.quiet) Print(c.source);
        switch (c.kind) {
        case Kind::EchoMode: echo = c.echoOn; break;
        case Kind::Echo: Print(c.text.empty() ? (echo ? "ECHO is on." : "ECHO is off.") : c.text); break;
        case Kind::Cd:
            if (::chdir(c.text.c_str()) != 0) {
                Complain("line " + std::to_string(c.line) + ": cannot change into " + c.text + ": " +
                         std::strerror(errno));
                return 1;
            }
            break;
        case Kind::Call:
            level = Call(c);
            if (level < 0) return 127;
            if (g_signal) return 128 + g_signal;
            break;
        case Kind::Exit: return c.exitCode ? *c.exitCode & 0xFF : level;
        }
    }
    return level;
}
