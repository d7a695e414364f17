#include "platform/process.h"

#include "platform/batch.h"
#include "platform/error.h"
#include "processseam.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

// The sanitizers follow a copy of the process (fork), not a stack of its
// own in the same memory (clone).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KPLATFORM_CHILDREN_BY_FORK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KPLATFORM_CHILDREN_BY_FORK 1
#endif
#endif

namespace platform {
namespace {

// Exit statuses of the processes we started; a reaper thread per child fills them.
struct Children {
    std::mutex mutex;
    std::condition_variable ended;
    std::map<int64_t, std::optional<int>> status;                   // started -> nullopt until it ends
    std::map<int64_t, std::vector<std::function<void(int)>>> onEnd; // WhenProcessEnds
};
Children& Kids() {
    static auto* kids = new Children; // never destroyed: reaper threads may outlive main
    return *kids;
}

RuntimeError SpawnError(int e) {
    switch (e) {
    case ENOENT: return RuntimeError(err::FileNotFound);
    case ENOTDIR: return RuntimeError(err::PathNotFound);
    case EACCES:
    case EPERM:
    case ENOEXEC: return RuntimeError(err::PermissionDenied);
    // An argument (or all of them) longer than the system passes to a program.
    case E2BIG: return RuntimeError(err::InvalidArgument, "Argument list too long");
    default: return RuntimeError(ErrorFromErrno(e));
    }
}

// The program a bare name runs, looked up in PATH as posix_spawnp does
// (an empty entry is the current folder); the name itself when none is found,
// so that the start fails as it would have.
std::string FindInPath(const std::string& name) {
    const char* env = std::getenv("PATH");
    const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    for (size_t start = 0; start <= path.size();) {
        size_t colon = path.find(':', start);
        if (colon == std::string::npos) colon = path.size();
        const std::string dir = path.substr(start, colon - start);
        start = colon + 1;
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return name;
}

// What the child of ForkExec needs between its start and the exec: read
// only, and prepared before, since the child may not allocate.
struct ChildPlan {
    const ProcessRequest* request;
    const char* program;
    char* const* argv;
    pid_t parent;
    int report; // the pipe's end for why the exec failed
};

// The child's work before the exec, with only calls that are safe there.
// Run on a stack of its own in the caller's memory (see ForkExec), it
// changes nothing of the caller's but the errno of the calling thread,
// which waits meanwhile.
int ChildBeforeExec(void* arg) {
    const ChildPlan& plan = *static_cast<const ChildPlan*>(arg);
    const ProcessRequest& r = *plan.request;
    auto fail = [&](int e) {
        (void)!::write(plan.report, &e, sizeof e);
        ::_exit(127);
    };
    // No handler of the caller's may run here, in its memory: every caught
    // signal goes back to its default (the exec would do so anyway).
    for (int s = 1; s < NSIG; ++s) {
        struct sigaction now {};
        if (::sigaction(s, nullptr, &now) == 0 && now.sa_handler != SIG_IGN && now.sa_handler != SIG_DFL) {
            struct sigaction plain {};
            plain.sa_handler = SIG_DFL;
            ::sigaction(s, &plain, nullptr);
        }
    }
    if (r.endsWithCaller) {
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) fail(errno);
        // The caller may have ended before the request was made.
        if (::getppid() != plan.parent) ::_exit(127);
    }
    if (!r.workingDirectory.empty() && ::chdir(r.workingDirectory.c_str()) != 0) fail(errno);
    if (r.outputDescriptor >= 0) {
        for (int fd : {1, 2}) {
            if (r.outputDescriptor == fd) {
                if (::fcntl(fd, F_SETFD, 0) != 0) fail(errno);
            } else if (::dup2(r.outputDescriptor, fd) < 0) {
                fail(errno);
            }
        }
    } else if (!r.outputFile.empty()) {
        const int fd = ::open(r.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) fail(errno);
        if (fd > 2) ::close(fd);
    }
    for (int fd : r.inherit)
        if (::fcntl(fd, F_SETFD, 0) != 0) fail(errno);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) ::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.program, plan.argv, environ);
    fail(errno);
    return 127;
}

// Starts a program that ends with its caller or inherits descriptors: what
// posix_spawn cannot do. Like posix_spawn, the child shares the caller's
// memory until its exec, on a stack of its own, and the calling thread
// waits for the exec meanwhile: a fork would copy the whole caller (the
// editor with its windows, for every compile) to throw it away at once.
// Why an exec failed comes back through a pipe.
pid_t ForkExec(const ProcessRequest& r, char* const* argv) {
    const std::string program = r.program.find('/') == std::string::npos ? FindInPath(r.program) : r.program;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) throw SpawnError(errno);
    ChildPlan plan{&r, program.c_str(), argv, ::getpid(), report[1]};
    // No handler of ours runs in the child before its own are reset.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
#if defined(KPLATFORM_CHILDREN_BY_FORK)
    const pid_t pid = ::fork();
    if (pid == 0) ChildBeforeExec(&plan);
#else
    constexpr size_t kStack = 64 * 1024;
    void* stack = ::mmap(nullptr, kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    const pid_t pid = stack == MAP_FAILED ? -1
                                          : ::clone(ChildBeforeExec, static_cast<char*>(stack) + kStack,
                                                    CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
#endif
    const int forkError = errno;
#if !defined(KPLATFORM_CHILDREN_BY_FORK)
    if (stack != MAP_FAILED) ::munmap(stack, kStack);
#endif
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        throw SpawnError(forkError);
    }
    int childError = 0;
    ssize_t n = 0;
    while ((n = ::read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {}
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof childError)) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
        throw SpawnError(childError);
    }
    // Nothing read: the exec went through (or the child ended at once, its
    // caller being gone); it is reaped as any child is.
    return pid;
}

} // namespace

int64_t seam::Launch(const ProcessRequest& request) {
    if (request.program.empty()) throw RuntimeError(err::FileNotFound);
    // A command script runs in our own script runner, never in a shell.
    ProcessRequest script;
    if (IsBatchScript(request.program)) {
        struct stat st {};
        if (::stat(request.program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) throw RuntimeError(err::FileNotFound);
        script = request;
        script.program = BatchRunnerPath();
        if (script.program.empty()) throw RuntimeError(err::FileNotFound);
        script.arguments.insert(script.arguments.begin(), request.program);
    }
    const ProcessRequest& r = script.program.empty() ? request : script;
    if (!r.workingDirectory.empty()) {
        struct stat st {};
        if (::stat(r.workingDirectory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw RuntimeError(err::PathNotFound);
    }
    std::vector<std::string> args;
    args.push_back(r.program);
    args.insert(args.end(), r.arguments.begin(), r.arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (r.endsWithCaller || !r.inherit.empty() || r.outputDescriptor >= 0) {
        pid = ForkExec(r, argv.data());
    } else {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!r.workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, r.workingDirectory.c_str());
        if (!r.outputFile.empty()) {
            posix_spawn_file_actions_addopen(&actions, 1, r.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        }
        // A caller that blocks signals (to wait for them on a thread of its
        // own) must not pass that on: the program would never see a stop.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
        const bool searchPath = r.program.find('/') == std::string::npos;
        const int rc = searchPath ? posix_spawnp(&pid, r.program.c_str(), &actions, &attr, argv.data(), environ)
                                  : posix_spawn(&pid, r.program.c_str(), &actions, &attr, argv.data(), environ);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) throw SpawnError(rc);
    }

    Children& kids = Kids();
    {
        std::lock_guard lock(kids.mutex);
        kids.status[pid] = std::nullopt;
    }
    std::thread([pid, &kids] {
        // Wait for the end without reaping, then reap under the lock: while
        // StopProcess holds the lock, the id cannot be freed and reused.
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
        int status = 0;
        std::vector<std::function<void(int)>> calls;
        int code = 0;
        {
            std::lock_guard lock(kids.mutex);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            kids.status[pid] = code;
            calls.swap(kids.onEnd[pid]);
            kids.onEnd.erase(pid);
            kids.ended.notify_all();
        }
        for (auto& call : calls) call(code);
    }).detach();
    return pid;
}

std::string BatchRunnerPath() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&StartProcess), &info) || !info.dli_fname) return {};
    const std::string library = info.dli_fname;
    const size_t slash = library.rfind('/');
    return slash == std::string::npos ? std::string() : library.substr(0, slash + 1) + "batchrun";
}

std::optional<int> WaitForProcess(int64_t pid, std::chrono::milliseconds timeout) {
    Children& kids = Kids();
    std::unique_lock lock(kids.mutex);
    auto it = kids.status.find(pid);
    if (it == kids.status.end()) return std::nullopt;
    kids.ended.wait_for(lock, timeout, [&] { return kids.status[pid].has_value(); });
    return kids.status[pid];
}

bool WhenProcessEnds(int64_t pid, std::function<void(int)> onEnd) {
    Children& kids = Kids();
    std::optional<int> ended;
    {
        std::lock_guard lock(kids.mutex);
        auto it = kids.status.find(pid);
        if (it == kids.status.end()) return false;
        if (!it->second) {
            kids.onEnd[pid].push_back(std::move(onEnd));
            return true;
        }
        ended = it->second;
    }
    onEnd(*ended);
    return true;
}

bool StopProcess(int64_t pid) {
    Children& kids = Kids();
    std::lock_guard lock(kids.mutex); // the reaper cannot reap it (and free its id) meanwhile
    auto it = kids.status.find(pid);
    if (it == kids.status.end() || it->second) return false;
    return ::kill(static_cast<pid_t>(pid), SIGTERM) == 0;
}

} // namespace platform
