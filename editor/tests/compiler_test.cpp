// The compile driver without a window: the build script's exact bytes, the
// names it refuses, the collection (copy first, delete after, the kit's own
// files never), and a script's end as a compile sees it.
#include "CoreTestSupport.h"
#include "core/ProgramFolder.h"
#include "core/modCompiler.h"
#include "platform/error.h"
#include "platform/faults.h"
#include "platform/files.h"
#include "testsupport/SmallDisk.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vantrel;
using namespace vantrel::modCompiler;
using testsupport::SmallDisk;

namespace {

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

class Compiler : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.filePath("Corvane Editor");
        ProgramFolder::SetAppPath(root_);
        ASSERT_TRUE(QDir().mkpath(Tools()));
        for (const char* own : {"Build", "Corvane.inc"}) Write(Tools() + own, "kit");
    }
    QString Build() const { return root_ + "/Build"; }
    // A model's program for `name` in its folder.
    QString Program(size_t model, const QString& name) const {
        return Build() + "/" + Models[model].folder + "/" + name + Models[model].extension;
    }
    // Every model folder holds an old program of `name`.
    void OldPrograms(const QString& name) {
        for (size_t i = 0; i < Models.size(); ++i) {
            QDir().mkpath(Build() + "/" + Models[i].folder);
            Write(Program(i, name), "old");
        }
    }
    // Nothing but the given names in a folder (no half-made copy).
    QStringList FolderFiles(const QString& folder) const {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    QString Tools() const { return root_ + "/Build/Tools/"; }
    QStringList ToolsFiles() const { return QDir(Tools()).entryList(QDir::Files, QDir::Name); }
    // The five outputs and every intermediate the kit may leave for `name`.
    void KitLeaves(const QString& name) {
        for (const auto& m : Models) Write(Tools() + name + m.extension, QByteArray("program ") + m.extension);
        for (const QString& f : {QString("temp.lst"), QString("temp.z80"), name, name + ".lst", name + ".asm",
                                 QString("level86.lst"), QString("Level85m.lst")})
            Write(Tools() + f, "left");
    }
    // A kit of the given shell text in place of the real one.
    void FakeKit(const QByteArray& body) {
        Write(Tools() + "Build", "#!/bin/sh\n" + body);
        QFile::setPermissions(Tools() + "Build", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QTemporaryDir dir_;
    QString root_;
};

TEST_F(Compiler, ScriptHasSixLinesAndTheSourceFolderOnlyWhenItIsElsewhere) {
    const QByteArray cd = "cd " + QFile::encodeName(root_) + "/Build/Tools/\r\n";
    auto script = [&](const QByteArray& call) {
        return "@echo Off\r\necho Compiling...\r\n" + cd + call + "\r\necho Finished compiling.\r\nExit\r\n";
    };
    const QString elsewhere = dir_.filePath("my $(levels);&");
    QDir().mkpath(elsewhere);
    QFile::link(Build(), dir_.filePath("link"));
    struct Case {
        QString folder, name;
        QByteArray call;
    } cases[] = {
        {Build(), "ABC     .crv", "Call Build ABC     "},
        {Build(), "Q.crv", "Call Build Q"},
        {Build() + "/", "Q.CRV", "Call Build Q"},
        {dir_.filePath("link"), "Q.crv", "Call Build Q"}, // the build folder by another path
        {elsewhere, "Caf\u00e9 1.crv", "Call Build Caf\xc3\xa9 1 \"" + QFile::encodeName(elsewhere) + "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(BuildScriptText(LevelRecord(c.folder, c.name)), script(c.call));
    }

    // Written through a file number, replacing a longer old script whole.
    Write(Build() + "/Compile.bat", QByteArray(4000, 'x'));
    kestrix::FileData record;
    record.Name = u"Compile.bat";
    record.Path = Build().toStdU16String();
    record.Address = record.Path + u"/" + record.Name;
    WriteBuildScript(record, LevelRecord(Build(), "ABC     .crv"));
    EXPECT_EQ(ReadFile(Build() + "/Compile.bat"), script("Call Build ABC     "));
    EXPECT_GT(record.Number, 0);
    EXPECT_FALSE(platform::FileIsOpen(record.Number));
}

TEST_F(Compiler, RefusesNamesTheScriptCannotCarry) {
    const QString elsewhere = dir_.filePath("a \"quoted\" folder");
    QDir().mkpath(elsewhere);
    for (const auto& [folder, name] : std::initializer_list<std::pair<QString, QString>>{{Build(), "a\"b.crv"},
                                                                                         {Build(), "a\nb.crv"},
                                                                                         {Build(), "a\rCall x.crv"},
                                                                                         {Build(), "tab\t.crv"},
                                                                                         {Build(), "del\x7f.crv"},
                                                                                         {Build(), ".crv"},
                                                                                         {Build(), "...crv"},
                                                                                         {Build(), "notes.txt"},
                                                                                         {elsewhere, "fine.crv"}}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(CheckLevel(LevelRecord(folder, name)).isEmpty());
        const BuildRun run = CompileLevel(LevelRecord(folder, name));
        EXPECT_EQ(run.pid, 0);
        EXPECT_FALSE(run.error.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(Build() + "/Compile.bat")); // nothing was written for them
    for (const QString name :
         {"-rf.crv", " lead.crv", "semi;$(id)&|%PATH%!.crv", "Build.crv", "x.CRV", "\u00e9t\u00e9.crv"})
        EXPECT_TRUE(CheckLevel(LevelRecord(Build(), name)).isEmpty()) << name.toStdString();

    // A program folder the script cannot name: the advice fits how it was
    // chosen (here with --root), never "move the editor" for a folder that
    // is not the editor's.
    ProgramFolder::SetAppPath(elsewhere);
    EXPECT_EQ(CheckLevel(LevelRecord(elsewhere + "/Build", "fine.crv")),
              "The program folder's path holds a quote or a control character, which the build script cannot "
              "carry. Choose another program folder with --root.");
    ProgramFolder::SetAppPath(root_);
}

TEST_F(Compiler, CollectsEveryModelThenClearsTheKitFolder) {
    QDir().mkpath(Build() + "/83");
    Write(Build() + "/83/ABC     .83p", "old");
    KitLeaves("ABC     ");
    const Collection c = CollectOutputs("ABC     ");
    ASSERT_TRUE(c.AllCollected());
    for (size_t i = 0; i < Models.size(); ++i) {
        const QString target = Build() + "/" + Models[i].folder + "/ABC     " + Models[i].extension;
        EXPECT_EQ(c.programs[i], target);
        EXPECT_EQ(ReadFile(target), QByteArray("program ") + Models[i].extension); // replaced, not kept
    }
    EXPECT_EQ(ToolsFiles(), QStringList({"Build", "Corvane.inc"}));
}

TEST_F(Compiler, KeepsAnOutputWhoseCopyFailedAndNeverDeletesTheKit) {
    // A folder where the TI-83 program should go: its copy fails.
    QDir().mkpath(Build() + "/83/Build.83p");
    KitLeaves("Build");
    const Collection c = CollectOutputs("Build");
    EXPECT_EQ(c.Missing(), QStringList{"TI-83"});
    EXPECT_EQ(ToolsFiles(), QStringList({"Build", "Build.83p", "Corvane.inc"}));
    EXPECT_EQ(ReadFile(Tools() + "Build"), "left"); // the kit's own entry (KitLeaves wrote over it) stays

    for (const QString own : {"Corvane.inc"}) {
        KitLeaves(own);
        EXPECT_TRUE(CollectOutputs(own).AllCollected());
        EXPECT_TRUE(QFile::exists(Tools() + own)) << own.toStdString();
    }
}

TEST_F(Compiler, NothingMadeGivesEmptyFoldersAndNothingOutsideIsTouched) {
    Write(Build() + "/keep.crv", "level");
    Write(root_ + "/x", "outside");
    for (const QString fname : {"ABC", "..", "../x", ""}) {
        const Collection c = CollectOutputs(fname);
        EXPECT_EQ(c.Missing().size(), 5);
    }
    for (const char* folder : ModelFolders) EXPECT_TRUE(QDir(Build() + "/" + folder).exists()) << folder;
    EXPECT_TRUE(QFile::exists(Build() + "/keep.crv"));
    EXPECT_TRUE(QFile::exists(root_ + "/x"));
}

TEST_F(Compiler, AFailingKitIsReportedWithItsMessages) {
    Write(Build() + "/ABC.crv", "level");
    FakeKit("echo \"$1.crv:16: unknown pattern\" >&2\nexit 1\n");
    const Outcome o = CompileAndWait(LevelRecord(Build(), "ABC.crv"));
    EXPECT_FALSE(o.Succeeded());
    EXPECT_EQ(o.exitStatus, 1);
    EXPECT_EQ(o.kitMessages, "ABC.crv:16: unknown pattern"); // the script's own echo lines left out
    EXPECT_EQ(o.FailureReport(), "Missing: TI-83 Plus, TI-83, TI-86, TI-85, TI-82.\n\nABC.crv:16: unknown pattern");
}

TEST_F(Compiler, AKitStillRunningIsStoppedAndReported) {
    Write(Build() + "/ABC.crv", "level");
    FakeKit("touch \"$1.8xp\"\nsleep 1000\n");
    const Outcome o = CompileAndWait(LevelRecord(Build(), "ABC.crv"), std::chrono::milliseconds(300));
    EXPECT_TRUE(o.stopped);
    EXPECT_FALSE(o.Succeeded());
    EXPECT_TRUE(
        o.FailureReport().startsWith("The build kit was still running after 0.3 seconds and was stopped.\n"
                                     "Missing: TI-83, TI-86, TI-85, TI-82."))
        << o.FailureReport().toStdString();
}

TEST_F(Compiler, OnAFullDiskNothingIsCollectedAndEveryOutputStaysWithItsReason) {
    // The program folder on a small file system that is full once the kit
    // has left its files.
    const QString disk = dir_.filePath("disk");
    QDir().mkpath(disk);
    SmallDisk small(disk.toStdString(), "256k");
    if (!small.Mounted()) GTEST_SKIP() << small.WhyNot();
    root_ = disk + "/Corvane Editor";
    ProgramFolder::SetAppPath(root_);
    ASSERT_TRUE(QDir().mkpath(Tools()));
    for (const char* own : {"Build", "Corvane.inc"}) Write(Tools() + own, "kit");
    QDir().mkpath(Build() + "/83");
    Write(Build() + "/83/ABC.83p", "old");
    KitLeaves("ABC");
    ASSERT_TRUE(small.Fill());

    const Collection c = CollectOutputs("ABC");
    EXPECT_EQ(c.Missing().size(), 5);
    ASSERT_EQ(c.Problems().size(), 5);
    for (size_t i = 0; i < Models.size(); ++i) {
        SCOPED_TRACE(Models[i].calculator);
        EXPECT_TRUE(c.problems[i].startsWith(QString(Models[i].calculator) + ": ABC" + Models[i].extension +
                                             " could not be copied into " + Build() + "/" + Models[i].folder +
                                             ": Disk full. It stays in " + Build() + "/Tools."))
            << c.problems[i].toStdString();
        // The kit's output stays; no empty program is left in its folder.
        EXPECT_EQ(ReadFile(Tools() + "ABC" + Models[i].extension), QByteArray("program ") + Models[i].extension);
        EXPECT_EQ(FolderFiles(Build() + "/" + Models[i].folder), i == 1 ? QStringList{"ABC.83p"} : QStringList{});
    }
    EXPECT_EQ(ReadFile(Build() + "/83/ABC.83p"), "old");

    Outcome o;
    o.exitStatus = 0;
    o.collection = c;
    EXPECT_FALSE(o.Succeeded());
    EXPECT_TRUE(o.FailureReport().startsWith(c.problems[0] + "\n")) << o.FailureReport().toStdString();
    EXPECT_TRUE(o.FailureReport().contains("\nMissing: TI-83 Plus, TI-83, TI-86, TI-85, TI-82."));
}

TEST_F(Compiler, ACollectionFailingAtAnyFileOperationLosesNothing) {
    using platform::faults::Op;
    platform::faults::Scope faults;
    OldPrograms("ABC");
    KitLeaves("ABC");
    ASSERT_TRUE(CollectOutputs("ABC").AllCollected()); // a clean run counts the operations
    const std::pair<Op, const char*> kinds[] = {
        {Op::Open, "open"}, {Op::Write, "write"}, {Op::Flush, "flush"}, {Op::Close, "close"}, {Op::Rename, "rename"}};
    std::map<Op, long> counts;
    for (const auto& [op, name] : kinds) counts[op] = platform::faults::Count(op);
    EXPECT_EQ(counts[Op::Open], 5);
    EXPECT_EQ(counts[Op::Rename], 5);

    long runs = 0;
    std::string tried;
    for (const auto& [op, name] : kinds)
        tried += (tried.empty() ? "" : ", ") + std::string(name) + " 1-" + std::to_string(counts[op]);
    for (const auto& [op, name] : kinds) {
        for (long n = 1; n <= counts[op]; ++n) {
            ++runs;
            SCOPED_TRACE(std::string(name) + " #" + std::to_string(n));
            OldPrograms("ABC");
            KitLeaves("ABC");
            platform::faults::Reset();
            platform::faults::FailAt(op, n, ENOSPC);
            const Collection c = CollectOutputs("ABC");
            ASSERT_EQ(platform::faults::Fired(), 1);
            // One copy fails (each copy has one operation of each kind but
            // the writes): that model keeps its old program and its output.
            const QStringList missing = c.Missing();
            ASSERT_EQ(missing.size(), 1);
            size_t failed = 0;
            while (Models[failed].calculator != missing[0]) ++failed;
            for (size_t i = 0; i < Models.size(); ++i) {
                const QString output = Tools() + "ABC" + Models[i].extension;
                if (i == failed) {
                    EXPECT_EQ(ReadFile(Program(i, "ABC")), "old");
                    EXPECT_EQ(ReadFile(output), QByteArray("program ") + Models[i].extension);
                    EXPECT_TRUE(c.problems[i].contains(": Disk full. It stays in ")) << c.problems[i].toStdString();
                } else {
                    EXPECT_EQ(ReadFile(Program(i, "ABC")), QByteArray("program ") + Models[i].extension);
                    EXPECT_FALSE(QFile::exists(output));
                    EXPECT_TRUE(c.problems[i].isEmpty());
                }
                EXPECT_EQ(FolderFiles(Build() + "/" + Models[i].folder),
                          QStringList{"ABC" + QString(Models[i].extension)});
            }
        }
    }
    // What the loop did, to compare runs by.
    std::printf(
        "[ fault loops ] the collection: N tried: %s; %ld runs, %ld faults injected, each copy that failed "
        "said why and kept the old program and the kit's output\n",
        tried.c_str(), runs, runs);
}

TEST_F(Compiler, ABuildScriptThatCannotBeWrittenWholeStartsNothing) {
    using platform::faults::Op;
    platform::faults::Scope faults;
    Write(Build() + "/ABC.crv", "level");
    FakeKit("exit 0\n");
    kestrix::FileData record;
    record.Name = u"Compile.bat";
    record.Path = Build().toStdU16String();
    record.Address = record.Path + u"/" + record.Name;
    WriteBuildScript(record, LevelRecord(Build(), "ABC.crv"));
    const std::pair<Op, long> steps[] = {{Op::Open, 1},
                                         {Op::Write, platform::faults::Count(Op::Write)},
                                         {Op::Flush, platform::faults::Count(Op::Flush)},
                                         {Op::Close, 1}};
    EXPECT_EQ(platform::faults::Count(Op::Write), 6); // one per line
    long runs = 0;
    for (const auto& [op, count] : steps) {
        for (long n = 1; n <= count; ++n) {
            ++runs;
            SCOPED_TRACE(std::to_string(static_cast<int>(op)) + " #" + std::to_string(n));
            platform::faults::Reset();
            platform::faults::FailAt(op, n, ENOSPC);
            const BuildRun run = CompileLevel(LevelRecord(Build(), "ABC.crv"));
            EXPECT_EQ(run.pid, 0);
            EXPECT_TRUE(run.error.endsWith("could not be written: Disk full.")) << run.error.toStdString();
            for (int16_t f = 1; f < 10; ++f) EXPECT_FALSE(platform::FileIsOpen(f));
        }
    }
    // What the loop did, to compare runs by.
    std::printf(
        "[ fault loops ] the build script: N tried: open 1-%ld, write 1-%ld, flush 1-%ld, close 1-%ld; %ld runs, "
        "%ld faults injected, each said why and started nothing\n",
        steps[0].second, steps[1].second, steps[2].second, steps[3].second, runs, runs);
}

TEST_F(Compiler, PlantedLinksAreReplacedAndNothingOutsideIsWritten) {
    const QString outside = dir_.filePath("outside");
    QDir().mkpath(outside);
    auto plant = [&](const QString& at, const QString& victim) {
        QFile::remove(at);
        Write(victim, "precious");
        ASSERT_TRUE(QFile::link(victim, at)) << at.toStdString();
    };

    // The build script.
    plant(Build() + "/Compile.bat", outside + "/script");
    kestrix::FileData record;
    record.Name = u"Compile.bat";
    record.Path = Build().toStdU16String();
    record.Address = record.Path + u"/" + record.Name;
    WriteBuildScript(record, LevelRecord(Build(), "ABC.crv"));
    EXPECT_FALSE(QFileInfo(Build() + "/Compile.bat").isSymLink());
    EXPECT_TRUE(ReadFile(Build() + "/Compile.bat").startsWith("@echo Off\r\n"));
    // A dangling link would have made a new file where it leads.
    QFile::remove(outside + "/script");
    QFile::remove(Build() + "/Compile.bat");
    QFile::link(outside + "/script", Build() + "/Compile.bat");
    WriteBuildScript(record, LevelRecord(Build(), "ABC.crv"));
    EXPECT_FALSE(QFile::exists(outside + "/script"));

    // A program in every model folder, and a model folder itself.
    for (size_t i = 0; i < Models.size(); ++i) {
        QDir().mkpath(Build() + "/" + Models[i].folder);
        plant(Program(i, "ABC"), outside + "/program" + Models[i].extension);
    }
    KitLeaves("ABC");
    Collection c = CollectOutputs("ABC");
    EXPECT_TRUE(c.AllCollected());
    for (size_t i = 0; i < Models.size(); ++i) {
        EXPECT_FALSE(QFileInfo(Program(i, "ABC")).isSymLink());
        EXPECT_EQ(ReadFile(Program(i, "ABC")), QByteArray("program ") + Models[i].extension);
        EXPECT_EQ(ReadFile(outside + "/program" + Models[i].extension), "precious");
    }

    QDir(Build() + "/83").removeRecursively();
    QDir().mkpath(outside + "/83");
    ASSERT_TRUE(QFile::link(outside + "/83", Build() + "/83"));
    KitLeaves("ABC");
    c = CollectOutputs("ABC");
    EXPECT_EQ(c.Missing(), QStringList{"TI-83"});
    EXPECT_EQ(c.problems[1], "TI-83: ABC.83p could not be copied into " + Build() +
                                 "/83: the folder leads outside the build folder (a symbolic link). It stays in " +
                                 Build() + "/Tools.");
    EXPECT_TRUE(QDir(outside + "/83").isEmpty());
    EXPECT_TRUE(QFile::exists(Tools() + "ABC.83p"));
}

TEST_F(Compiler, TheBuildLockIsALockFileAsQLockFileMakesIt) {
    // Its contents are what QLockFile writes for this process, so QLockFile
    // reads the holder as its own.
    QLockFile reference(dir_.filePath("reference.lock"));
    ASSERT_TRUE(reference.tryLock(0));
    BuildLockTry held = TryBuildLock();
    ASSERT_TRUE(held.lock);
    EXPECT_EQ(ReadFile(BuildLockPath()), ReadFile(dir_.filePath("reference.lock")));
    reference.unlock();

    // Held, it is neither ours nor QLockFile's to take again; given back,
    // its file is gone and the next one takes it.
    EXPECT_TRUE(TryBuildLock().Busy());
    QLockFile other(BuildLockPath());
    other.setStaleLockTime(0);
    EXPECT_FALSE(other.tryLock(0));
    held.lock.reset();
    EXPECT_FALSE(QFileInfo::exists(BuildLockPath()));
    ASSERT_TRUE(other.tryLock(0));
    EXPECT_TRUE(TryBuildLock().Busy());
    other.unlock();

    // One left by a compile that died is taken over.
    const pid_t child = fork();
    if (child == 0) {
        BuildLockTry dying = TryBuildLock();
        _exit(dying.lock ? 0 : 1); // without giving it back
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(QFile::exists(BuildLockPath()));
    held = TryBuildLock();
    EXPECT_TRUE(held.lock);
    held.lock.reset();
    EXPECT_FALSE(QFileInfo::exists(BuildLockPath()));
}

TEST_F(Compiler, ACompileWaitsForTheBuildLockAndGivesUpAfterTheLimit) {
    Write(Build() + "/ABC.crv", "level");
    FakeKit("for m in 8xp 83p 86p 85s 82p; do echo p > \"$1.$m\"; done\n");
    KitLeaves("OTHER"); // another compile's outputs, not to be touched
    QLockFile other(BuildLockPath());
    ASSERT_TRUE(other.tryLock(0));

    int waits = 0;
    const auto before = std::chrono::steady_clock::now();
    Outcome o = CompileAndWait(LevelRecord(Build(), "ABC.crv"), std::chrono::milliseconds(300), [&] { ++waits; });
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300));
    EXPECT_EQ(waits, 1);
    EXPECT_FALSE(o.Succeeded());
    EXPECT_TRUE(o.FailureReport().startsWith("Another compile in this program folder (" + Build() +
                                             ") was still running after 0.3 seconds, so this level set was not "
                                             "compiled."))
        << o.FailureReport().toStdString();
    EXPECT_FALSE(QFile::exists(Build() + "/Compile.bat")); // nothing of the other compile's was touched
    EXPECT_TRUE(QFile::exists(Tools() + "OTHER.8xp"));
    EXPECT_FALSE(QDir(Build() + "/83").exists());

    // Once the other compile has ended, it runs, and gives the lock back.
    other.unlock();
    o = CompileAndWait(LevelRecord(Build(), "ABC.crv"), std::chrono::milliseconds(30000), [&] { ++waits; });
    EXPECT_TRUE(o.Succeeded()) << o.FailureReport().toStdString();
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(TryBuildLock().lock);

    // A lock left by a compile that died is taken over.
    const pid_t child = fork();
    if (child == 0) {
        QLockFile dead(BuildLockPath());
        _exit(dead.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(QFile::exists(BuildLockPath()));
    o = CompileAndWait(LevelRecord(Build(), "ABC.crv"), std::chrono::milliseconds(30000), [&] { ++waits; });
    EXPECT_TRUE(o.Succeeded()) << o.FailureReport().toStdString();
    EXPECT_EQ(waits, 1);

    // Lock files that name no compile are not waited for: a link planted in
    // its place (to a file outside, to nothing), or one left empty.
    const QString outside = dir_.filePath("outside.lock");
    Write(outside, "precious");
    const QDateTime old = QDateTime::currentDateTime().addSecs(-60);
    const std::pair<const char*, std::function<void()>> foreign[] = {
        {"link to a file", [&] { QFile::link(outside, BuildLockPath()); }},
        {"link to nothing", [&] { QFile::link(dir_.filePath("nothing"), BuildLockPath()); }},
        {"empty and old",
         [&] {
             Write(BuildLockPath(), "");
             QFile f(BuildLockPath());
             f.open(QIODevice::ReadWrite);
             f.setFileTime(old, QFileDevice::FileModificationTime);
         }},
    };
    for (const auto& [name, plant] : foreign) {
        SCOPED_TRACE(name);
        plant();
        o = CompileAndWait(LevelRecord(Build(), "ABC.crv"), std::chrono::milliseconds(30000), [&] { ++waits; });
        EXPECT_TRUE(o.Succeeded()) << o.FailureReport().toStdString();
        EXPECT_EQ(waits, 1);
        EXPECT_FALSE(QFileInfo::exists(BuildLockPath()) || QFileInfo(BuildLockPath()).isSymLink());
    }
    EXPECT_EQ(ReadFile(outside), "precious");
    EXPECT_FALSE(QFile::exists(dir_.filePath("nothing")));

    // An empty one just made (a compile killed between making it and
    // writing it) is taken over at once too: no one holds it.
    Write(BuildLockPath(), "");
    o = CompileAndWait(LevelRecord(Build(), "ABC.crv"), std::chrono::milliseconds(300), [&] { ++waits; });
    EXPECT_TRUE(o.Succeeded()) << o.FailureReport().toStdString();
    EXPECT_EQ(waits, 1);
    EXPECT_FALSE(QFileInfo::exists(BuildLockPath()));
}

// A compile that died holding the lock: in a child process that takes it
// and ends without giving it back.
void DieHoldingTheLock() {
    const pid_t child = fork();
    if (child == 0) {
        BuildLockTry dying = TryBuildLock();
        _exit(dying.lock ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFileInfo(BuildLockPath()).size() > 0);
}

TEST_F(Compiler, ATakenOverLockClearsWhatTheDeadCompileLeft) {
    Write(Build() + "/ABC.crv", "level");
    FakeKit("for m in 8xp 83p 86p 85s 82p; do echo new > \"$1.$m\"; done\n");
    // An earlier compile's program that could not be copied (a full disk):
    // it stays, as that compile said.
    Write(Tools() + "OLD.83p", "not copied");
    QFile old(Tools() + "OLD.83p");
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
    old.close();
    // A compile killed midway: another level set's programs and the kit's
    // level data in Build/Tools, files the kit was writing there, and a
    // copy the collection was making.
    DieHoldingTheLock();
    for (const auto& m : Models) Write(Tools() + "DEAD" + m.extension, "dead");
    for (const QString f : {"temp.z80", ".DEAD.8xp.a1B2c3", ".temp.z80.Zz9Yy8"}) Write(Tools() + f, "dead");
    QDir().mkpath(Build() + "/83");
    Write(Build() + "/83/.DEAD.83p.4242-0-17.new", "half");
    Write(Build() + "/83/DEAD.83p", "collected before");
    Write(Build() + "/83/.notes", "the user's");

    int waits = 0;
    const Outcome o = CompileAndWait(LevelRecord(Build(), "ABC.crv"), std::chrono::seconds(30), [&] { ++waits; });
    EXPECT_TRUE(o.Succeeded()) << o.FailureReport().toStdString();
    EXPECT_EQ(waits, 0); // taken over at once
    EXPECT_EQ(FolderFiles(Tools()), QStringList({"Build", "Corvane.inc", "OLD.83p"}));
    EXPECT_EQ(FolderFiles(Build() + "/83"), QStringList({".notes", "ABC.83p", "DEAD.83p"}));
    EXPECT_FALSE(QFileInfo::exists(BuildLockPath()));
}

TEST_F(Compiler, TheLockStaysHeldWhileAProcessOfTheDeadCompileRuns) {
    // The compile's processes inherit its lock: the editor dies, its kit
    // runs on for a while.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); // the orphaned kit comes back to us
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t editor = fork();
    if (editor == 0) {
        BuildLockTry held = TryBuildLock();
        if (!held.lock) _exit(1);
        const pid_t kit = fork();
        if (kit == 0) {
            fcntl(held.lock->Descriptor(), F_SETFD, 0);
            execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
            _exit(127);
        }
        (void)!write(ready[1], &kit, sizeof kit);
        _exit(0);
    }
    close(ready[1]);
    pid_t kit = 0;
    ASSERT_EQ(read(ready[0], &kit, sizeof kit), static_cast<ssize_t>(sizeof kit));
    close(ready[0]);
    ASSERT_EQ(waitpid(editor, nullptr, 0), editor);

    EXPECT_TRUE(TryBuildLock().Busy()) << "taken while the dead compile's kit still runs";
    ASSERT_EQ(kill(kit, SIGKILL), 0);
    ASSERT_EQ(waitpid(kit, nullptr, 0), kit);
    BuildLockTry next = TryBuildLock();
    ASSERT_TRUE(next.lock);
    EXPECT_TRUE(next.lock->TakenOver());
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(Compiler, ACompileCollectsOnlyWhatItsOwnKitRunMade) {
    // Programs of the same name from an earlier run, which a kit that ends
    // before making anything leaves where they were.
    Write(Build() + "/ABC.crv", "level");
    for (const auto& m : Models) Write(Tools() + "ABC" + m.extension, "earlier run");
    FakeKit("exit 1\n");
    const Outcome o = CompileAndWait(LevelRecord(Build(), "ABC.crv"));
    EXPECT_EQ(o.collection.Missing().size(), 5) << o.FailureReport().toStdString();
    for (size_t i = 0; i < Models.size(); ++i) EXPECT_FALSE(QFileInfo::exists(Program(i, "ABC"))) << i;
    EXPECT_EQ(ToolsFiles(), QStringList({"Build", "Corvane.inc"}));
}

TEST_F(Compiler, AKitEndedByASignalIsReportedAsKilledByIt) {
    Write(Build() + "/ABC.crv", "level");
    const struct {
        QByteArray kit;
        QString report;
    } cases[] = {
        {"kill -KILL $$\n",
         "Missing: TI-83 Plus, TI-83, TI-86, TI-85, TI-82.\n"
         "The build kit was killed by signal 9 (SIGKILL)."},
        {"echo \"$1.crv:3: so far\" >&2\nkill -SEGV $$\n",
         "Missing: TI-83 Plus, TI-83, TI-86, TI-85, TI-82.\nThe build kit was killed by signal 11 (SIGSEGV).\n\n"
         "ABC.crv:3: so far"},
        {"exit 3\n", "Missing: TI-83 Plus, TI-83, TI-86, TI-85, TI-82.\nThe build kit ended with status 3."},
    };
    for (const auto& c : cases) {
        FakeKit(c.kit);
        const Outcome o = CompileAndWait(LevelRecord(Build(), "ABC.crv"));
        EXPECT_EQ(o.FailureReport(), c.report);
    }
}

TEST_F(Compiler, AStopEndsTheCompileAndCollectsNothing) {
    Write(Build() + "/ABC.crv", "level");
    const QString started = dir_.filePath("started");
    FakeKit("for m in 8xp 83p 86p 85s 82p; do echo new > \"$1.$m\"; done\necho > '" + QFile::encodeName(started) +
            "'\nsleep 1000\n");
    StopSwitch stop;
    std::thread stopper([&] {
        const QDeadlineTimer deadline(60000);
        while (!QFile::exists(started) && !deadline.hasExpired()) QThread::msleep(5); // polling for the kit
        stop.Stop(SIGTERM);
    });
    const auto before = std::chrono::steady_clock::now();
    Outcome o = CompileAndWait(LevelRecord(Build(), "ABC.crv"), std::chrono::seconds(60), {}, &stop);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30)); // not the time limit
    EXPECT_EQ(o.stopSignal, SIGTERM);
    EXPECT_FALSE(o.Succeeded());
    EXPECT_TRUE(
        o.FailureReport().startsWith("The compile was stopped by SIGTERM before it ended.\n"
                                     "Missing: TI-83 Plus, TI-83, TI-86, TI-85, TI-82."))
        << o.FailureReport().toStdString();
    EXPECT_EQ(ToolsFiles(), QStringList({"Build", "Corvane.inc"})); // the kit's outputs are not kept
    for (size_t i = 0; i < Models.size(); ++i) EXPECT_FALSE(QFileInfo::exists(Program(i, "ABC"))) << i;
    EXPECT_FALSE(QFileInfo::exists(BuildLockPath()));

    // Waiting for another compile, a stop ends the wait at once and
    // touches nothing.
    QFile::remove(Build() + "/Compile.bat");
    QLockFile other(BuildLockPath());
    ASSERT_TRUE(other.tryLock(0));
    StopSwitch stopped;
    stopped.Stop(SIGINT);
    o = CompileAndWait(LevelRecord(Build(), "ABC.crv"), std::chrono::seconds(60), {}, &stopped);
    EXPECT_EQ(o.stopSignal, SIGINT);
    EXPECT_TRUE(o.FailureReport().startsWith("The compile was stopped by SIGINT before it ended.\n"))
        << o.FailureReport().toStdString();
    EXPECT_FALSE(QFile::exists(Build() + "/Compile.bat"));
}

TEST_F(Compiler, ALongOutputOfAFailedCompileIsKeptWholeInTheLog) {
    Write(Build() + "/ABC.crv", "level");
    const QString log = Build() + "/Compile.log";
    FakeKit(
        "i=0; while [ $i -lt 2000 ]; do echo \"$1.crv:$i: a message of about forty bytes\" >&2; "
        "i=$((i+1)); done\nexit 1\n");
    Outcome o = CompileAndWait(LevelRecord(Build(), "ABC.crv"));
    EXPECT_EQ(o.logPath, log);
    EXPECT_TRUE(o.FailureReport().endsWith("\n...\nThe whole output is in " + log + "."))
        << o.FailureReport().right(200).toStdString();
    const QByteArray whole = ReadFile(log);
    EXPECT_TRUE(whole.contains("ABC.crv:0: a message") && whole.contains("ABC.crv:1999: a message"));
    EXPECT_GT(whole.size(), 64 * 1024);

    // A short one is all in the report; a log of an earlier compile goes.
    FakeKit("echo \"$1.crv:1: short\" >&2\nexit 1\n");
    o = CompileAndWait(LevelRecord(Build(), "ABC.crv"));
    EXPECT_TRUE(o.logPath.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(log));
    EXPECT_FALSE(o.FailureReport().contains("whole output"));
}

} // namespace
