#include "core/CompileCommand.h"

#include "core/ProgramFolder.h"
#include "core/modCompiler.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
        // The watcher sleeps until a signal comes or the compile has ended:
        // the end wakes it at once rather than at its next look.
        signalFd_ = ::signalfd(-1, &signals_, SFD_CLOEXEC | SFD_NONBLOCK);
        wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
        watcher_ = std::thread([this, &stop] {
            if (signalFd_ < 0 || wakeFd_ < 0) {
                // Without the descriptors, it looks every tenth of a second.
                const timespec tick{0, 100 * 1000 * 1000};
                while (!done_) {
                    const int signal = sigtimedwait(&signals_, nullptr, &tick);
                    if (signal > 0) stop.Stop(signal);
                }
                return;
            }
            for (;;) {
                pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
                // A signal that came with the end still counts.
                signalfd_siginfo info{};
                while (::read(signalFd_, &info, sizeof info) == ssize_t(sizeof info)) stop.Stop(int(info.ssi_signo));
                if (fds[1].revents) return;
            }
        });
    }
    // A signal that comes after the watcher has ended is the program's
    // to end by, as usual.
    ~StopOnSignals() {
        done_ = true;
        if (wakeFd_ >= 0) {
            const uint64_t one = 1;
            (void)!::write(wakeFd_, &one, sizeof one);
        }
        watcher_.join();
        if (signalFd_ >= 0) ::close(signalFd_);
        if (wakeFd_ >= 0) ::close(wakeFd_);
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t signals_, old_;
    int signalFd_ = -1, wakeFd_ = -1;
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

// How many level sets of a run may be committing their programs to the
// disk at once while the next kits run.
constexpr size_t kCommitsUnderWay = 4;

// Another compile in the same program folder goes first; says why
// nothing seems to happen meanwhile.
void SayWaiting() {
    std::fprintf(stderr, "vantrel: another compile is running in %s; waiting for it to end (at most %g seconds)\n",
                 ProgramFolder::BuildPath().toLocal8Bit().constData(),
                 std::chrono::duration<double>(modCompiler::KitTimeLimit).count());
    std::fflush(stderr);
}

// The line on a terminal that tells which level set of a run is being
// compiled: written over in place, and cleared before anything else is
// printed. Nothing when standard error is not a terminal (a log, a pipe).
class Progress {
public:
    Progress() : on_(::isatty(STDERR_FILENO) == 1 && qgetenv("TERM") != "dumb") {}
    ~Progress() { Clear(); }
    void Show(size_t number, size_t count, const QString& path) {
        if (!on_) return;
        line_ = QStringLiteral("[%1/%2] Compiling %3").arg(number).arg(count).arg(QFileInfo(path).fileName());
        // One line: a longer one would wrap, and could not be written over.
        winsize size{};
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) line_.truncate(size.ws_col - 1);
        Draw();
    }
    void Clear() {
        if (!shown_) return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        shown_ = false;
    }
    // Prints a line of `text` to `to` (or has `print` print), with the
    // progress line out of its way and back after it.
    void Print(std::FILE* to, const QString& text, void (*print)() = nullptr) {
        Clear();
        if (print)
            print();
        else
            std::fprintf(to, "%s\n", text.toLocal8Bit().constData());
        std::fflush(to);
        if (!line_.isEmpty()) Draw();
    }

private:
    void Draw() {
        if (!on_) return;
        std::fprintf(stderr, "\r\033[K%s", line_.toLocal8Bit().constData());
        std::fflush(stderr);
        shown_ = true;
    }
    bool on_;
    bool shown_ = false;
    QString line_;
};

// One level set of a run, and why it cannot be compiled when that is
// known before it is tried.
struct BatchEntry {
    QString path;
    QString problem;
};

std::vector<BatchEntry> ListLevelSets(const QStringList& arguments) {
    std::vector<BatchEntry> sets;
    for (const QString& argument : arguments) {
        const QFileInfo info(argument);
        const QString path = info.absoluteFilePath();
        if (info.isDir()) {
            const QStringList names = LevelSetsIn(path);
            if (names.isEmpty()) sets.push_back({path, QStringLiteral("no level sets (.crv) in this folder")});
            for (const QString& name : names) sets.push_back({QDir(path).filePath(name), {}});
        } else if (info.isFile()) {
            sets.push_back({path, {}});
        } else {
            sets.push_back({path, QStringLiteral("no such level set")});
        }
    }
    return sets;
}

// A failed compile's report; a run prints all of the kit's messages where
// a single compile refers to Build/Compile.log, which the run's next
// compile would remove.
QString BatchReport(const modCompiler::Outcome& outcome) {
    if (outcome.logPath.isEmpty()) return outcome.FailureReport();
    QFile log(outcome.logPath);
    if (!log.open(QIODevice::ReadOnly)) return outcome.FailureReport();
    modCompiler::Outcome whole = outcome;
    whole.kitMessages = modCompiler::KitMessages(log.readAll());
    whole.logPath.clear();
    return whole.FailureReport();
}

} // namespace

int RunCompile(const QString& file) {
    const QFileInfo info(file);
    if (!info.isFile()) {
        std::fprintf(stderr, "vantrel: no such level set: %s\n", file.toLocal8Bit().constData());
        return CompileFailed;
    }
    static modCompiler::StopSwitch stop; // outlives any signal's delivery
    modCompiler::Outcome outcome;
    {
        StopOnSignals watch(stop);
        outcome = modCompiler::CompileAndWait(modCompiler::LevelRecord(info.absolutePath(), info.fileName()),
                                              modCompiler::KitTimeLimit, SayWaiting, &stop);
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

QStringList LevelSetsIn(const QString& folder) {
    // Links to level sets count; hidden files and broken links do not.
    QStringList names = QDir(folder).entryList({QStringLiteral("*.crv")}, QDir::Files | QDir::Readable);
    names.removeIf([](const QString& name) { return !name.endsWith(QLatin1String(".crv"), Qt::CaseInsensitive); });
    std::sort(names.begin(), names.end()); // by character codes, whatever the locale
    return names;
}

int RunCompileBatch(const QStringList& arguments, bool stopOnError) {
    const std::vector<BatchEntry> sets = ListLevelSets(arguments);
    static modCompiler::StopSwitch stop; // outlives any signal's delivery
    Progress progress;
    size_t compiled = 0, failed = 0, tried = 0;
    auto line = [&](const char* what, const QString& path) {
        progress.Print(stdout, QStringLiteral("%1: %2").arg(QLatin1String(what), path));
    };
    auto complain = [&](const QString& text) { progress.Print(stderr, text); };
    auto report = [&](const QString& path, modCompiler::Outcome& outcome) {
        outcome.Settle();
        if (outcome.Succeeded()) {
            ++compiled;
            line("compiled", path);
            if (!outcome.kitMessages.isEmpty()) complain(outcome.kitMessages);
        } else {
            ++failed;
            line("failed", path);
            complain(QStringLiteral("vantrel: %1 did not compile:\n%2").arg(path, BatchReport(outcome)));
        }
    };
    // The level sets whose programs are being committed to the disk while
    // the next ones' kits run, oldest first; each is reported in its turn,
    // before anything after it. Commits side by side share the disk's
    // journal commits, which on a busy disk take longer than a kit.
    struct Committing {
        QString path;
        modCompiler::Outcome outcome;
    };
    std::deque<Committing> committing;
    auto settleOldest = [&] {
        Committing done = std::move(committing.front());
        committing.pop_front();
        report(done.path, done.outcome);
    };
    auto settleAll = [&] {
        while (!committing.empty()) settleOldest();
    };
    // Those already committed, and the oldest while too many are under way.
    auto settleDone = [&] {
        while (!committing.empty() && (committing.front().outcome.Committed() || committing.size() >= kCommitsUnderWay))
            settleOldest();
    };
    {
        StopOnSignals watch(stop);
        // One build lock for the whole run; taken when the first level set
        // that can be compiled comes, and again should a compile whose
        // processes outlived it have let go of it.
        std::unique_ptr<modCompiler::BuildLock> lock;
        for (const BatchEntry& set : sets) {
            if (stop.Signal() || (stopOnError && failed)) break;
            ++tried;
            progress.Show(tried, sets.size(), set.path);
            const QFileInfo info(set.path);
            const kestrix::FileData level = modCompiler::LevelRecord(info.absolutePath(), info.fileName());
            QString problem = set.problem;
            if (problem.isEmpty()) problem = modCompiler::CheckLevel(level);
            if (!problem.isEmpty()) {
                settleAll();
                ++failed;
                line("failed", set.path);
                complain(QStringLiteral("vantrel: %1: %2").arg(set.path, problem));
                continue;
            }
            if (!lock) {
                modCompiler::BuildLockTry attempt = modCompiler::WaitForBuildLock(
                    modCompiler::KitTimeLimit,
                    [&] {
                        settleAll();
                        progress.Print(stderr, QString(), SayWaiting);
                    },
                    &stop);
                if (!attempt.lock) {
                    // Stopped while waiting, or the lock is not to be had:
                    // every level set left would wait for it in vain.
                    settleAll();
                    modCompiler::Outcome unstarted;
                    unstarted.fname = modCompiler::BaseName(info.fileName());
                    unstarted.startError = attempt.error;
                    unstarted.stopSignal = stop.Signal();
                    ++failed;
                    line("failed", set.path);
                    complain(
                        QStringLiteral("vantrel: %1 did not compile:\n%2").arg(set.path, unstarted.FailureReport()));
                    break;
                }
                lock = std::move(attempt.lock);
            }
            // The kit of a level set of the same name would take an earlier
            // one's programs from under its collection.
            const QString fname = modCompiler::BaseName(info.fileName());
            if (std::any_of(committing.begin(), committing.end(),
                            [&](const Committing& c) { return c.outcome.fname == fname; }))
                settleAll();
            // While this kit runs, the level sets before it that are
            // committed are reported; this one is committed while the next
            // ones run. One that is to stop the run at its failure is
            // committed at once. None is still being committed once the
            // lock may be another compile's.
            modCompiler::InTurn inTurn{settleDone, !stopOnError, settleAll};
            modCompiler::Outcome outcome =
                modCompiler::CompileHolding(level, *lock, modCompiler::KitTimeLimit, &stop, &inTurn);
            if (lock->Descriptor() < 0) lock.reset();
            if (outcome.committing) {
                committing.push_back({set.path, std::move(outcome)});
            } else {
                settleAll();
                report(set.path, outcome);
            }
        }
        settleAll();
    }
    progress.Clear();
    QString summary = QStringLiteral("%1 compiled, %2 failed").arg(compiled).arg(failed);
    if (tried < sets.size()) summary += QStringLiteral(", %1 not compiled").arg(sets.size() - tried);
    std::printf("%s\n", summary.toLocal8Bit().constData());
    std::fflush(stdout);
    if (stop.Signal()) EndBy(stop.Signal());
    return failed || tried < sets.size() ? CompileFailed : CompileSucceeded;
}

} // namespace vantrel
