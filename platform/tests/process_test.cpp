// Starting processes: no shell, arguments one by one, errors, the recorder.
#include "platform/error.h"
#include "platform/process.h"
#include "testsupport/Errors.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace platform;
using namespace std::chrono_literals;

namespace {
ProcessRequest Req(std::string program, std::vector<std::string> args = {}, std::string dir = {}) {
    ProcessRequest r;
    r.program = std::move(program);
    r.arguments = std::move(args);
    r.workingDirectory = std::move(dir);
    return r;
}

int ErrorOf(const ProcessRequest& r) {
    return testsupport::ErrorOf([&] { StartProcess(r); });
}
} // namespace

TEST(Process, ArgumentsArriveAsGivenWithoutAShell) {
    const testsupport::TempDir temp;
    const std::string dir = temp.Path();
    std::string out = dir + "/out.txt";
    ProcessRequest r = Req("printf", {"[%s]", "a b", "x;rm -rf /;\"$HOME\"", "", "*"}, dir);
    r.outputFile = out;
    int64_t pid = StartProcess(r);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForProcess(pid, 30s), 0);
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    EXPECT_EQ(text.str(), "[a b][x;rm -rf /;\"$HOME\"][][*]");
    EXPECT_EQ(WaitForProcess(StartProcess(Req("sh", {"-c", "exit 3"})), 30s), 3);
}

TEST(Process, FailuresToStart) {
    EXPECT_EQ(ErrorOf(Req("/no/such/program")), err::FileNotFound);
    EXPECT_EQ(ErrorOf(Req("no-such-program-kestrix")), err::FileNotFound);
    EXPECT_EQ(ErrorOf(Req("")), err::FileNotFound);
    EXPECT_EQ(ErrorOf(Req("true", {}, "/no/such/folder")), err::PathNotFound);
    EXPECT_EQ(ErrorOf(Req("/etc/hostname")), err::PermissionDenied); // not executable
}

TEST(Process, RecorderRecordsAndStartsNothing) {
    ProcessRecorder recorder;
    ProcessRequest r = Req("/no/such/browser", {"mailto:x@y"});
    r.style = WindowStyle::MaximizedFocus;
    EXPECT_EQ(StartProcess(r), 0);
    ASSERT_EQ(recorder.Started().size(), 1u);
    EXPECT_EQ(recorder.Started()[0].program, "/no/such/browser");
    EXPECT_EQ(recorder.Started()[0].arguments, std::vector<std::string>{"mailto:x@y"});
    EXPECT_EQ(recorder.Started()[0].style, WindowStyle::MaximizedFocus);
}
