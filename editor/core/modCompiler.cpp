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
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QThread>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/file.h>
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

// A lock file that names no process is no compile's, and QLockFile (whose
// staleness by age is off) would never take it over: a symbolic link
// planted in its place, or a file left without its contents by a crash
// right after it was made. It is removed (a link itself, never what it
// points to), so compiles do not wait for it in vain. Compiles that find
// it at once take turns through a second lock, so none removes the real
// lock another has just made in its place.
bool RemoveForeignLock(const QLockFile& lock) {
    const QString path = BuildLockPath();
    QLockFile removing(path + QStringLiteral(".rmlock"));
    removing.setStaleLockTime(0);
    if (!removing.tryLock(0)) return false;
    const QFileInfo info(path);
    if (info.isSymLink()) return QFile::remove(path);
    qint64 pid = 0;
    QString host, app;
    if (!info.exists() || lock.getLockInfo(&pid, &host, &app)) return false;
    // One just made is given the moment it takes to write its contents.
    if (info.lastModified().msecsTo(QDateTime::currentDateTime()) < 5000) return false;
    return QFile::remove(path);
}

void RemoveFile(const QString& path) {
    if (QFileInfo(path).isDir()) return;
    QFile::remove(path);
}

QString ReadKitMessages(const BuildRun& run) {
    if (!run.output) return {};
    QFile f(run.output->fileName());
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = f.read(kMessageLimit);
    const bool cut = !f.atEnd();
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(bytes).split(u'\n')) {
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

} // namespace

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
            "build script cannot carry. Move the editor to another folder.");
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

namespace {

// What QLockFile writes into its lock file, so that QLockFile reads this
// lock's holder as its own: process id, program name (as the system names
// the running program), host, machine id, boot id.
QByteArray LockFileText() {
    QString program = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName();
    if (program.isEmpty()) program = QCoreApplication::applicationName();
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' + program.toUtf8() + '\n' +
           QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() +
           '\n';
}

// Locks the whole open file as QLockFile does (flock, and fcntl for network
// file systems), so no one takes it for a dead holder's while it is held.
void LockNatively(int fd) {
    ::flock(fd, LOCK_EX | LOCK_NB);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ::fcntl(fd, F_SETLK, &whole);
}

// Makes the lock file at `path` when there is none: its descriptor, or -1
// with the errno value in `error` (EEXIST: there is one already; a symbolic
// link counts as one).
int MakeLockFile(const QByteArray& path, int& error) {
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    LockNatively(fd);
    const QByteArray text = LockFileText();
    for (qsizetype done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + done, static_cast<size_t>(text.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            ::unlink(path.constData());
            ::close(fd);
            return -1;
        }
        done += n;
    }
    return fd;
}

} // namespace

BuildLock::~BuildLock() {
    if (fd_ < 0) return; // takenOver_ gives itself back
    // Only the file this lock made, should anyone have put another in its place.
    struct stat held {
    }, there{};
    if (::fstat(fd_, &held) == 0 && ::lstat(path_.constData(), &there) == 0 && held.st_dev == there.st_dev &&
        held.st_ino == there.st_ino)
        ::unlink(path_.constData());
    ::close(fd_);
}

BuildLockTry TryBuildLock() {
    BuildLockTry result;
    const QByteArray path = QFile::encodeName(BuildLockPath());
    auto made = [&](int fd) {
        result.lock.reset(new BuildLock);
        result.lock->path_ = path;
        result.lock->fd_ = fd;
    };
    int error = 0;
    if (const int fd = MakeLockFile(path, error); fd >= 0) {
        made(fd);
        return result;
    }
    if (error == EEXIST) {
        // Another compile's lock, one whose compile has died, or a file that
        // names no compile.
        auto other = std::make_unique<QLockFile>(BuildLockPath());
        // A compile may run for as long as the kit's time limit and more:
        // only a lock whose process has died is stale, never one that is
        // merely old.
        other->setStaleLockTime(0);
        if (other->tryLock(0)) {
            result.lock.reset(new BuildLock);
            result.lock->takenOver_ = std::move(other);
            return result;
        }
        if (other->error() != QLockFile::LockFailedError) {
            error = other->error() == QLockFile::PermissionError ? EACCES : ENOSPC;
        } else {
            if (!RemoveForeignLock(*other)) return result; // busy
            if (const int fd = MakeLockFile(path, error); fd >= 0) {
                made(fd);
                return result;
            }
            if (error == EEXIST) return result; // another compile was quicker
        }
    }
    const bool denied = error == EACCES || error == EPERM || error == EROFS;
    result.error = QStringLiteral("The build lock %1 cannot be made (%2), so the level set was not compiled.")
                       .arg(BuildLockPath(),
                            denied ? QStringLiteral("permission denied") : QStringLiteral("the disk may be full"));
    return result;
}

QString LockWaitFailure(std::chrono::milliseconds limit) {
    return QStringLiteral(
               "Another compile in this program folder (%1) was still running after %2 seconds, so "
               "this level set was not compiled. Compile it again when the other compile has ended.")
        .arg(ProgramFolder::BuildPath(), QString::number(limit.count() / 1000.0));
}

BuildLockTry WaitForBuildLock(std::chrono::milliseconds limit, const std::function<void()>& onWait) {
    const QDeadlineTimer deadline(limit);
    BuildLockTry attempt = TryBuildLock();
    if (!attempt.Busy()) return attempt;
    if (onWait) onWait();
    for (;;) {
        if (deadline.hasExpired()) {
            attempt.error = LockWaitFailure(limit);
            return attempt;
        }
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(100, deadline.remainingTime() + 1)));
        attempt = TryBuildLock();
        if (!attempt.Busy()) return attempt;
    }
}

BuildRun CompileLevel(const kestrix::FileData& level) {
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

    run.output = std::make_shared<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/vantrel-compile-XXXXXX.log"));
    if (!run.output->open()) {
        run.error =
            QStringLiteral("The build script's output could not be captured: %1.").arg(run.output->errorString());
        return run;
    }
    platform::ProcessRequest request;
    request.program = QFile::encodeName(Q(script.Address)).toStdString();
    request.style = platform::WindowStyle::NormalFocus;
    request.outputFile = QFile::encodeName(run.output->fileName()).toStdString();
    try {
        run.pid = platform::StartProcess(request);
    } catch (const std::exception& e) {
        run.error = QStringLiteral("The build script %1 could not be started: %2.")
                        .arg(Q(script.Address), QString::fromLocal8Bit(e.what()));
    }
    return run;
}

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

Collection CollectOutputs(const QString& fname) {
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
    for (const char* name : kCommonLeftovers) RemoveFile(kit + QLatin1String(name));
    if (usable) {
        bool kitFile = false;
        for (const char* own : kKitFiles) kitFile = kitFile || fname == QLatin1String(own);
        if (!kitFile) RemoveFile(kit + fname);
        RemoveFile(kit + fname + QStringLiteral(".lst"));
        RemoveFile(kit + fname + QStringLiteral(".asm"));
    }
    for (const char* name : kLateLeftovers) RemoveFile(kit + QLatin1String(name));
    return c;
}

bool Outcome::Succeeded() const {
    return startError.isEmpty() && !stopped && exitStatus == 0 && collection.AllCollected();
}

QString Outcome::FailureReport() const {
    if (Succeeded()) return {};
    QStringList lines;
    if (!startError.isEmpty()) lines << startError;
    lines << collection.Problems();
    if (stopped)
        lines << QStringLiteral("The build kit was still running after %1 seconds and was stopped.")
                     .arg(QString::number(limit.count() / 1000.0));
    const QStringList missing = collection.Missing();
    if (!missing.isEmpty()) lines << QStringLiteral("Missing: %1.").arg(missing.join(QStringLiteral(", ")));
    if (startError.isEmpty() && !stopped && exitStatus != 0 && kitMessages.isEmpty())
        lines << QStringLiteral("The build kit ended with status %1.").arg(exitStatus);
    if (!kitMessages.isEmpty()) lines << QString() << kitMessages;
    return lines.join(u'\n');
}

Outcome FinishRun(const BuildRun& run, int exitStatus, bool stopped, std::chrono::milliseconds limit) {
    Outcome o;
    o.limit = limit;
    o.fname = run.fname;
    o.startError = run.error;
    o.stopped = stopped;
    o.exitStatus = exitStatus;
    o.kitMessages = ReadKitMessages(run);
    // A script that never started left nothing to collect.
    if (run.error.isEmpty()) o.collection = CollectOutputs(run.fname);
    return o;
}

Outcome CompileAndWait(const kestrix::FileData& level, std::chrono::milliseconds limit,
                       const std::function<void()>& onWait) {
    // A level set that cannot be compiled is told so without waiting.
    BuildRun refused;
    refused.fname = BaseName(Q(level.Name));
    refused.error = CheckLevel(level);
    if (!refused.error.isEmpty()) return FinishRun(refused, -1, false, limit);

    const BuildLockTry lock = WaitForBuildLock(limit, onWait);
    if (!lock.lock) {
        refused.error = lock.error;
        return FinishRun(refused, -1, false, limit);
    }
    const BuildRun run = CompileLevel(level);
    if (!run.error.isEmpty()) return FinishRun(run, -1, false, limit);
    std::optional<int> status = platform::WaitForProcess(run.pid, limit);
    bool stopped = false;
    if (!status && platform::StopProcess(run.pid)) {
        stopped = true;
        status = platform::WaitForProcess(run.pid, std::chrono::seconds(30));
    }
    return FinishRun(run, status.value_or(-1), stopped, limit);
}

} // namespace vantrel::modCompiler
