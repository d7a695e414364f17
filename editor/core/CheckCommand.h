#pragma once
// vantrel --check FILE.crv [FILE.crv ...] [--json] [--root DIR]: the
// problems the text window shows while typing (core/LevelSetChecks.h, and
// the assembler's own messages when it is installed), for scripts and CI.
//
// Each problem is one line on standard output, in the form compilers use:
//     FILE:LINE:COLUMN: error|warning|note: message
// (lines and columns from 1; FILE as given), in file order; nothing for a
// set without problems. With --json, one JSON document instead
// (docs/checks.md gives the schema). The kit's include files are read from
// the program folder (--root, or the one the editor uses).
//
// Needs a QCoreApplication, no window system.
#include "core/LevelSetChecks.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace vantrel {

enum CheckExit : int {
    CheckClean = 0,    // no set has an error (warnings and notes may be there)
    CheckErrors = 1,   // a set has an error, or cannot be read
    CheckBadUsage = 2, // a bad command line
};

struct CheckOptions {
    QStringList files;
    bool json = false;
    bool assemble = true; // run the assembler too, when it is installed
};

// The checks of one text: every problem, the assembler's messages included
// when `assemble` and the assembler is there.
std::vector<Problem> CheckText(const QString& text, const KitFiles& kit, bool assemble);

// One problem as a line: "FILE:LINE:COLUMN: error: message".
QString ProblemLine(const QString& file, const Problem& problem, const QString& lineText);
// One problem as JSON.
QJsonObject ProblemJson(const Problem& problem, const QString& lineText);

// Returns a CheckExit.
int RunCheck(const CheckOptions& options);

} // namespace vantrel
