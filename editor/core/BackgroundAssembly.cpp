#include "core/BackgroundAssembly.h"

#include "core/ProgramFolder.h"

#include "crvkit/SourceRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel {
namespace {

constexpr const char* kAssembler = "z80-unknown-coff-as";
constexpr const char* kFolderPrefix = "vantrel-check-";

// The kit's Corvane.inc, which the kit assembles in front of every level set.
QString CorvaneInc(const QString& programFolder) {
    QStringList builds{QDir(programFolder).filePath(QStringLiteral("Build"))};
    builds << ProgramFolder::KitImages();
    for (const QString& build : builds) {
        const QString path = QDir(build).filePath(QStringLiteral("Tools/Corvane.inc"));
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

// Removes the folder at `path` and what it holds (files only: the assembler
// makes no folders), with calls that are safe in a signal handler.
void RemoveFolderNow(const char* path) {
    const int saved = errno;
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char buffer[4096];
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                struct Entry {
                    ino64_t inode;
                    off64_t next;
                    unsigned short length;
                    unsigned char type;
                    char name[1];
                };
                const auto* e = reinterpret_cast<const Entry*>(buffer + at);
                at += e->length;
                if (std::strcmp(e->name, ".") == 0 || std::strcmp(e->name, "..") == 0) continue;
                if (::unlinkat(fd, e->name, 0) != 0 && errno == EISDIR) ::unlinkat(fd, e->name, AT_REMOVEDIR);
            }
        }
        ::close(fd);
    }
    ::rmdir(path);
    errno = saved;
}

} // namespace

// A run's private folder, "vantrel-check-XXXXXX" in the temporary folder,
// held with flock while it lives and removed when it goes. A folder whose
// holder was killed outright is nobody's: RemoveDeadFolders takes it.
class AssemblyFolder {
public:
    static std::shared_ptr<AssemblyFolder> Make(QString* error) {
        const QByteArray temp = QFile::encodeName(QDir::tempPath());
        for (int round = 0; round < 8; ++round) {
            QByteArray pattern = temp + '/' + kFolderPrefix + "XXXXXX";
            if (!::mkdtemp(pattern.data())) break;
            const int fd = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;
            // Another process's sweep may take it between its making and its
            // holding: then it is gone, and a new one is made.
            struct stat held {};
            struct stat there {};
            if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && held.st_nlink > 0 &&
                ::lstat(pattern.constData(), &there) == 0 && there.st_ino == held.st_ino &&
                there.st_dev == held.st_dev) {
                auto folder = std::shared_ptr<AssemblyFolder>(new AssemblyFolder);
                folder->path_ = QFile::decodeName(pattern);
                folder->bytes_ = pattern;
                folder->hold_ = fd;
                return folder;
            }
            ::close(fd);
        }
        *error = QStringLiteral("cannot make a private folder in %1").arg(QDir::tempPath());
        return nullptr;
    }
    ~AssemblyFolder() {
        RemoveFolderNow(bytes_.constData());
        ::close(hold_);
    }
    AssemblyFolder(const AssemblyFolder&) = delete;
    AssemblyFolder& operator=(const AssemblyFolder&) = delete;

    const QString& Path() const { return path_; }
    const char* Bytes() const { return bytes_.constData(); }

private:
    AssemblyFolder() = default;
    QString path_;
    QByteArray bytes_;
    int hold_ = -1;
};

namespace {

// The folders of runs whose process was killed outright: every one of this
// user's that no process holds. Once a process, before its first run.
void RemoveDeadFolders() {
    static std::once_flag once;
    std::call_once(once, [] {
        const QDir temp(QDir::tempPath());
        const QStringList names = temp.entryList({QString::fromLatin1(kFolderPrefix) + QLatin1Char('*')},
                                                 QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& name : names) {
            const QByteArray path = QFile::encodeName(temp.filePath(name));
            const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat st {};
            if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
                RemoveFolderNow(path.constData());
            ::close(fd);
        }
    });
}

// The text as the assembler gets it, written into a new private folder; or
// null and why not.
std::shared_ptr<AssemblyFolder> PrepareFolder(const QString& text, const QString& programFolder, QString* error) {
    RemoveDeadFolders();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text) bytes += c.unicode() < 0x100 ? char(c.unicode()) : '?';
    crvkit::Prepared prepared = crvkit::PrepareSource(std::string_view(bytes.constData(), size_t(bytes.size())),
                                                      QFile::encodeName(programFolder).toStdString());
    // A line the kit refuses is left out (its number kept): the assembler
    // reads no file the kit would not let it read.
    if (!prepared.errors.empty()) {
        std::string kept;
        kept.reserve(prepared.text.size());
        size_t at = 0;
        int number = 1;
        size_t next = 0;
        while (at <= prepared.text.size()) {
            const size_t end = prepared.text.find('\n', at);
            const size_t stop = end == std::string::npos ? prepared.text.size() : end;
            while (next < prepared.errors.size() && prepared.errors[next].line < number) ++next;
            const bool refused = next < prepared.errors.size() && prepared.errors[next].line == number;
            if (!refused) kept.append(prepared.text, at, stop - at);
            if (end == std::string::npos) break;
            kept += '\n';
            at = end + 1;
            ++number;
        }
        prepared.text = std::move(kept);
    }
    std::shared_ptr<AssemblyFolder> dir = AssemblyFolder::Make(error);
    if (!dir) return nullptr;
    QFile source(QDir(dir->Path()).filePath(QStringLiteral("src.asm")));
    if (!source.open(QIODevice::WriteOnly) ||
        source.write(prepared.text.data(), qint64(prepared.text.size())) != qint64(prepared.text.size()) ||
        !source.flush()) {
        *error = QStringLiteral("cannot write into %1").arg(dir->Path());
        return nullptr;
    }
    return dir;
}

QStringList Arguments(const QString& programFolder) {
    QStringList args{QStringLiteral("-z80"), QStringLiteral("-colonless"), QStringLiteral("-o"),
                     QStringLiteral("src.o")};
    const QString corvane = CorvaneInc(programFolder);
    if (!corvane.isEmpty()) args << corvane;
    args << QStringLiteral("src.asm");
    return args;
}

// The limit `wanted`, as far as the process's own hard limit lets it.
rlimit Lowered(int resource, rlim_t soft, rlim_t hard) {
    rlimit now{RLIM_INFINITY, RLIM_INFINITY};
    ::getrlimit(resource, &now);
    if (now.rlim_max != RLIM_INFINITY) hard = std::min(hard, now.rlim_max);
    return {std::min(soft, hard), hard};
}

void SetUp(QProcess& process, const QString& program, const QString& folder, const QString& programFolder,
           const BackgroundAssembly::Limits& limits) {
    // In the child, before the assembler runs: killed when the thread that
    // starts it ends (the editor or the command, however it ends), and
    // limited in memory and processor time (SIGXCPU at the limit, SIGKILL
    // a second later).
    const pid_t parent = ::getpid();
    const rlim_t memory = rlim_t(limits.memoryMB) * 1024 * 1024;
    const rlimit space = Lowered(RLIMIT_AS, memory, memory);
    const rlimit cpu = Lowered(RLIMIT_CPU, rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds) + 1);
    process.setChildProcessModifier([parent, space, cpu] {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
        if (::setrlimit(RLIMIT_CPU, &cpu) != 0 || ::setrlimit(RLIMIT_AS, &space) != 0) ::_exit(127);
    });
    process.setProgram(program);
    process.setArguments(Arguments(programFolder));
    process.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C")); // messages that read the same everywhere
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
}

QString FindAssembler(const QString& given) {
    return given.isEmpty() ? QStandardPaths::findExecutable(QString::fromLatin1(kAssembler)) : given;
}

} // namespace

std::vector<AssemblerMessage> BackgroundAssembly::ReadMessages(const QString& output) {
    static const QRegularExpression kLine(QStringLiteral("^src\\.asm:([0-9]+): (Error|Warning|Info): (.*)$"));
    std::vector<AssemblerMessage> out;
    for (QStringView line : QStringView(output).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        const QRegularExpressionMatch m = kLine.match(line.toString());
        if (!m.hasMatch()) continue;
        const int number = m.capturedView(1).toInt();
        if (number < 1) continue;
        const QStringView kind = m.capturedView(2);
        out.push_back({number - 1,
                       kind == u"Error"     ? Severity::Error
                       : kind == u"Warning" ? Severity::Warning
                                            : Severity::Information,
                       m.captured(3)});
    }
    return out;
}

namespace {

// What a run that a limit stopped needed more than ("512 MB", "30 s"), or
// empty when it ended by itself: the wall-clock limit passed, the processor
// time limit's signal, or the assembler's own word that its memory ran out.
QString LimitReached(bool timedOut, QProcess::ExitStatus status, int code, const QString& output,
                     const BackgroundAssembly::Limits& limits) {
    if (timedOut) return QStringLiteral("%1 s").arg(limits.wallSeconds);
    if (status == QProcess::CrashExit && code == SIGXCPU) return QStringLiteral("%1 s").arg(limits.cpuSeconds);
    if (status == QProcess::NormalExit && code != 0 &&
        (output.contains(QLatin1String("out of memory")) || output.contains(QLatin1String("memory exhausted")) ||
         output.contains(QLatin1String("Cannot allocate memory"))))
        return QStringLiteral("%1 MB").arg(limits.memoryMB);
    return {};
}

// The messages of a run that ended: the assembler's own, and first, when a
// limit stopped it, that one on the first line.
std::vector<AssemblerMessage> RunMessages(const QString& needed, const QString& output) {
    std::vector<AssemblerMessage> messages = BackgroundAssembly::ReadMessages(output);
    if (!needed.isEmpty())
        messages.insert(messages.begin(), {0, Severity::Error, BackgroundAssembly::StoppedMessage(needed)});
    return messages;
}

// While a command waits for its assembler: SIGTERM, SIGINT or SIGHUP kill
// the assembler and remove its folder (with calls that are safe in a signal
// handler), then take their course as they would have.
constexpr int kEndings[] = {SIGTERM, SIGINT, SIGHUP};
std::atomic<bool> g_guarded{false};
char g_guardFolder[PATH_MAX];
volatile sig_atomic_t g_guardChild = 0;
struct sigaction g_guardOld[std::size(kEndings)];

void OnEndingWhileAssembling(int signal) {
    const pid_t child = g_guardChild;
    if (child > 0) {
        ::kill(child, SIGKILL);
        // Gone before its folder goes (left for its parent to collect).
        siginfo_t info;
        while (::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT | __WALL) < 0 && errno == EINTR) {}
    }
    if (g_guardFolder[0]) RemoveFolderNow(g_guardFolder);
    for (size_t i = 0; i < std::size(kEndings); ++i)
        if (kEndings[i] == signal) ::sigaction(signal, &g_guardOld[i], nullptr);
    ::raise(signal); // taken once this handler returns
}

class EndingGuard {
public:
    EndingGuard() {
        if (g_guarded.exchange(true)) return; // one command's run at a time
        active_ = true;
        g_guardFolder[0] = '\0';
        g_guardChild = 0;
        struct sigaction on {};
        on.sa_handler = OnEndingWhileAssembling;
        sigemptyset(&on.sa_mask);
        for (int s : kEndings) sigaddset(&on.sa_mask, s);
        for (size_t i = 0; i < std::size(kEndings); ++i) ::sigaction(kEndings[i], &on, &g_guardOld[i]);
    }
    // The folder to remove and the assembler to kill, once there.
    void Folder(const AssemblyFolder& folder) {
        if (active_ && std::strlen(folder.Bytes()) < sizeof g_guardFolder) std::strcpy(g_guardFolder, folder.Bytes());
    }
    void Child(qint64 pid) {
        if (active_) g_guardChild = sig_atomic_t(pid);
    }
    ~EndingGuard() {
        if (!active_) return;
        for (size_t i = 0; i < std::size(kEndings); ++i) ::sigaction(kEndings[i], &g_guardOld[i], nullptr);
        g_guardChild = 0;
        g_guarded = false;
    }
    EndingGuard(const EndingGuard&) = delete;
    EndingGuard& operator=(const EndingGuard&) = delete;

private:
    bool active_ = false;
};

} // namespace

QString BackgroundAssembly::StoppedMessage(const QString& needed) {
    return QCoreApplication::translate("BackgroundAssembly", "the assembler was stopped: it needed more than %1")
        .arg(needed);
}

std::vector<AssemblerMessage> BackgroundAssembly::AssembleNow(const QString& text, const QString& programFolder,
                                                              bool* ran, const QString& assembler,
                                                              const Limits& limits) {
    *ran = false;
    const QString program = FindAssembler(assembler);
    if (program.isEmpty()) return {};
    // From before the folder is made to after it is gone.
    EndingGuard guard;
    QString error;
    std::shared_ptr<AssemblyFolder> folder = PrepareFolder(text, programFolder, &error);
    if (!folder) return {};
    guard.Folder(*folder);
    QProcess process;
    SetUp(process, program, folder->Path(), programFolder, limits);
    process.start();
    if (!process.waitForStarted()) return {};
    guard.Child(process.processId());
    const bool done = process.waitForFinished(limits.wallSeconds * 1000);
    if (!done) {
        process.kill();
        process.waitForFinished();
    }
    folder.reset();
    const QString output = QString::fromLocal8Bit(process.readAllStandardError());
    const QString needed = LimitReached(!done, process.exitStatus(), process.exitCode(), output, limits);
    if (needed.isEmpty() && process.exitStatus() != QProcess::NormalExit) return {};
    *ran = true;
    return RunMessages(needed, output);
}

BackgroundAssembly::BackgroundAssembly(QObject* parent) : QObject(parent) {
    pause_ = new QTimer(this);
    pause_->setSingleShot(true);
    pause_->setInterval(500);
    connect(pause_, &QTimer::timeout, this, &BackgroundAssembly::Start);
    limit_ = new QTimer(this);
    limit_->setSingleShot(true);
    connect(limit_, &QTimer::timeout, this, [this] {
        if (!process_) return;
        timedOut_ = true;
        process_->kill();
    });
}

BackgroundAssembly::~BackgroundAssembly() {
    if (process_) {
        disconnect(process_, nullptr, this, nullptr);
        process_->kill();
        process_->waitForFinished(5000);
        delete process_;
    }
    folder_.reset();
}

void BackgroundAssembly::SetPause(int milliseconds) { pause_->setInterval(milliseconds); }
void BackgroundAssembly::SetAssembler(const QString& program) { assembler_ = program; }
void BackgroundAssembly::SetProgramFolder(const QString& folder) { programFolder_ = folder; }

bool BackgroundAssembly::IsRunning() const { return process_ != nullptr || preparing_; }
QString BackgroundAssembly::WorkFolder() const { return folder_ ? folder_->Path() : QString(); }

void BackgroundAssembly::Stop() {
    // Whatever is under way is for an old text: its results are dropped.
    ++run_;
    if (process_ || preparing_) ++stopped_;
    if (process_) process_->kill(); // Ended() tidies up once it has gone
}

void BackgroundAssembly::Schedule(const QString& text) {
    Stop();
    text_ = text;
    source_ = nullptr;
    pending_ = true;
    pause_->start();
}

void BackgroundAssembly::Schedule(std::function<QString()> text) {
    Stop();
    text_.clear();
    source_ = std::move(text);
    pending_ = true;
    pause_->start();
}

void BackgroundAssembly::Cancel() {
    Stop();
    pending_ = false;
    text_.clear();
    source_ = nullptr;
    pause_->stop();
}

void BackgroundAssembly::Start() {
    // One run at a time: a stopped one ends first, and Ended() starts this.
    if (!pending_ || process_ || preparing_) return;
    pending_ = false;
    preparing_ = true;
    ++started_;
    const quint64 run = ++run_;
    const QString folder = programFolder_.isEmpty() ? ProgramFolder::AppPath() : programFolder_;
    // Only the text goes to the worker; the folder it makes comes back to
    // this object, or is removed when the object has gone.
    QPointer<BackgroundAssembly> self(this);
    QThreadPool::globalInstance()->start([self, run, text = source_ ? source_() : text_, folder] {
        QString error;
        std::shared_ptr<AssemblyFolder> made = PrepareFolder(text, folder, &error);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, run, made = std::move(made)] {
                if (self) self->Prepared(run, made);
            },
            Qt::QueuedConnection);
    });
}

void BackgroundAssembly::Prepared(quint64 run, const std::shared_ptr<AssemblyFolder>& folder) {
    preparing_ = false;
    if (run != run_) {
        // Typed again meanwhile: the folder goes with the last reference to it.
        if (pending_ && !pause_->isActive()) Start();
        return;
    }
    if (!folder) {
        emit Finished({}, false);
        return;
    }
    const QString program = FindAssembler(assembler_);
    if (program.isEmpty()) {
        emit Finished({}, false);
        return;
    }
    folder_ = folder;
    timedOut_ = false;
    process_ = new QProcess(this);
    SetUp(*process_, program, folder->Path(), programFolder_.isEmpty() ? ProgramFolder::AppPath() : programFolder_,
          limits_);
    connect(process_, &QProcess::finished, this, &BackgroundAssembly::Ended);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) Ended();
    });
    process_->setProperty("run", run);
    process_->start();
    limit_->start(limits_.wallSeconds * 1000);
}

void BackgroundAssembly::Ended() {
    if (!process_) return;
    limit_->stop();
    QProcess* process = process_;
    process_ = nullptr;
    const bool started = process->error() != QProcess::FailedToStart;
    const QString output = QString::fromLocal8Bit(process->readAllStandardError());
    const bool current = process->property("run").toULongLong() == run_;
    const bool clean = process->exitStatus() == QProcess::NormalExit;
    const QString needed =
        started ? LimitReached(timedOut_, process->exitStatus(), process->exitCode(), output, limits_) : QString();
    process->deleteLater();
    folder_.reset();
    if (current && !pending_) {
        if (!started)
            emit Finished({}, false);
        else if (clean || !needed.isEmpty())
            emit Finished(RunMessages(needed, output), true);
    }
    if (pending_ && !pause_->isActive()) Start();
}

} // namespace vantrel
