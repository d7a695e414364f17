// Starting processes: no shell, arguments one by one, errors, the recorder.
#include "platform/error.h"
#include "platform/process.h"
#include "testsupport/Errors.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using namespace std::chrono_literals;

namespace {
// Only the program, arguments and working directory are set. Every other field keeps its default
// until a test changes it.
ProcessRequest Req(std::string program, std::vector<std::string> args = {}, std::string dir = {}) {
    ProcessRequest r;
    r.program = std::move(program);
    r.arguments = std::move(args);
    r.workingDirectory = std::move(dir);
    return r;
}

// Gives the error number that the test helper reports for a StartProcess call on the request.
int ErrorOf(const ProcessRequest& r) {
    return testsupport::ErrorOf([&] { StartProcess(r); });
}
} // namespace

TEST(Process, ArgumentsArriveAsGivenWithoutAShell) {
    const testsupport::TempDir temp;
    const std::string dir = temp.Path();
    std::string out = dir + "/out.txt";
    // Each argument holds something a shell would split, expand, glob or run. printf repeats its
    // format once per argument, so the output shows each one in brackets exactly as passed,
    // including the empty one.
    ProcessRequest r = Req("printf", {"[%s]", "a b", "x;rm -rf /;\"$HOME\"", "", "*"}, dir);
    r.outputFile = out;
    int64_t pid = StartProcess(r);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForProcess(pid, 30s), 0);
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    EXPECT_EQ(text.str(), "[a b][x;rm -rf /;\"$HOME\"][][*]");
    // A program's exit status comes back from WaitForProcess unchanged, here 3.
    EXPECT_EQ(WaitForProcess(StartProcess(Req("sh", {"-c", "exit 3"})), 30s), 3);
}

TEST(Process, FailuresToStart) {
    EXPECT_EQ(ErrorOf(Req("/no/such/program")), err::FileNotFound);
    // A bare name is looked up like a command. When none is found, the error is the same as for a
    // missing path.
    EXPECT_EQ(ErrorOf(Req("no-such-program-kestrix")), err::FileNotFound);
    EXPECT_EQ(ErrorOf(Req("")), err::FileNotFound);
    // A working directory that does not exist is reported apart from a missing program, as
    // PathNotFound.
    EXPECT_EQ(ErrorOf(Req("true", {}, "/no/such/folder")), err::PathNotFound);
    EXPECT_EQ(ErrorOf(Req("/etc/hostname")), err::PermissionDenied); // not executable
}

TEST(Process, ArgumentsTooLongForTheSystemSaySo) {
    for (const bool forked : {false, true}) {
        // A single argument of 128 KiB is more than the system will pass. Both ways of starting
        // must report it as InvalidArgument with the system's own message.
        ProcessRequest r = Req("true", {std::string(128 * 1024, 'a')});
        r.endsWithCaller = forked; // the other way of starting
        try {
            StartProcess(r);
            ADD_FAILURE() << "started";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), err::InvalidArgument);
            EXPECT_STREQ(e.what(), "Argument list too long");
        }
    }
}

// What the helpers of a compile need: an output descriptor, descriptors
// inherited, an end with the thread that started them; and what every
// program gets: no signal blocked, whatever its caller blocks.
TEST(Process, OutputDescriptorAndInheritedDescriptors) {
    const testsupport::TempDir temp;
    const std::string lock = temp.File("lock", "");
    // Both descriptors are opened close-on-exec, so the child sees held only when the request
    // lists it in inherit. The output descriptor reaches the child either way.
    const int held = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const int output = ::open(temp.Path("out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(output, 0);
    const std::string fd = std::to_string(held);
    for (const bool inherit : {false, true}) {
        // The same output file serves both passes, so it is emptied and rewound first.
        ASSERT_EQ(::ftruncate(output, 0), 0);
        ASSERT_EQ(::lseek(output, 0, SEEK_SET), 0);
        // The shell writes "out" to standard output and, to standard error, where its copy of held
        // points, or "closed" if that descriptor is not open. The expected text shows that both
        // streams reach the output descriptor.
        ProcessRequest r = Req("sh", {"-c", "echo out; readlink /proc/$$/fd/" + fd + " >&2 || echo closed >&2"});
        r.outputDescriptor = output;
        if (inherit) r.inherit = {held};
        EXPECT_EQ(WaitForProcess(StartProcess(r), 30s), 0);
        std::stringstream text;
        text << std::ifstream(temp.Path("out")).rdbuf();
        EXPECT_EQ(text.str(), "out\n" + (inherit ? lock : std::string("closed")) + "\n") << inherit;
    }
    // The descriptor stays close-on-exec here.
    EXPECT_EQ(::fcntl(held, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    ::close(held);
    ::close(output);
}

// The thread that calls StartProcess ends at once. With endsWithCaller the program then receives
// SIGTERM, reported by WaitForProcess as 128 plus the signal number, as a shell reports it.
TEST(Process, AProgramEndingWithItsCallerEndsWithTheThreadThatStartedIt) {
    for (const bool ends : {true, false}) {
        int64_t pid = 0;
        std::thread caller([&] {
            ProcessRequest r = Req("sleep", {"60"});
            r.endsWithCaller = ends;
            pid = StartProcess(r);
        });
        caller.join();
        if (ends) {
            EXPECT_EQ(WaitForProcess(pid, 30s), 128 + SIGTERM);
        } else {
            // The 200 ms wait returns nullopt while the program still runs, so StopProcess must
            // end it.
            EXPECT_EQ(WaitForProcess(pid, 200ms), std::nullopt); // still running
            EXPECT_TRUE(StopProcess(pid));
            EXPECT_EQ(WaitForProcess(pid, 30s), 128 + SIGTERM);
        }
    }
}

TEST(Process, AStartedProgramBlocksNoSignalOfItsCaller) {
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    // SIGTERM is blocked in this thread before anything starts. Each program must still end on
    // StopProcess, in both ways of starting, so the caller's mask does not carry over.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &old), 0);
    for (const bool ends : {false, true}) {
        ProcessRequest r = Req("sleep", {"60"});
        r.endsWithCaller = ends;
        const int64_t pid = StartProcess(r);
        EXPECT_TRUE(StopProcess(pid));
        EXPECT_EQ(WaitForProcess(pid, 30s), 128 + SIGTERM) << ends;
    }
    // The thread's earlier mask is put back so later tests run unchanged.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TEST(Process, RecorderRecordsAndStartsNothing) {
    ProcessRecorder recorder;
    ProcessRequest r = Req("/no/such/browser", {"mailto:x@y"});
    r.style = WindowStyle::MaximizedFocus;
    // While a recorder is alive, StartProcess returns 0 and runs nothing, so a program path that
    // does not exist raises no error.
    EXPECT_EQ(StartProcess(r), 0);
    ASSERT_EQ(recorder.Started().size(), 1u);
    EXPECT_EQ(recorder.Started()[0].program, "/no/such/browser");
    EXPECT_EQ(recorder.Started()[0].arguments, std::vector<std::string>{"mailto:x@y"});
    EXPECT_EQ(recorder.Started()[0].style, WindowStyle::MaximizedFocus);
}
