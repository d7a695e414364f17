// Command scripts: how lines are read, and the runner end to end through
// StartProcess (arguments exactly as written, output captured, the end
// reported, a stop reaching the called program's whole process group).
#include "platform/batch.h"
#include "platform/error.h"
#include "platform/process.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

using namespace platform;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Kind = BatchCommand::Kind;

namespace {

// Reads the file as raw bytes; a file that cannot be opened, such as the stat file of a process
// that has gone, reads as an empty string, which the waits below count on.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A throw-away folder holding a program "Tools/Build" with the given shell text.
struct ScriptFolder {
    // temp is declared before dir, so the folder exists when dir copies its path; swapping the two
    // members would copy the path before the folder is made.
    testsupport::TempDir temp{"batch_test"};
    fs::path dir = temp.path;
    explicit ScriptFolder(const std::string& build) {
        // The folder name holds a blank, so both cd and the call must cope with a space in the
        // path.
        fs::create_directories(dir / "my tools");
        WriteAll(dir / "my tools" / "Build", "#!/bin/sh\n" + build);
        // owner_all includes execute permission, without which the call could not start Build; the
        // "#!/bin/sh" first line names the shell that runs it.
        fs::permissions(dir / "my tools" / "Build", fs::perms::owner_all);
    }
    // Writes a script calling Build with `arguments` (as the call line has them).
    fs::path Script(const std::string& arguments) const {
        const fs::path bat = dir / "Compile.bat";
        // The call stands on the script's fourth line, the line a refused call is reported with.
        WriteAll(bat, "@echo Off\r\necho Compiling...\r\ncd " + (dir / "my tools").string() + "/\r\nCall Build " +
                          arguments + "\r\necho Finished compiling.\r\nExit\r\n");
        return bat;
    }
    // Runs the script itself as the program, captures its output in out.txt beside it, and returns
    // the process id.
    int64_t Start(const fs::path& script) const {
        ProcessRequest r;
        r.program = script.string();
        r.outputFile = (dir / "out.txt").string();
        return StartProcess(r);
    }
    std::string Output() const { return ReadAll(dir / "out.txt"); }
};

} // namespace

TEST(BatchScript, ReadsCommands) {
    struct Case {
        const char* line;
        Kind kind;
        std::vector<std::string> args; // Call: program then arguments; Echo/Cd: the text
    };
    // Keywords match in any case, and one blank after them is dropped; the rest is kept as
    // written, extra blanks and shell signs included. An unquoted argument runs up to the blank
    // before a quote, so "ABC" plus six blanks becomes "ABC" plus five, and a quoted argument
    // loses its quotes.
    const Case cases[] = {
        {"echo Compiling...", Kind::Echo, {"Compiling..."}},
        {"ECHO  two  blanks ", Kind::Echo, {" two  blanks "}},
        {"cd /a b/Build/Tools/", Kind::Cd, {"/a b/Build/Tools/"}},
        {"cd \"/a b\"", Kind::Cd, {"/a b"}},
        {"Call Build ABC", Kind::Call, {"Build", "ABC"}},
        {"Call Build ABC     ", Kind::Call, {"Build", "ABC     "}},
        {"call Build  lead", Kind::Call, {"Build", " lead"}},
        {"Call Build ABC      \"/x y/z\"", Kind::Call, {"Build", "ABC     ", "/x y/z"}},
        {"Call Build a;b&c|d%PATH%$(id) \"$HOME\"", Kind::Call, {"Build", "a;b&c|d%PATH%$(id)", "$HOME"}},
        {"Call Build", Kind::Call, {"Build"}},
        {"Call Build \"only\" \"two\"", Kind::Call, {"Build", "only", "two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const BatchScript s = ParseBatchScript(c.line);
        ASSERT_EQ(s.errorLine, 0) << s.error;
        ASSERT_EQ(s.commands.size(), 1u);
        const BatchCommand& cmd = s.commands[0];
        EXPECT_EQ(cmd.kind, c.kind);
        if (c.kind == Kind::Call) {
            std::vector<std::string> got{cmd.program};
            got.insert(got.end(), cmd.arguments.begin(), cmd.arguments.end());
            EXPECT_EQ(got, c.args);
        } else {
            EXPECT_EQ(cmd.text, c.args[0]);
        }
    }

    const BatchScript six =
        ParseBatchScript("@echo Off\r\necho A\r\n\r\nrem note\rcd /x\nCall B N\r\n:: c\r\nExit 3\r\n");
    ASSERT_EQ(six.errorLine, 0);
    ASSERT_EQ(six.commands.size(), 5u);
    EXPECT_TRUE(six.commands[0].quiet);
    EXPECT_EQ(six.commands[0].kind, Kind::EchoMode);
    EXPECT_FALSE(six.commands[0].echoOn);
    EXPECT_EQ(six.commands[2].line, 5);
    EXPECT_EQ(six.commands[4].exitCode, 3);
}

TEST(BatchScript, RefusesWhatItCannotRunWholly) {
    // Rejected: an unknown command, a quote inside or right after a word, an unclosed quote, two
    // blanks between quoted arguments, cd with no folder, exit with a word, and a quoted program
    // name. One bad line leaves no commands at all.
    for (const char* text : {"echo a\r\ndel *.*\r\n", "Call Build a\"b", "Call Build a \"b", "Call Build \"a\"b",
                             "Call Build \"a\"  \"b\"", "cd", "exit now", "Call \"Build\" a"}) {
        SCOPED_TRACE(text);
        const BatchScript s = ParseBatchScript(text);
        EXPECT_NE(s.errorLine, 0);
        EXPECT_TRUE(s.commands.empty());
    }
    // errorLine counts from 1.
    EXPECT_EQ(ParseBatchScript("echo a\r\nformat c:\r\n").errorLine, 2);
}

TEST(BatchRunner, CallsTheProgramWithItsArgumentsAsWrittenAndCapturesOutput) {
    // Build prints each argument in brackets, then its physical folder, writes to standard error
    // and ends with 3.
    ScriptFolder f("for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; pwd -P; echo oops >&2; exit 3\n");
    const int64_t pid = f.Start(f.Script("AB C  \"" + f.dir.string() + "/x \"\"\"")); // refused: runs nothing
    EXPECT_EQ(WaitForProcess(pid, 30s), 1);
    EXPECT_NE(f.Output().find("Compile.bat:4:"), std::string::npos) << f.Output();
    // Removing the capture lets the second run's output be compared alone.
    fs::remove(f.dir / "out.txt");

    // One blank separates "AB C " from the quoted argument, whose ";" and "$y" reach Build as
    // plain text.
    const int64_t run = f.Start(f.Script("AB C  \"" + f.dir.string() + "/x ;$y\""));
    EXPECT_EQ(WaitForProcess(run, 30s), 3); // Exit keeps the call's status
    // Standard error lands in the same file; pwd -P and fs::canonical both resolve links in the
    // temp path, and "Finished compiling." shows the script goes on after Build's nonzero status.
    EXPECT_EQ(f.Output(), "Compiling...\n[AB C ]\n[" + f.dir.string() + "/x ;$y]\n" +
                              fs::canonical(f.dir / "my tools").string() + "\noops\nFinished compiling.\n");
}

TEST(BatchRunner, AScriptThatIsNotThereDoesNotStart) {
    try {
        ProcessRequest r;
        r.program = "/no/such/Compile.bat";
        // StartProcess throws for a missing script instead of returning an id; reaching FAIL means
        // it did not.
        StartProcess(r);
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), err::FileNotFound);
    }
}

TEST(BatchRunner, StopReachesEverythingTheCalledProgramStarted) {
    // Build starts sleep in the background, writes its id one folder up (the script has changed
    // into "my tools") and waits, so the sleep is the runner's grandchild.
    ScriptFolder f("sleep 1000 &\necho $! > ../sleeper\nwait\n");
    const int64_t pid = f.Start(f.Script("X"));
    std::promise<int> ended;
    ASSERT_TRUE(WhenProcessEnds(pid, [&](int status) { ended.set_value(status); }));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // The file can exist before echo has written into it, so the wait also needs it non-empty.
    while (!fs::exists(f.dir / "sleeper") || ReadAll(f.dir / "sleeper").empty()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::yield();
    }
    const std::string sleeper = "/proc/" + std::to_string(std::stol(ReadAll(f.dir / "sleeper")));

    ASSERT_TRUE(StopProcess(pid));
    auto result = ended.get_future();
    ASSERT_EQ(result.wait_for(30s), std::future_status::ready);
    // The status is 128 plus the signal number, here 15.
    EXPECT_EQ(result.get(), 128 + 15);
    // The grandchild is gone too (or waits, dead, to be reaped by init).
    auto gone = [&] {
        const std::string stat = ReadAll(sleeper + "/stat");
        // A /proc stat line reads "pid (name) state", so ") Z" marks a zombie.
        return stat.empty() || stat.find(") Z") != std::string::npos;
    };
    while (!gone()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::yield();
    }
    EXPECT_FALSE(StopProcess(pid)); // ended
    EXPECT_FALSE(WhenProcessEnds(-5, [](int) {}));
    std::atomic<int> late{-1};
    // Registering after the end calls back at once with the stored status, so late is set before
    // the check.
    EXPECT_TRUE(WhenProcessEnds(pid, [&](int status) { late = status; })); // at once, here
    EXPECT_EQ(late, 143);
}

// The runner killed outright (SIGKILL): the program it called is told to
// stop all the same, and nothing it started runs on.
TEST(BatchRunner, WhatTheRunnerCallsEndsWhenTheRunnerIsKilled) {
    // The id goes into a .part file and is renamed into place, so the reader never sees it
    // half-written; exec lets the sleep keep that id.
    ScriptFolder f("echo $$ > ../called.part && mv ../called.part ../called\nexec sleep 1000\n");
    const int64_t pid = f.Start(f.Script("X"));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(f.dir / "called")) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << f.Output();
        std::this_thread::yield();
    }
    const std::string called = "/proc/" + std::to_string(std::stol(ReadAll(f.dir / "called")));
    // SIGKILL cannot be caught, so the runner gets no chance to stop Build itself.
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    EXPECT_EQ(WaitForProcess(pid, 30s), 128 + 9);
    auto gone = [&] {
        const std::string stat = ReadAll(called + "/stat");
        return stat.empty() || stat.find(") Z") != std::string::npos;
    };
    while (!gone()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the called program runs on";
        std::this_thread::yield();
    }
}
