// The assembly in the background while a level set is typed: the real
// assembler's messages at their lines; a run stopped as soon as the text
// changes again (its assembler gone, its messages never told, its private
// folder removed) and the next one started; never a file in the build
// folder, never the build lock; the kit's include mapping and its refusals
// applied before the assembler reads the text. The fence around the
// assembler: its memory, processor-time and wall-clock limits, each said as
// an error on the first line; and however `vantrel --check` or the editor
// ends (SIGTERM, SIGINT, SIGHUP, SIGKILL), its assembler ends with it and
// its private folder goes (after SIGKILL, with the next run).
#include "CoreTestSupport.h"
#include "core/BackgroundAssembly.h"
#include "core/BuildLock.h"
#include "core/modCompiler.h"

#include "testsupport/Process.h"

#include <QDirIterator>
#include <QStandardPaths>
#include <QtTest>

#include <signal.h>
#include <sys/wait.h>

using namespace vantrel;

namespace {

QString Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// Every file and folder under `folder`, with its size and time.
QStringList Snapshot(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        out << QStringLiteral("%1 %2 %3").arg(f.filePath()).arg(f.size()).arg(f.lastModified().toMSecsSinceEpoch());
    }
    out.sort();
    return out;
}

// Running (a process that has ended but is not collected yet counts as gone).
bool Alive(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

QString AppDir() { return qEnvironmentVariable("CORVANE_APP_DIR"); }

// An environment variable set while it lives.
class Env {
public:
    Env(const char* name, const QByteArray& value) : name_(name), had_(qEnvironmentVariableIsSet(name)) {
        old_ = qgetenv(name);
        qputenv(name, value);
    }
    ~Env() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// The private folders of runs in the temporary folder `tmp`.
QStringList RunFolders(const QString& tmp) {
    return QDir(tmp).entryList({"vantrel-check-*"}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

// The stand-in assembler's process id, once a run in `tmp` has started it.
pid_t StandIn(const QString& tmp) {
    for (const QString& folder : RunFolders(tmp)) {
        QFile f(tmp + "/" + folder + "/pid");
        if (f.open(QIODevice::ReadOnly)) return pid_t(f.readAll().trimmed().toInt());
    }
    return 0;
}

} // namespace

class BackgroundAssemblyTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestRoot> root;

    void LayKitFiles() {
        QDir().mkpath(root->Build("Tools"));
        QVERIFY(QFile::copy(QStringLiteral(KIT_DIR "/Corvane.inc"), root->Build("Tools/Corvane.inc")));
        QVERIFY(QFile::copy(QStringLiteral(KIT_DIR "/Patterns.inc"), root->Build("Patterns.inc")));
    }

private slots:
    void init() {
        root = std::make_unique<TestRoot>();
        LayKitFiles();
    }
    void cleanup() { root.reset(); }

    void aRunStopsWhenTypingResumesAndNeverTouchesTheBuildFolder() {
        const QStringList before = Snapshot(root->Build(QString()));
        BackgroundAssembly assembly;
        assembly.SetAssembler(QStringLiteral(TOOL_FIXTURES "/slow-assembler"));
        assembly.SetProgramFolder(root->dir.path());
        assembly.SetPause(0);
        int finished = 0;
        connect(&assembly, &BackgroundAssembly::Finished, this, [&finished] { ++finished; });

        const QString text = QStringLiteral(
            "    .db \"ABC     \"\n"
            "    .include \"Build\\Patterns.inc\"\n"
            "    .incbin \"../outside\"\n"
            "    .dw ZigZag\n");
        assembly.Schedule(text);
        QTRY_VERIFY_WITH_TIMEOUT(!assembly.WorkFolder().isEmpty(), 30000);
        const QString folder = assembly.WorkFolder();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + "/pid"), 30000);
        const pid_t pid = Read(folder + "/pid").trimmed().toInt();
        QVERIFY(pid > 0 && Alive(pid));

        // A private folder in the temporary folder, nowhere near the build folder.
        QVERIFY2(folder.startsWith(QDir::tempPath() + "/vantrel-check-"), qPrintable(folder));
        QVERIFY(!folder.startsWith(root->dir.path()));
        // The assembler as the kit runs it: Corvane.inc first, the text after.
        QCOMPARE(Read(folder + "/args").split('\n', Qt::SkipEmptyParts),
                 QStringList({"-z80", "-colonless", "-o", "src.o", root->Build("Tools/Corvane.inc"), "src.asm"}));
        // Include paths mapped as the kit maps them; a refused line left out,
        // its line number kept.
        const QStringList source = Read(folder + "/src.asm").split('\n');
        QCOMPARE(source.size(), 5);
        QCOMPARE(source[1], "    .include \"" + QFileInfo(root->Build("Patterns.inc")).canonicalFilePath() + "\"");
        QCOMPARE(source[2], QString());
        QCOMPARE(source[3], QString("    .dw ZigZag"));
        // The build lock is free: a compile could run meanwhile.
        {
            BuildLockTry lock = TryBuildLock(modCompiler::BuildLockPath());
            QVERIFY2(lock.lock, qPrintable(lock.error));
        }

        // Typing again stops the run: its assembler goes, its folder goes,
        // its messages are never told; the next run begins, with the text as
        // it is when that run starts (read then, as the editor asks).
        QString typed = text + "    .db 1\n";
        assembly.Schedule([&typed] { return typed; });
        typed += "    .db 2\n";
        QTRY_VERIFY_WITH_TIMEOUT(!Alive(pid), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(folder).exists(), 30000);
        QCOMPARE(assembly.Stopped(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!assembly.WorkFolder().isEmpty() && assembly.WorkFolder() != folder, 30000);
        const QString second = assembly.WorkFolder();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(second + "/pid"), 30000);
        const pid_t pid2 = Read(second + "/pid").trimmed().toInt();
        QCOMPARE(assembly.Started(), 2);
        QCOMPARE(Read(second + "/src.asm").split('\n').mid(4, 2), QStringList({"    .db 1", "    .db 2"}));

        // Cancelled (the window closed): the same.
        assembly.Cancel();
        QTRY_VERIFY_WITH_TIMEOUT(!Alive(pid2), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!assembly.IsRunning(), 30000);
        QVERIFY(!QDir(second).exists());
        QCOMPARE(finished, 0);
        QCOMPARE(Snapshot(root->Build(QString())), before);
    }

    void theAssemblersMessagesAtTheirLines() {
        if (QStandardPaths::findExecutable("z80-unknown-coff-as").isEmpty())
            QSKIP("z80-unknown-coff-as (binutils-z80) is not installed");
        const QStringList before = Snapshot(root->Build(QString()));
        BackgroundAssembly assembly;
        assembly.SetProgramFolder(root->dir.path());
        assembly.SetPause(0);
        std::vector<AssemblerMessage> got;
        bool ran = false, done = false;
        connect(&assembly, &BackgroundAssembly::Finished, this,
                [&](const std::vector<AssemblerMessage>& messages, bool didRun) {
                    got = messages;
                    ran = didRun;
                    done = true;
                });
        const QString text = QStringLiteral("    .db 300\n    ldx a,5\n    .dw pattern\n");
        assembly.Schedule(text);
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QVERIFY(ran);
        QCOMPARE(got.size(), size_t(2));
        QCOMPARE(got[0].line, 0);
        QCOMPARE(got[0].severity, Severity::Warning);
        QCOMPARE(got[0].message, QString("8-bit overflow (+300)"));
        QCOMPARE(got[1].line, 1);
        QCOMPARE(got[1].severity, Severity::Error);
        QCOMPARE(got[1].message, QString("Unknown instruction `ldx'"));
        QTRY_VERIFY_WITH_TIMEOUT(!assembly.IsRunning(), 30000);

        // The same at once, as --check runs it.
        bool now = false;
        const std::vector<AssemblerMessage> again = BackgroundAssembly::AssembleNow(text, root->dir.path(), &now);
        QVERIFY(now);
        QCOMPARE(again.size(), size_t(2));
        QCOMPARE(again[1].message, got[1].message);
        QCOMPARE(Snapshot(root->Build(QString())), before);
    }

    void noAssemblerNoMessages() {
        BackgroundAssembly assembly;
        assembly.SetAssembler(root->dir.filePath("no-such-assembler"));
        assembly.SetProgramFolder(root->dir.path());
        assembly.SetPause(0);
        bool done = false, ran = true;
        connect(&assembly, &BackgroundAssembly::Finished, this, [&](const std::vector<AssemblerMessage>&, bool r) {
            done = true;
            ran = r;
        });
        assembly.Schedule(QStringLiteral("    .db 1\n"));
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QVERIFY(!ran);
        QTRY_VERIFY_WITH_TIMEOUT(!assembly.IsRunning(), 30000);
    }

    // The limits: a run that needs more memory, processor time or time
    // than it may have is stopped, and says so as an error on the first
    // line; its folder goes. In the background and at once (--check).
    void aRunThatReachesALimitIsStoppedAndSaysSo_data() {
        QTest::addColumn<QString>("assembler"); // empty: the real one
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("memoryMB");
        QTest::addColumn<int>("cpuSeconds");
        QTest::addColumn<int>("wallSeconds");
        QTest::addColumn<QString>("says");
        QTest::newRow("memory") << QString() << "    .db 1\n    .rept 100000000\n    .db 1\n    .endr\n"
                                << 512 << 30 << 60 << "the assembler was stopped: it needed more than 512 MB";
        QTest::newRow("processor time") << QStringLiteral(TOOL_FIXTURES "/spinning-assembler") << "    .db 1\n"
                                        << 512 << 1 << 60 << "the assembler was stopped: it needed more than 1 s";
        QTest::newRow("time") << QStringLiteral(TOOL_FIXTURES "/slow-assembler") << "    .db 1\n"
                              << 512 << 30 << 1 << "the assembler was stopped: it needed more than 1 s";
    }
    void aRunThatReachesALimitIsStoppedAndSaysSo() {
        QFETCH(QString, assembler);
        QFETCH(QString, text);
        QFETCH(int, memoryMB);
        QFETCH(int, cpuSeconds);
        QFETCH(int, wallSeconds);
        QFETCH(QString, says);
        if (assembler.isEmpty() && QStandardPaths::findExecutable("z80-unknown-coff-as").isEmpty())
            QSKIP("z80-unknown-coff-as (binutils-z80) is not installed");
        QTemporaryDir tmp;
        Env temp("TMPDIR", QFile::encodeName(tmp.path()));
        const BackgroundAssembly::Limits limits{memoryMB, cpuSeconds, wallSeconds};

        BackgroundAssembly assembly;
        assembly.SetAssembler(assembler);
        assembly.SetProgramFolder(root->dir.path());
        assembly.SetLimits(limits);
        assembly.SetPause(0);
        std::vector<AssemblerMessage> got;
        bool ran = false, done = false;
        connect(&assembly, &BackgroundAssembly::Finished, this,
                [&](const std::vector<AssemblerMessage>& messages, bool didRun) {
                    got = messages;
                    ran = didRun;
                    done = true;
                });
        assembly.Schedule(text);
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QVERIFY(ran);
        QVERIFY(!got.empty());
        QCOMPARE(got[0].line, 0);
        QCOMPARE(got[0].severity, Severity::Error);
        QCOMPARE(got[0].message, says);
        QTRY_VERIFY_WITH_TIMEOUT(!assembly.IsRunning(), 30000);
        QCOMPARE(RunFolders(tmp.path()), QStringList());

        bool now = false;
        const std::vector<AssemblerMessage> again =
            BackgroundAssembly::AssembleNow(text, root->dir.path(), &now, assembler, limits);
        QVERIFY(now);
        QVERIFY(!again.empty());
        QCOMPARE(again[0].message, says);
        QCOMPARE(RunFolders(tmp.path()), QStringList());
    }

    // However the program that started the assembler ends, the assembler
    // ends with it and its private folder goes: at once when the program
    // ends by a signal it can answer, with the next run (of any editor or
    // --check) after SIGKILL.
    void theAssemblerEndsWithWhatStartedIt_data() {
        QTest::addColumn<QString>("program"); // "check" or "editor"
        QTest::addColumn<int>("signal");
        QTest::newRow("--check, SIGTERM") << "check" << SIGTERM;
        QTest::newRow("--check, SIGINT") << "check" << SIGINT;
        QTest::newRow("--check, SIGHUP") << "check" << SIGHUP;
        QTest::newRow("--check, SIGKILL") << "check" << SIGKILL;
        QTest::newRow("the editor, SIGTERM") << "editor" << SIGTERM;
        QTest::newRow("the editor, SIGKILL") << "editor" << SIGKILL;
    }
    void theAssemblerEndsWithWhatStartedIt() {
        QFETCH(QString, program);
        QFETCH(int, signal);
        QVERIFY2(QFile::exists(AppDir() + "/vantrel"), "vantrel is not built");
        QTemporaryDir tmp, bin, config, state;
        // The stand-in that never ends, found as the assembler.
        QVERIFY(QFile::link(QStringLiteral(TOOL_FIXTURES "/slow-assembler"), bin.filePath("z80-unknown-coff-as")));
        const QString level = root->dir.filePath("ABC.crv");
        {
            QFile f(level);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("    .db \"ABC     \"\r\n    .db 1\r\n");
        }
        QProcess run;
        {
            Env temp("TMPDIR", QFile::encodeName(tmp.path()));
            Env path("PATH", QFile::encodeName(bin.path()) + ":" + qgetenv("PATH"));
            Env xdgConfig("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
            Env xdgState("XDG_STATE_HOME", QFile::encodeName(state.path()));
            testsupport::ProcessOptions options;
            options.display = program == "editor"; // the offscreen platform
            testsupport::StartProcess(run, AppDir() + "/vantrel",
                                      program == "check" ? QStringList{"--check", level, "--root", root->dir.path()}
                                                         : QStringList{"--root", root->dir.path(), level},
                                      options);
        }
        QVERIFY(run.waitForStarted(60000));
        QTRY_VERIFY2_WITH_TIMEOUT(StandIn(tmp.path()) > 0, run.readAllStandardError().constData(), 120000);
        const pid_t assembler = StandIn(tmp.path());
        QVERIFY(Alive(assembler));
        QCOMPARE(::kill(pid_t(run.processId()), signal), 0);
        QVERIFY(run.waitForFinished(60000));
        const QByteArray err = run.readAllStandardError();
        // Ended by that signal (the editor closes normally on SIGTERM and
        // says so in its status).
        if (program == "editor" && signal == SIGTERM)
            QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 128 + SIGTERM, err.constData());
        else
            QVERIFY2(run.exitStatus() == QProcess::CrashExit && run.exitCode() == signal, err.constData());
        QTRY_VERIFY_WITH_TIMEOUT(!Alive(assembler), 30000);
        if (signal != SIGKILL) {
            QCOMPARE(RunFolders(tmp.path()), QStringList());
            return;
        }
        // Killed outright: the folder stays until the next run removes it.
        QCOMPARE(RunFolders(tmp.path()).size(), 1);
        if (QStandardPaths::findExecutable("z80-unknown-coff-as").isEmpty())
            QSKIP("z80-unknown-coff-as (binutils-z80) is not installed: no next run");
        Env temp("TMPDIR", QFile::encodeName(tmp.path()));
        testsupport::ProcessOptions options;
        options.display = false;
        const testsupport::ProcessRun next =
            testsupport::RunProcess(AppDir() + "/vantrel", {"--check", level, "--root", root->dir.path()}, options);
        QVERIFY2(next.code == 0 || next.code == 1, next.Describe());
        QCOMPARE(RunFolders(tmp.path()), QStringList());
    }

    void readsTheAssemblersLines_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("read");
        QTest::newRow("error") << "src.asm: Assembler messages:\nsrc.asm:3: Error: junk at end of line\n"
                               << "2 0 junk at end of line";
        QTest::newRow("warning") << "src.asm:12: Warning: 8-bit overflow (+300)\r\n"
                                 << "11 1 8-bit overflow (+300)";
        QTest::newRow("note") << "src.asm:1: Info: macro invoked from here\n"
                              << "0 2 macro invoked from here";
        QTest::newRow("another file's line") << "/x/Build/Tools/Corvane.inc:2: Error: bad\n"
                                             << "";
        QTest::newRow("no line") << "src.asm: Error: can't open\nsrc.asm:0: Error: x\n"
                                 << "";
    }
    void readsTheAssemblersLines() {
        QFETCH(QString, output);
        QFETCH(QString, read);
        QStringList out;
        for (const AssemblerMessage& m : BackgroundAssembly::ReadMessages(output))
            out << QStringLiteral("%1 %2 %3").arg(m.line).arg(int(m.severity)).arg(m.message);
        QCOMPARE(out.join('\n'), read);
    }
};

QTEST_GUILESS_MAIN(BackgroundAssemblyTest)
#include "background_assembly_test.moc"
