#pragma once
// vantrel --compile FILE.crv: the compile window's driver and collection
// without a window. Prints one line per model, "CALCULATOR: PATH" with the
// collected program's path or "CALCULATOR: missing". The kit's messages go
// to standard error, after a failed compile's reasons and missing models.
//
// SIGTERM, SIGINT and SIGHUP stop the compile: the kit's whole process group
// is stopped, nothing is collected, the build lock is given back, the
// report says "The compile was stopped by SIGTERM before it ended." (or the
// signal it was), and the program then ends by that same signal (status
// 128 + N in a shell).
#include <QString>

namespace vantrel {

// The exit statuses of --compile (2 is a bad command line, as for --create).
enum CompileExit : int {
    CompileSucceeded = 0, // all five programs were collected
    CompileFailed = 1,
};

// Needs the program folder set and a QCoreApplication, no window system.
// Returns a CompileExit.
int RunCompile(const QString& file);

} // namespace vantrel
