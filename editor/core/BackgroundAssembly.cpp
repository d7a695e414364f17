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
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

namespace vantrel {
namespace {

constexpr const char* kAssembler = "z80-unknown-coff-as";
// As long as the kit lets the assembler take: a text that takes longer has
// something wrong with it that a compile will tell.
constexpr int kTimeLimitMs = 60000;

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

// The text as the assembler gets it, written into a new private folder: its
// path, or empty and why not.
QString PrepareFolder(const QString& text, const QString& programFolder, QString* error) {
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
    QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("vantrel-check-XXXXXX")));
    if (!dir.isValid()) {
        *error = QStringLiteral("cannot make a private folder in %1").arg(QDir::tempPath());
        return {};
    }
    dir.setAutoRemove(false);
    QFile source(dir.filePath(QStringLiteral("src.asm")));
    if (!source.open(QIODevice::WriteOnly) ||
        source.write(prepared.text.data(), qint64(prepared.text.size())) != qint64(prepared.text.size()) ||
        !source.flush()) {
        *error = QStringLiteral("cannot write into %1").arg(dir.path());
        QDir(dir.path()).removeRecursively();
        return {};
    }
    return dir.path();
}

QStringList Arguments(const QString& programFolder) {
    QStringList args{QStringLiteral("-z80"), QStringLiteral("-colonless"), QStringLiteral("-o"),
                     QStringLiteral("src.o")};
    const QString corvane = CorvaneInc(programFolder);
    if (!corvane.isEmpty()) args << corvane;
    args << QStringLiteral("src.asm");
    return args;
}

void SetUp(QProcess& process, const QString& program, const QString& folder, const QString& programFolder) {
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

std::vector<AssemblerMessage> BackgroundAssembly::AssembleNow(const QString& text, const QString& programFolder,
                                                              bool* ran, const QString& assembler) {
    *ran = false;
    const QString program = FindAssembler(assembler);
    if (program.isEmpty()) return {};
    QString error;
    const QString folder = PrepareFolder(text, programFolder, &error);
    if (folder.isEmpty()) return {};
    QProcess process;
    SetUp(process, program, folder, programFolder);
    process.start();
    const bool done = process.waitForFinished(kTimeLimitMs);
    if (!done) {
        process.kill();
        process.waitForFinished();
    }
    const QString output = QString::fromLocal8Bit(process.readAllStandardError());
    QDir(folder).removeRecursively();
    if (!done || process.exitStatus() != QProcess::NormalExit) return {};
    *ran = true;
    return ReadMessages(output);
}

BackgroundAssembly::BackgroundAssembly(QObject* parent) : QObject(parent) {
    pause_ = new QTimer(this);
    pause_->setSingleShot(true);
    pause_->setInterval(500);
    connect(pause_, &QTimer::timeout, this, &BackgroundAssembly::Start);
    limit_ = new QTimer(this);
    limit_->setSingleShot(true);
    limit_->setInterval(kTimeLimitMs);
    connect(limit_, &QTimer::timeout, this, [this] {
        if (process_) process_->kill();
    });
}

BackgroundAssembly::~BackgroundAssembly() {
    if (process_) {
        disconnect(process_, nullptr, this, nullptr);
        process_->kill();
        process_->waitForFinished(5000);
        delete process_;
    }
    if (!folder_.isEmpty()) QDir(folder_).removeRecursively();
}

void BackgroundAssembly::SetPause(int milliseconds) { pause_->setInterval(milliseconds); }
void BackgroundAssembly::SetAssembler(const QString& program) { assembler_ = program; }
void BackgroundAssembly::SetProgramFolder(const QString& folder) { programFolder_ = folder; }

bool BackgroundAssembly::IsRunning() const { return process_ != nullptr || preparing_; }
QString BackgroundAssembly::WorkFolder() const { return folder_; }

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
        const QString made = PrepareFolder(text, folder, &error);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, run, made, error] {
                if (self)
                    self->Prepared(run, made, error);
                else if (!made.isEmpty())
                    QDir(made).removeRecursively();
            },
            Qt::QueuedConnection);
    });
}

void BackgroundAssembly::Prepared(quint64 run, const QString& folder, const QString& error) {
    preparing_ = false;
    if (run != run_) {
        // Typed again meanwhile.
        if (!folder.isEmpty()) QDir(folder).removeRecursively();
        if (pending_ && !pause_->isActive()) Start();
        return;
    }
    if (folder.isEmpty()) {
        Q_UNUSED(error);
        emit Finished({}, false);
        return;
    }
    const QString program = FindAssembler(assembler_);
    if (program.isEmpty()) {
        QDir(folder).removeRecursively();
        emit Finished({}, false);
        return;
    }
    folder_ = folder;
    process_ = new QProcess(this);
    SetUp(*process_, program, folder, programFolder_.isEmpty() ? ProgramFolder::AppPath() : programFolder_);
    connect(process_, &QProcess::finished, this, &BackgroundAssembly::Ended);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) Ended();
    });
    process_->setProperty("run", run);
    process_->start();
    limit_->start();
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
    process->deleteLater();
    QDir(folder_).removeRecursively();
    folder_.clear();
    if (current && !pending_) {
        if (!started)
            emit Finished({}, false);
        else if (clean)
            emit Finished(ReadMessages(output), true);
    }
    if (pending_ && !pause_->isActive()) Start();
}

} // namespace vantrel
