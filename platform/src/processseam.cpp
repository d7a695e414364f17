/*
 * Lets a host or test replace program starting with a handler. StartProcess runs the installed
 * handler if there is one, or else seam::Launch. SetProcessHandler swaps in a handler and returns
 * the previous one. ProcessRecorder installs a recording handler while it lives and puts the
 * previous one back when destroyed, so recorders nest like a stack.
 */
#include "processseam.h"

#include "platform/batch.h"

#include <cctype>
#include <mutex>
#include <string>

namespace platform {
namespace {

// Built on first use: a recorder may install its handler from a static
// initialiser of another file.
struct Handler {
    std::mutex mutex;
    ProcessHandler handler;
};
Handler& H() {
    static Handler h;
    return h;
}

} // namespace

bool IsBatchScript(std::string_view program) {
    if (program.size() < 4) return false;
    // Compares only the last four characters, ignoring case. For example, "RUN.CMD" gives ".cmd",
    // which is true; a name under four characters is false.
    std::string ext(program.substr(program.size() - 4));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".bat" || ext == ".cmd";
}

const char* ToString(WindowStyle style) {
    switch (style) {
    case WindowStyle::Hide: return "hide";
    case WindowStyle::NormalFocus: return "normal";
    case WindowStyle::MinimizedFocus: return "minimized";
    case WindowStyle::MaximizedFocus: return "maximized";
    case WindowStyle::NormalNoFocus: return "normal-nofocus";
    case WindowStyle::MinimizedNoFocus: return "minimized-nofocus";
    }
    // Reached only for a value outside the listed enumerators.
    return "normal";
}

int64_t StartProcess(const ProcessRequest& request) {
    ProcessHandler handler;
    {
        std::lock_guard lock(H().mutex);
        // The handler is copied under the lock and called after the lock is released. A handler
        // may then call SetProcessHandler or StartProcess without deadlocking on the non-recursive
        // mutex.
        handler = H().handler;
    }
    return handler ? handler(request) : seam::Launch(request);
}

ProcessHandler SetProcessHandler(ProcessHandler handler) {
    std::lock_guard lock(H().mutex);
    ProcessHandler old = std::move(H().handler);
    H().handler = std::move(handler);
    return old;
}

ProcessRecorder::ProcessRecorder(bool launch) : launch_(launch) {
    old_ = SetProcessHandler([this](const ProcessRequest& r) -> int64_t {
        // With launch on, only a program that really started is recorded.
        int64_t pid = launch_ ? seam::Launch(r) : 0;
        started_.push_back(r);
        return pid;
    });
}

// Restores the handler saved at construction. Recorders ended out of order would put back a stale
// handler.
ProcessRecorder::~ProcessRecorder() { SetProcessHandler(std::move(old_)); }

} // namespace platform
