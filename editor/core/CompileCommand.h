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
#include <QStringList>

namespace vantrel {

// The exit statuses of --compile (2 is a bad command line, as for --create).
enum CompileExit : int {
    CompileSucceeded = 0, // all five programs were collected
    CompileFailed = 1,
};

// Needs the program folder set and a QCoreApplication, no window system.
// Returns a CompileExit.
int RunCompile(const QString& file);

// vantrel --compile A.crv B.crv FOLDER ...: many level sets in one run. A
// folder stands for every level set in it (a name ending in ".crv" in any
// letter case, hidden files left out), in name order (by character codes).
// The build lock is taken once, for the whole run; each level set is then
// compiled and collected in turn by the same driver as a single compile,
// and gets one line on standard output, "compiled: PATH" or "failed: PATH",
// with its report (and the kit's messages) on standard error. The last line
// sums up: "48 compiled, 2 failed" (", 3 not compiled" when the run ended
// early). A level set that fails does not stop the others, unless
// `stopOnError`. While standard error is a terminal it shows which level
// set is being compiled. A stop (SIGTERM, SIGINT, SIGHUP) stops the compile
// under way as it stops a single one, compiles no further level set, and
// the program ends by that signal after the summary.
// Returns CompileSucceeded when every level set compiled, else
// CompileFailed.
int RunCompileBatch(const QStringList& arguments, bool stopOnError);

// The level sets in `folder`, as RunCompileBatch takes them: file names in
// name order.
QStringList LevelSetsIn(const QString& folder);

} // namespace vantrel
