#include "compiler/modCompiler.h"

#include "platform/error.h"
#include "platform/files.h"
#include "platform/process.h"
#include "core/ProgramFolder.h"

#include <kestrix/FileTools.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <exception>

namespace modCompiler {
namespace {

// The kit's own files in Build/Tools. A level set may be named like one of
// them ("Build.crv"); the clean-up deletes the base name without an
// extension, and must never take the kit with it.
const char* const kKitFiles[] = {"Build", "crvpack", "Corvane.inc"};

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

// Copies src over dst through a temporary file in dst's folder, so dst is
// either the old program or the whole new one. False when nothing was copied.
bool CopyReplacing(const QString& src, const QString& dst) {
    if (!QFileInfo(src).isFile()) return false;
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QSaveFile out(dst);
    if (!out.open(QIODevice::WriteOnly)) return false;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) {
            out.cancelWriting();
            return false;
        }
        if (n == 0) break;
        if (out.write(buffer, n) != n) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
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

QString KitPath() { return ProgramFolder::KitPath(); }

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
        return QStringLiteral("\"%1\" cannot be compiled: a level set's file name is a name followed by \".crv\".").arg(name);
    if (!CarriesInScript(fname))
        return QStringLiteral("The level set's name holds a quote or a control character, which the build "
                              "script cannot carry. Rename the file and compile it again.");
    if (!CarriesInScript(ProgramFolder::AppPath()))
        return QStringLiteral("The program folder's path holds a quote or a control character, which the "
                              "build script cannot carry. Move the editor to another folder.");
    if (!SameFolder(Q(level.Path), ProgramFolder::BuildPath()) && !CarriesInScript(Q(level.Path)))
        return QStringLiteral("The level set's folder holds a quote or a control character, which the build "
                              "script cannot carry. Move the level set to another folder.");
    return {};
}

QByteArray BuildScriptText(const kestrix::FileData& level) {
    // Names and paths go into the script as the file system's own bytes.
    QByteArray call = "Call Build " + QFile::encodeName(BaseName(Q(level.Name)));
    if (!SameFolder(Q(level.Path), ProgramFolder::BuildPath()))
        call += " \"" + QFile::encodeName(Q(level.Path)) + '"';
    const QByteArray lines[] = {
        "@echo Off",
        QByteArray("echo ") + EchoStart,
        "cd " + QFile::encodeName(KitPath()),
        call,
        QByteArray("echo ") + EchoEnd,
        "Exit",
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
        platform::FileFlush(script.Number);
    } catch (...) {
        platform::FileClose(script.Number);
        throw;
    }
    platform::FileClose(script.Number);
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
        run.error = QStringLiteral("The build script's output could not be captured: %1.").arg(run.output->errorString());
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

QStringList Collection::Missing() const {
    QStringList missing;
    for (size_t i = 0; i < Models.size(); ++i)
        if (programs[i].isEmpty()) missing << QString::fromLatin1(Models[i].calculator);
    return missing;
}

Collection CollectOutputs(const QString& fname) {
    const QString build = ProgramFolder::BuildPath();
    const QString kit = KitPath();
    for (const char* folder : ModelFolders) QDir().mkdir(build + QLatin1Char('/') + QLatin1String(folder));

    Collection c;
    const bool usable = IsPlainName(fname);
    if (usable) {
        for (size_t i = 0; i < Models.size(); ++i) {
            const QString file = fname + QLatin1String(Models[i].extension);
            const QString target = build + QLatin1Char('/') + QLatin1String(Models[i].folder) + QLatin1Char('/') + file;
            if (CopyReplacing(kit + file, target)) c.programs[i] = target;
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

Outcome CompileAndWait(const kestrix::FileData& level, std::chrono::milliseconds limit) {
    const BuildRun run = CompileLevel(level);
    if (!run.error.isEmpty()) return FinishRun(run, -1, false);
    std::optional<int> status = platform::WaitForProcess(run.pid, limit);
    bool stopped = false;
    if (!status && platform::StopProcess(run.pid)) {
        stopped = true;
        status = platform::WaitForProcess(run.pid, std::chrono::seconds(30));
    }
    return FinishRun(run, status.value_or(-1), stopped, limit);
}

} // namespace modCompiler
