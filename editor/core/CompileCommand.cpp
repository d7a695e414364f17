#include "core/CompileCommand.h"

#include "core/ProgramFolder.h"
#include "core/modCompiler.h"

#include <QFileInfo>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <thread>

namespace vantrel {
namespace {

// SIGTERM (kill, timeout, a logout), SIGINT (Ctrl+C) and SIGHUP (a closed
// terminal) stop the compile rather than end the program on the spot: they
// are held back from every thread and taken by one that stops the compile,
// which then ends as it would and leaves nothing running or behind.
class StopOnSignals {
public:
    explicit StopOnSignals(modCompiler::StopSwitch& stop) {
        sigemptyset(&signals_);
        for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals_, s);
        pthread_sigmask(SIG_BLOCK, &signals_, &old_);
        watcher_ = std::thread([this, &stop] {
            const timespec tick{0, 100 * 1000 * 1000};
            while (!done_) {
                const int signal = sigtimedwait(&signals_, nullptr, &tick);
                if (signal > 0) stop.Stop(signal);
            }
        });
    }
    // A signal that comes after the watcher has ended is the program's
    // to end by, as usual.
    ~StopOnSignals() {
        done_ = true;
        watcher_.join();
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t signals_, old_;
    std::atomic<bool> done_{false};
    std::thread watcher_;
};

// Ends the program by `signal` itself, as it would have ended without the
// stop: the shell (or the program that sent it) sees who stopped it.
[[noreturn]] void EndBy(int signal) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);
}

} // namespace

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
    static modCompiler::StopSwitch stop; // outlives any signal's delivery
    modCompiler::Outcome outcome;
    {
        StopOnSignals watch(stop);
        outcome = modCompiler::CompileAndWait(modCompiler::LevelRecord(info.absolutePath(), info.fileName()),
                                              modCompiler::KitTimeLimit, waiting, &stop);
    }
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
    // Stopped (the report said so), or asked to stop while the programs were
    // being collected, which ends whole: the program ends as it was asked to.
    if (stop.Signal()) EndBy(stop.Signal());
    return outcome.Succeeded() ? CompileSucceeded : CompileFailed;
}

} // namespace vantrel
