#include "platform/process.h"

#include "platform/batch.h"
#include "platform/error.h"
#include "processseam.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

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

int SpawnError(int e) {
    switch (e) {
    case ENOENT: return err::FileNotFound;
    case ENOTDIR: return err::PathNotFound;
    case EACCES:
    case EPERM:
    case ENOEXEC: return err::PermissionDenied;
    default: return ErrorFromErrno(e);
    }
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

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!r.workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, r.workingDirectory.c_str());
    if (!r.outputFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, r.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = 0;
    bool searchPath = r.program.find('/') == std::string::npos;
    int rc = searchPath ? posix_spawnp(&pid, r.program.c_str(), &actions, nullptr, argv.data(), environ)
                        : posix_spawn(&pid, r.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw RuntimeError(SpawnError(rc));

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
