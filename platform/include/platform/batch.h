#pragma once
// Command scripts (".bat", ".cmd"): the few commands our build scripts use,
// read and run by a small runner of our own (`batchrun`, in the folder of
// this library), never by a shell. StartProcess() hands a script to it.
//
// The commands, keywords in any letter case, one per line (CR LF, CR or LF
// ends a line):
//   @LINE             runs LINE without echoing it
//   echo off | on     turns the echoing of commands off or on (on at start)
//   echo TEXT         prints TEXT
//   cd PATH           changes into PATH: the rest of the line, as written
//   call PROG ARGS    runs PROG from the current folder (no PATH search) and
//                     waits for it; its status becomes the script's
//   exit [N]          ends the script with N, else the last call's status
//   rem ..., :: ...   comments; empty lines are skipped
// The arguments of a call are not split at blanks: ARGS is an optional plain
// argument, taken exactly as written (blanks, trailing ones included, and
// any other character but a quote), followed by any number of quoted
// arguments, each after one blank: `call Build ABC   "/my folder"` passes
// "ABC  " and "/my folder". Nothing is expanded: "%", "$", ";", "&", "|"
// and the like are ordinary characters.
//
// A script with a line the runner does not understand runs no line at all.
// A failing `cd` or a program that cannot be started ends the script.
#include "platform/api.h"
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct BatchCommand {
    enum class Kind { EchoMode, Echo, Cd, Call, Exit };
    Kind kind = Kind::Echo;
    int line = 0;                       // 1-based line in the script
    bool quiet = false;                 // the line began with "@"
    std::string source;                 // the line as written, without "@"
    bool echoOn = false;                // EchoMode: the new mode
    std::string text;                   // Echo: the text; Cd: the path
    std::string program;                // Call
    std::vector<std::string> arguments; // Call
    std::optional<int> exitCode;        // Exit with a number
};

struct BatchScript {
    std::vector<BatchCommand> commands;
    int errorLine = 0; // 0: read in full
    std::string error; // why line errorLine cannot be run
};

KPLATFORM_API BatchScript ParseBatchScript(std::string_view text);

// True when `program` names a command script (ends in ".bat" or ".cmd",
// any letter case).
KPLATFORM_API bool IsBatchScript(std::string_view program);

// The runner's path: `batchrun` in the folder of the platform library
// (empty when that folder cannot be told).
KPLATFORM_API std::string BatchRunnerPath();

} // namespace platform
