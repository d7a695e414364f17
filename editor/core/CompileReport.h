#pragma once
// What a compile that finished reports under "Compile Finished": each
// program it made (calculator, file, size), and the level set's warnings:
// what compiled, but is very likely not what its author meant. They are the
// checks' warnings on the level set's text (a shifted picture row, a byte
// of 300) and the build kit's own "FILE:LINE: warning:" lines; a line the
// checks warn of says it once, as the kit's warning there has the same
// cause. Window-free.
#include "core/KitFiles.h"
#include "core/modCompiler.h"

#include <QList>
#include <QString>

#include <vector>

namespace vantrel {

struct CompileWarning {
    int line = 0; // 1-based
    QString message;
    QString source; // "check" or "build kit"
    bool operator==(const CompileWarning&) const = default;
};

// The warnings of the level set at `levelPath`, by line; `kitMessages` is
// what the kit printed. A level set that cannot be read (or is larger than
// the checks read here) gives only the kit's.
QList<CompileWarning> CompileWarnings(const QString& levelPath, const QString& kitMessages, const KitFiles& kit);

struct ProgramMade {
    QString calculator; // "TI-83 Plus"
    QString path;       // in its model folder
    qint64 size = -1;   // bytes; -1 when it cannot be read
};
// The programs a collection holds, in the models' order.
std::vector<ProgramMade> ProgramsMade(const modCompiler::Collection& collection);

} // namespace vantrel
