#include "core/CompileCommand.h"

#include "core/ProgramFolder.h"
#include "core/modCompiler.h"

#include <QFileInfo>
#include <cstdio>

namespace vantrel {

int RunCompile(const QString& file) {
    const QFileInfo info(file);
    if (!info.isFile()) {
        std::fprintf(stderr, "vantrel: no such level set: %s\n", file.toLocal8Bit().constData());
        return CompileFailed;
    }
    // Another compile in the same program folder goes first; say why
    // nothing seems to happen meanwhile.
    auto waiting = [] {
        std::fprintf(stderr, "vantrel: another compile is running in %s; waiting for it to end (at most %g seconds)\n",
                     ProgramFolder::BuildPath().toLocal8Bit().constData(),
                     std::chrono::duration<double>(modCompiler::KitTimeLimit).count());
        std::fflush(stderr);
    };
    const modCompiler::Outcome outcome = modCompiler::CompileAndWait(
        modCompiler::LevelRecord(info.absolutePath(), info.fileName()), modCompiler::KitTimeLimit, waiting);
    for (size_t i = 0; i < modCompiler::Models.size(); ++i) {
        const QString& program = outcome.collection.programs[i];
        std::printf("%s: %s\n", modCompiler::Models[i].calculator,
                    program.isEmpty() ? "missing" : program.toLocal8Bit().constData());
    }
    std::fflush(stdout);
    // The kit's messages (notes and warnings of a good build too) go to
    // standard error; a failure's report carries them after its reasons.
    const QString report = outcome.Succeeded() ? outcome.kitMessages : outcome.FailureReport();
    if (!report.isEmpty()) std::fprintf(stderr, "%s\n", report.toLocal8Bit().constData());
    return outcome.Succeeded() ? CompileSucceeded : CompileFailed;
}

} // namespace vantrel
