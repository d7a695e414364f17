#include "core/modCompiler.h"

#include "core/ProgramFolder.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/process.h"

#include "kestrix/FileTools.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <future>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantrel::modCompiler {
namespace {

// The kit's own files in Build/Tools. A level set may be named like one of
// them ("Build.crv"); the clean-up deletes the base name without an
// extension, and must never take the kit with it.
const char* const kKitFiles[] = {"Build", "Corvane.inc"};

// The kit's intermediates the collection deletes besides the outputs; the
// base name's own come in between (see CollectOutputs).
const char* const kCommonLeftovers[] = {"temp.lst", "temp.z80"};
const char* const kLateLeftovers[] = {"level86.lst", "Level85m.lst"};

// Most of the kit's output worth showing; the rest is cut.
constexpr qint64 kMessageLimit = 64 * 1024;

std::u16string U16(const QString& s) { return s.toStdU16String(); }
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

bool CarriesInScript(const QString& text) {
    for (QChar c : text)
        if (c == u'"' || c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    return true;
}

// A base name that names a file in the kit folder and nothing else.
bool IsPlainName(const QString& fname) {
    return !fname.isEmpty() && !fname.contains(u'/') && fname != u"." && fname != u"..";
}

bool SameFolder(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty()) return ca == cb;
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

// True when `folder` is inside the build folder, after symbolic links are
// followed: a planted link must not carry programs out of the program folder.
bool InsideBuildFolder(const QString& folder) {
    const QString build = QFileInfo(ProgramFolder::BuildPath()).canonicalFilePath();
    const QString real = QFileInfo(folder).canonicalFilePath();
    return !build.isEmpty() && !real.isEmpty() && real.startsWith(build + QLatin1Char('/'));
}

void RemoveFile(const QString& path) {
    if (QFileInfo(path).isDir()) return;
    QFile::remove(path);
}

QString ReadKitMessages(const BuildRun& run) {
    if (!run.output) return {};
    const QByteArray bytes = run.output->Read(kMessageLimit);
    return KitMessages(bytes, run.output->Size() > bytes.size());
}

bool IsKitOutput(const QString& name) {
    for (const Model& m : Models)
        if (name.endsWith(QLatin1String(m.extension)) && name.size() > int(std::strlen(m.extension))) return true;
    for (const char* f : kCommonLeftovers)
        if (name == QLatin1String(f)) return true;
    for (const char* f : kLateLeftovers)
        if (name == QLatin1String(f)) return true;
    return false;
}

// A file the kit was writing when it was killed: ".NAME.EXT.XXXXXX" beside
// NAME.EXT (it writes each file beside its place and renames it there).
bool IsKitHalfFile(const QString& name, const QString& fname = {}) {
    static const QRegularExpression half(QStringLiteral("^\\.(.+)\\.(8xp|83p|86p|85s|82p|z80)\\.[A-Za-z0-9]{6}$"));
    const QRegularExpressionMatch m = half.match(name);
    if (!m.hasMatch()) return false;
    return fname.isEmpty() || m.captured(1) == fname || m.captured(1) == QLatin1String("temp");
}

// A copy the collection was making when its compile died (see
// platform::CopyFilesReplacing): ".NAME.PID-N-R.new".
bool IsHalfCopy(const QString& name) {
    static const QRegularExpression half(QStringLiteral("^\\..+\\.[0-9]+-[0-9]+-[0-9]+\\.new$"));
    return half.match(name).hasMatch();
}

// Every entry of a folder, hidden ones and links too.
QFileInfoList Entries(const QString& folder) {
    return QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The Build/Compile.log of a failed compile whose output was long.
QString LogPath() { return ProgramFolder::BuildPath() + QStringLiteral("/Compile.log"); }

} // namespace

QString KitMessages(const QByteArray& output, bool cut) {
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(output).split(u'\n')) {
        QString l = line;
        if (l.endsWith(u'\r')) l.chop(1);
        // The script's own echo lines are not the kit's.
        if (l == QLatin1String(EchoStart) || l == QLatin1String(EchoEnd)) continue;
        lines << l;
    }
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty()) lines.removeFirst();
    if (cut) lines << QStringLiteral("...");
    return lines.join(u'\n');
}

QString BaseName(const QString& fileName) { return fileName.left(std::max<qsizetype>(0, fileName.size() - 4)); }

kestrix::FileData LevelRecord(const QString& folder, const QString& name) {
    kestrix::FileData level;
    level.Name = U16(name);
    level.Path = U16(folder);
    level.Address = U16(folder + QLatin1Char('/') + name);
    return level;
}

QString CheckLevel(const kestrix::FileData& level) {
    const QString name = Q(level.Name);
    const QString fname = BaseName(name);
    if (!name.endsWith(QLatin1String(".crv"), Qt::CaseInsensitive) || !IsPlainName(fname))
        return QStringLiteral("\"%1\" cannot be compiled: a level set's file name is a name followed by \".crv\".")
            .arg(name);
    if (!CarriesInScript(fname))
        return QStringLiteral(
            "The level set's name holds a quote or a control character, which the build "
            "script cannot carry. Rename the file and compile it again.");
    if (!CarriesInScript(ProgramFolder::AppPath()))
        return QStringLiteral(
                   "The program folder's path holds a quote or a control character, which the "
                   "build script cannot carry. %1")
            .arg(ProgramFolder::MoveAdvice());
    if (!SameFolder(Q(level.Path), ProgramFolder::BuildPath()) && !CarriesInScript(Q(level.Path)))
        return QStringLiteral(
            "The level set's folder holds a quote or a control character, which the build "
            "script cannot carry. Move the level set to another folder.");
    return {};
}

QByteArray BuildScriptText(const kestrix::FileData& level) {
    // Names and paths go into the script as the file system's own bytes.
    QByteArray call = "Call Build " + QFile::encodeName(BaseName(Q(level.Name)));
    if (!SameFolder(Q(level.Path), ProgramFolder::BuildPath())) call += " \"" + QFile::encodeName(Q(level.Path)) + '"';
    const QByteArray lines[] = {
        "@echo Off", QByteArray("echo ") + EchoStart, "cd " + QFile::encodeName(ProgramFolder::KitPath()),
        call,        QByteArray("echo ") + EchoEnd,   "Exit",
    };
    QByteArray text;
    for (const QByteArray& line : lines) text += line + "\r\n";
    return text;
}

void WriteBuildScript(kestrix::FileData& script, const kestrix::FileData& level) {
    script.Number = platform::FreeFile();
    auto tools = kestrix::GlobalObject<kestrix::_FileTools>(kestrix::CLSID_FileTools);
    std::u16string fileName = script.Address;
    kestrix::Optional<std::u16string> filePath(std::u16string{});
    if (tools->Exist(fileName, filePath)) QFile::remove(Q(script.Address));

    const std::string path = QFile::encodeName(Q(script.Address)).toStdString();
    platform::FileOpen(script.Number, path, platform::FileMode::Output);
    try {
        for (const QByteArray& line : BuildScriptText(level).split('\n')) {
            if (line.isEmpty()) continue;
            platform::FilePrintLine(script.Number, std::string_view(line.constData(), line.size() - 1)); // less its CR
        }
        // A script cut short by a full disk must not run. The runner reads it
        // at once, through the system's cache: every byte written is what it
        // needs, not that they have reached the disk (a new script is written
        // for every compile).
        platform::FileCloseChecked(script.Number);
    } catch (...) {
        // Nor stay behind half-written, for someone to run by hand.
        platform::FileClose(script.Number);
        QFile::remove(Q(script.Address));
        throw;
    }
}

QString BuildLockPath() { return ProgramFolder::BuildPath() + QStringLiteral("/Compile.lock"); }

void ClearDeadCompile(const QDateTime& since) {
    for (const QFileInfo& entry : Entries(ProgramFolder::KitPath())) {
        const QString name = entry.fileName();
        const bool made = entry.lastModified() >= since; // not an older file of the same kind
        if ((IsKitOutput(name) && made) || IsKitHalfFile(name)) QFile::remove(entry.filePath());
    }
    for (const Model& m : Models) {
        const QString folder = ProgramFolder::BuildPath() + QLatin1Char('/') + QLatin1String(m.folder);
        if (!InsideBuildFolder(folder)) continue; // a planted link's target is none of ours
        for (const QFileInfo& entry : Entries(folder))
            if (IsHalfCopy(entry.fileName())) QFile::remove(entry.filePath());
    }
}

BuildLockTry TryBuildLock() {
    BuildLockTry attempt = vantrel::TryBuildLock(BuildLockPath());
    if (attempt.lock && attempt.lock->TakenOver()) ClearDeadCompile(attempt.lock->TakenOverSince());
    return attempt;
}

void StopSwitch::Stop(int signal) {
    std::lock_guard hold(mutex_);
    if (!signal_) signal_ = signal;
    if (pid_) platform::StopProcess(pid_);
}

int StopSwitch::Signal() const {
    std::lock_guard hold(mutex_);
    return signal_;
}

void StopSwitch::Running(int64_t pid) {
    std::lock_guard hold(mutex_);
    pid_ = pid;
    if (pid_ && signal_) platform::StopProcess(pid_);
}

QString LockWaitFailure(std::chrono::milliseconds limit) {
    return QStringLiteral(
               "Another compile in this program folder (%1) was still running after %2 seconds, so "
               "this level set was not compiled. Compile it again when the other compile has ended.")
        .arg(ProgramFolder::BuildPath(), QString::number(limit.count() / 1000.0));
}

BuildLockTry WaitForBuildLock(std::chrono::milliseconds limit, const std::function<void()>& onWait,
                              const StopSwitch* stop) {
    const QDeadlineTimer deadline(limit);
    BuildLockTry attempt = TryBuildLock();
    if (!attempt.Busy()) return attempt;
    if (onWait) onWait();
    for (;;) {
        if (stop && stop->Signal()) return attempt;
        if (deadline.hasExpired()) {
            attempt.error = LockWaitFailure(limit);
            return attempt;
        }
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(100, deadline.remainingTime() + 1)));
        attempt = TryBuildLock();
        if (!attempt.Busy()) return attempt;
    }
}

QString SignalName(int signal) {
    if (const char* abbrev = ::sigabbrev_np(signal)) return QStringLiteral("SIG") + QLatin1String(abbrev);
    return QStringLiteral("signal %1").arg(signal);
}

CapturedOutput::CapturedOutput() {
    fd_ = ::memfd_create("vantrel-compile-output", MFD_CLOEXEC);
    if (fd_ < 0) error_ = errno;
}

CapturedOutput::~CapturedOutput() {
    if (fd_ >= 0) ::close(fd_);
}

qint64 CapturedOutput::Size() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? qint64(st.st_size) : 0;
}

QByteArray CapturedOutput::Read(qint64 limit) const {
    QByteArray bytes;
    if (fd_ < 0) return bytes;
    bytes.resize(std::min(limit, Size()));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd_, bytes.data() + done, size_t(bytes.size() - done), done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

BuildRun CompileLevel(const kestrix::FileData& level, const BuildLock* lock) {
    BuildRun run;
    run.fname = BaseName(Q(level.Name));
    run.error = CheckLevel(level);
    if (!run.error.isEmpty()) return run;

    kestrix::FileData script;
    script.Name = U16(QString::fromLatin1(ScriptName));
    script.Path = U16(ProgramFolder::BuildPath());
    script.Address = script.Path + u"/" + script.Name;
    try {
        WriteBuildScript(script, level);
    } catch (const std::exception& e) {
        run.error = QStringLiteral("The build script %1 could not be written: %2.")
                        .arg(Q(script.Address), QString::fromLocal8Bit(e.what()));
        return run;
    }

    run.output = std::make_shared<CapturedOutput>();
    if (run.output->Descriptor() < 0) {
        run.error = QStringLiteral("The build script's output could not be captured: %1.")
                        .arg(QString::fromLocal8Bit(std::strerror(run.output->Error())));
        return run;
    }
    // What the collection finds afterwards must be this run's: nothing of
    // an earlier one stays for it to take.
    DiscardOutputs(run.fname);
    QFile::remove(LogPath());

    platform::ProcessRequest request;
    request.program = QFile::encodeName(Q(script.Address)).toStdString();
    request.style = platform::WindowStyle::NormalFocus;
    request.outputDescriptor = run.output->Descriptor();
    // The script's runner, the kit and its tools end with this compile, and
    // hold its lock for as long as any of them runs.
    request.endsWithCaller = true;
    if (lock && lock->Descriptor() >= 0) request.inherit.push_back(lock->Descriptor());
    try {
        run.pid = platform::StartProcess(request);
    } catch (const std::exception& e) {
        run.error = QStringLiteral("The build script %1 could not be started: %2.")
                        .arg(Q(script.Address), QString::fromLocal8Bit(e.what()));
    }
    return run;
}

namespace {

// The kit's intermediates for `fname` in Build/Tools (never its own files),
// and what a kit killed while writing left half-written.
void ClearIntermediates(const QString& fname) {
    const QString kit = ProgramFolder::KitPath();
    const bool usable = IsPlainName(fname);
    for (const char* name : kCommonLeftovers) RemoveFile(kit + QLatin1String(name));
    if (usable) {
        bool kitFile = false;
        for (const char* own : kKitFiles) kitFile = kitFile || fname == QLatin1String(own);
        if (!kitFile) RemoveFile(kit + fname);
        RemoveFile(kit + fname + QStringLiteral(".lst"));
        RemoveFile(kit + fname + QStringLiteral(".asm"));
    }
    for (const char* name : kLateLeftovers) RemoveFile(kit + QLatin1String(name));
    if (usable)
        for (const QFileInfo& entry : Entries(kit))
            if (IsKitHalfFile(entry.fileName(), fname)) QFile::remove(entry.filePath());
}

} // namespace

bool Collection::AllCollected() const {
    for (const QString& p : programs)
        if (p.isEmpty()) return false;
    return true;
}

QStringList Collection::Problems() const {
    QStringList list;
    for (const QString& p : problems)
        if (!p.isEmpty()) list << p;
    return list;
}

QStringList Collection::Missing() const {
    QStringList missing;
    for (size_t i = 0; i < Models.size(); ++i)
        if (programs[i].isEmpty()) missing << QString::fromLatin1(Models[i].calculator);
    return missing;
}

namespace {

// The collection less the clearing of the kit's intermediates: the copies
// into the model folders, and the outputs deleted once copied.
Collection CommitOutputs(const QString& fname) {
    const QString build = ProgramFolder::BuildPath();
    const QString kit = ProgramFolder::KitPath();
    for (const char* folder : ModelFolders) QDir().mkdir(build + QLatin1Char('/') + QLatin1String(folder));

    Collection c;
    const bool usable = IsPlainName(fname);
    if (usable) {
        // The programs to copy, each to its model's folder.
        std::vector<size_t> copied;
        std::vector<QString> targets;
        std::vector<platform::FileCopy> copies;
        auto problem = [&](size_t i, const QString& why) {
            c.problems[i] =
                QStringLiteral("%1: %2 could not be copied into %3: %4. It stays in %5.")
                    .arg(QLatin1String(Models[i].calculator), fname + QLatin1String(Models[i].extension),
                         build + QLatin1Char('/') + QLatin1String(Models[i].folder), why, QDir::cleanPath(kit));
        };
        for (size_t i = 0; i < Models.size(); ++i) {
            const QString file = fname + QLatin1String(Models[i].extension);
            const QString folder = build + QLatin1Char('/') + QLatin1String(Models[i].folder);
            // A model the kit made nothing for is only missing.
            if (!QFileInfo(kit + file).isFile()) continue;
            const QFileInfo there(folder);
            // A folder that is not there at all: the copy tells why.
            if ((there.exists() || there.isSymLink()) && !InsideBuildFolder(folder)) {
                problem(i, QStringLiteral("the folder leads outside the build folder (a symbolic link)"));
                continue;
            }
            copied.push_back(i);
            targets.push_back(folder + QLatin1Char('/') + file);
            copies.push_back(
                {QFile::encodeName(kit + file).toStdString(), QFile::encodeName(targets.back()).toStdString()});
        }
        // Each copy counts only when whole and on the disk; the five are
        // committed together.
        const auto results = platform::CopyFilesReplacing(copies);
        for (size_t k = 0; k < copied.size(); ++k) {
            const size_t i = copied[k];
            if (results[k])
                problem(i, QString::fromLocal8Bit(results[k]->what()));
            else
                c.programs[i] = targets[k];
        }
        // An output is deleted only once its copy is safe in its folder.
        for (size_t i = 0; i < Models.size(); ++i)
            if (!c.programs[i].isEmpty()) RemoveFile(kit + fname + QLatin1String(Models[i].extension));
    }
    return c;
}

} // namespace

Collection CollectOutputs(const QString& fname) {
    Collection c = CommitOutputs(fname);
    ClearIntermediates(fname);
    return c;
}

void DiscardOutputs(const QString& fname) {
    if (IsPlainName(fname))
        for (const Model& m : Models) RemoveFile(ProgramFolder::KitPath() + fname + QLatin1String(m.extension));
    ClearIntermediates(fname);
}

bool Outcome::Succeeded() const {
    return startError.isEmpty() && !stopped && !stopSignal && exitStatus == 0 && collection.AllCollected();
}

QString Outcome::FailureReport() const {
    if (Succeeded()) return {};
    QStringList lines;
    if (!startError.isEmpty()) lines << startError;
    lines << collection.Problems();
    if (stopSignal)
        lines << QStringLiteral("The compile was stopped by %1 before it ended.").arg(SignalName(stopSignal));
    else if (stopped)
        lines << QStringLiteral("The build kit was still running after %1 seconds and was stopped.")
                     .arg(QString::number(limit.count() / 1000.0));
    const QStringList missing = collection.Missing();
    if (!missing.isEmpty()) lines << QStringLiteral("Missing: %1.").arg(missing.join(QStringLiteral(", ")));
    if (startError.isEmpty() && !stopped && !stopSignal) {
        // As shells tell it: 128 + N is the end by signal N.
        if (exitStatus > 128 && exitStatus < 128 + 65)
            lines << QStringLiteral("The build kit was killed by signal %1 (%2).")
                         .arg(exitStatus - 128)
                         .arg(SignalName(exitStatus - 128));
        else if (exitStatus != 0 && kitMessages.isEmpty())
            lines << QStringLiteral("The build kit ended with status %1.").arg(exitStatus);
    }
    if (!kitMessages.isEmpty()) lines << QString() << kitMessages;
    if (!logPath.isEmpty()) lines << QStringLiteral("The whole output is in %1.").arg(logPath);
    return lines.join(u'\n');
}

namespace {

// A failed compile's output, when longer than the report shows, is kept
// whole in Build/Compile.log.
void KeepLongOutput(Outcome& o, const BuildRun& run) {
    if (o.Succeeded() || !run.output || run.output->Size() <= kMessageLimit) return;
    // The report shows the start of a long output; all of it is kept.
    QByteArray all = run.output->Read(run.output->Size());
    QSaveFile log(LogPath());
    if (log.open(QIODevice::WriteOnly) && log.write(all) == all.size() && log.commit()) o.logPath = LogPath();
}

Outcome Finish(const BuildRun& run, int exitStatus, bool stopped, std::chrono::milliseconds limit, int stopSignal,
               bool commitLater) {
    Outcome o;
    o.limit = limit;
    o.fname = run.fname;
    o.startError = run.error;
    o.stopped = stopped;
    o.stopSignal = stopSignal;
    o.exitStatus = exitStatus;
    o.kitMessages = ReadKitMessages(run);
    // A script that never started left nothing to collect; a stopped one's
    // outputs are not wanted.
    if (!run.error.isEmpty()) {
    } else if (stopSignal) {
        if (run.pid) DiscardOutputs(run.fname);
    } else if (commitLater && exitStatus == 0 && !stopped) {
        // The next kit may start once the intermediates are gone; the
        // programs are committed meanwhile (Outcome::Settle).
        ClearIntermediates(run.fname);
        o.committing = std::make_shared<Outcome::Committing>();
        o.committing->run = run;
        o.committing->collection = std::async(std::launch::async, CommitOutputs, run.fname);
        return o;
    } else {
        o.collection = CollectOutputs(run.fname);
    }
    KeepLongOutput(o, run);
    return o;
}

} // namespace

Outcome FinishRun(const BuildRun& run, int exitStatus, bool stopped, std::chrono::milliseconds limit, int stopSignal) {
    return Finish(run, exitStatus, stopped, limit, stopSignal, false);
}

bool Outcome::Committed() const {
    return !committing || committing->collection.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void Outcome::Settle() {
    if (!committing) return;
    const std::shared_ptr<Committing> pending = std::move(committing);
    collection = pending->collection.get();
    KeepLongOutput(*this, pending->run);
}

bool MayOutliveScript(std::optional<int> exitStatus) { return !exitStatus || *exitStatus > 128; }

namespace {

// The compile of a level set that may be compiled, with the build lock held.
Outcome RunHolding(const kestrix::FileData& level, BuildLock& lock, std::chrono::milliseconds limit, StopSwitch* stop,
                   InTurn* inTurn) {
    const auto stopSignal = [stop] { return stop ? stop->Signal() : 0; };
    if (stopSignal()) {
        BuildRun refused;
        refused.fname = BaseName(Q(level.Name));
        return FinishRun(refused, -1, false, limit, stopSignal());
    }
    const BuildRun run = CompileLevel(level, &lock);
    if (!run.error.isEmpty()) return FinishRun(run, -1, false, limit);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (stop) stop->Running(run.pid);
    if (inTurn && inTurn->whileTheKitRuns) inTurn->whileTheKitRuns();
    std::optional<int> status = platform::WaitForProcess(
        run.pid, std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                            deadline - std::chrono::steady_clock::now())));
    bool stopped = false;
    if (!status && !stopSignal() && platform::StopProcess(run.pid)) stopped = true;
    if (!status) status = platform::WaitForProcess(run.pid, std::chrono::seconds(30));
    if (stop) stop->Running(0);
    Outcome outcome = Finish(run, status.value_or(-1), stopped, limit, stopSignal(), inTurn && inTurn->commitLater);
    // Processes of a run whose runner was killed may still be ending: they
    // keep the lock until they have.
    if (MayOutliveScript(status)) {
        if (inTurn && inTurn->beforeLettingGo) inTurn->beforeLettingGo();
        lock.Abandon(status ? StragglerGrace : std::chrono::milliseconds(0));
    }
    return outcome;
}

// A level set that cannot be compiled, told so without waiting; nullopt
// when it can be.
std::optional<Outcome> Refusal(const kestrix::FileData& level, std::chrono::milliseconds limit) {
    BuildRun refused;
    refused.fname = BaseName(Q(level.Name));
    refused.error = CheckLevel(level);
    if (refused.error.isEmpty()) return std::nullopt;
    return FinishRun(refused, -1, false, limit);
}

} // namespace

Outcome CompileAndWait(const kestrix::FileData& level, std::chrono::milliseconds limit,
                       const std::function<void()>& onWait, StopSwitch* stop) {
    if (std::optional<Outcome> refused = Refusal(level, limit)) return *refused;
    BuildLockTry lock = WaitForBuildLock(limit, onWait, stop);
    if (!lock.lock) {
        BuildRun refused;
        refused.fname = BaseName(Q(level.Name));
        refused.error = lock.error;
        return FinishRun(refused, -1, false, limit, stop ? stop->Signal() : 0);
    }
    return RunHolding(level, *lock.lock, limit, stop, nullptr);
}

Outcome CompileHolding(const kestrix::FileData& level, BuildLock& lock, std::chrono::milliseconds limit,
                       StopSwitch* stop, InTurn* inTurn) {
    if (std::optional<Outcome> refused = Refusal(level, limit)) return *refused;
    return RunHolding(level, lock, limit, stop, inTurn);
}

} // namespace vantrel::modCompiler
