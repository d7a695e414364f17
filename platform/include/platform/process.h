#pragma once
// Starting programs as separate processes, without a shell and without
// waiting. The program's arguments are passed one by one exactly as given, so
// no argument can run a command. Tests install a ProcessRecorder, which
// records each request and (by default) starts nothing.
#include "platform/api.h"
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The window styles of a started program (the values of the classic Shell
// call). On Linux the style is only passed along and recorded.
enum class WindowStyle {
    Hide = 0,
    NormalFocus = 1,
    MinimizedFocus = 2,
    MaximizedFocus = 3,
    NormalNoFocus = 4,
    MinimizedNoFocus = 6,
};
KPLATFORM_API const char* ToString(WindowStyle style); // "hide", "normal", "minimized", "maximized", ...

struct ProcessRequest {
    std::string program;                // a path, or a bare name looked up in PATH
    std::vector<std::string> arguments; // each passed as one argument
    WindowStyle style = WindowStyle::NormalFocus;
    std::string workingDirectory; // empty: the caller's current folder
    std::string outputFile;       // empty: inherit; else stdout and stderr appended there
    // Linux only, for helpers that must not outlive their caller (a compile's
    // script runner):
    // - >= 0: stdout and stderr go to this open descriptor (outputFile is
    //   then not used);
    int outputDescriptor = -1;
    // - open descriptors the program inherits as they are, close-on-exec or
    //   not (a lock its whole run holds);
    std::vector<int> inherit = {};
    // - the program is sent SIGTERM when the thread that started it ends,
    //   which includes the caller's process exiting or being killed, even by
    //   SIGKILL (PR_SET_PDEATHSIG). Start such a program from a thread that
    //   lives as long as the program should (the main thread).
    bool endsWithCaller = false;
};

// Starts the program and returns its process id without waiting. It starts
// with no signal blocked, whatever the caller blocks. A command
// script (a path ending in ".bat" or ".cmd") is run by the platform's script
// runner (platform/batch.h), with the request's arguments after it; a script
// that is not there fails with FileNotFound. A program
// that cannot be found fails with FileNotFound (53), one that cannot be run
// with PermissionDenied (70); a working folder that does not exist with
// PathNotFound (76); arguments too long for the system (E2BIG) with
// InvalidArgument (5) "Argument list too long".
KPLATFORM_API int64_t StartProcess(const ProcessRequest& request);

// Waits until a process started by StartProcess has ended and gives its exit
// status (128 + signal number when a signal ended it); nullopt when the
// timeout passes first or the id is not one of ours. Ended processes are
// reaped in the background, so none is left as a zombie.
KPLATFORM_API std::optional<int> WaitForProcess(int64_t pid, std::chrono::milliseconds timeout);

// Calls onEnd with the exit status (as WaitForProcess gives it) once a process
// started by StartProcess has ended: on a background thread, or at once on
// the caller's thread when it has ended already. False, and no call, when the
// id is not one of ours.
KPLATFORM_API bool WhenProcessEnds(int64_t pid, std::function<void(int status)> onEnd);

// Asks a process started by StartProcess to stop (SIGTERM); a command
// script's runner passes the request on to the program it runs. False when
// the id is not one of ours or the process has ended.
KPLATFORM_API bool StopProcess(int64_t pid);

using ProcessHandler = std::function<int64_t(const ProcessRequest&)>;
// Installs a handler that takes the place of starting (empty restores it).
KPLATFORM_API ProcessHandler SetProcessHandler(ProcessHandler handler);

// Records every request while it lives; starts nothing unless `launch` is
// true, and then records only the programs that did start (a failed start
// throws as StartProcess does). Restores the previous handler when destroyed.
class KPLATFORM_API ProcessRecorder {
public:
    explicit ProcessRecorder(bool launch = false);
    ~ProcessRecorder();
    ProcessRecorder(const ProcessRecorder&) = delete;
    ProcessRecorder& operator=(const ProcessRecorder&) = delete;

    const std::vector<ProcessRequest>& Started() const { return started_; }
    void Clear() { started_.clear(); }

private:
    bool launch_;
    std::vector<ProcessRequest> started_;
    ProcessHandler old_;
};

} // namespace platform
