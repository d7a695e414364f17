// Loops over the editor's writers with the platform's fault-injection seam
// (platform/faults.h): a level set made by the wizard (`vantrel --create`,
// its page steps and Finish; in the wizard, Next and Finish pressed again
// after the disk failed them) and a compile (the build script and the
// collection), each run once per file operation it makes, with that
// operation failing once, and again with it and every later one failing (a
// disk that stays full). For every run: either it succeeds exactly as a run
// without faults does, or the user is told why; and no earlier file is lost
// or left half-written (the earlier level set of that name, the programs of
// an earlier compile, the kit's outputs a failed collection did not copy).
#include "CoreTestSupport.h"
#include "core/CreateCommand.h"
#include "core/ProgramFolder.h"
#include "core/WizardPages.h"
#include "core/modCompiler.h"
#include "core/modWizard.h"
#include "platform/faults.h"
#include "platform/files.h"
#include "platform/msgbox.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>
#include <cerrno>
#include <cstdio>
#include <map>
#include <unistd.h>

using namespace vantrel;
using platform::faults::Op;

namespace {

// Every file below a folder (hidden ones too), by path relative to it.
QStringList FilesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// What this process writes to standard error meanwhile (the message boxes
// of `vantrel --create`).
class StandardError {
public:
    StandardError() {
        file_.open();
        std::fflush(stderr);
        saved_ = ::dup(2);
        ::dup2(file_.handle(), 2);
    }
    QByteArray Text() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
        file_.seek(0);
        return file_.readAll();
    }
    ~StandardError() { Text(); }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

struct Kind {
    Op op;
    const char* name;
};
const Kind kKinds[] = {
    {Op::Open, "open"}, {Op::Write, "write"}, {Op::Flush, "flush"}, {Op::Close, "close"}, {Op::Rename, "rename"}};

// One run of a loop: which operation fails, how, with which error.
struct Plan {
    Kind kind;
    long nth;
    bool stays; // every later operation of the kind fails too
    int error;
    QByteArray Name() const {
        return QByteArray(kind.name) + " #" + QByteArray::number(qlonglong(nth)) +
               (stays ? " and every later one" : "") + " (" +
               (error == ENOSPC ? "ENOSPC"
                : error == EIO  ? "EIO"
                                : "EACCES") +
               ")";
    }
};

// Every plan for a writer whose clean run made `counts` operations: each
// operation failing with a full disk, once and for good; the first and last
// of each kind also with an I/O error and with access refused.
QList<Plan> Plans(const std::map<Op, long>& counts) {
    QList<Plan> plans;
    for (const Kind& kind : kKinds) {
        const long count = counts.at(kind.op);
        for (long n = 1; n <= count; ++n) {
            for (bool stays : {false, true}) {
                plans.push_back({kind, n, stays, ENOSPC});
                if (n == 1 || n == count) {
                    plans.push_back({kind, n, stays, EIO});
                    plans.push_back({kind, n, stays, EACCES});
                }
            }
        }
    }
    return plans;
}

std::map<Op, long> Counts() {
    std::map<Op, long> counts;
    for (const Kind& kind : kKinds) counts[kind.op] = platform::faults::Count(kind.op);
    return counts;
}

// What a loop did, printed at its end so that runs can be compared: the N
// tried for each kind of operation, the runs, the faults injected, and how
// the runs ended.
struct Tally {
    long runs = 0, injected = 0, succeeded = 0, failed = 0;
    void Print(const char* loop, const std::map<Op, long>& counts) const {
        QByteArray tried;
        for (const Kind& kind : kKinds)
            tried += QByteArray(tried.isEmpty() ? "" : ", ") + kind.name +
                     (counts.at(kind.op) ? " 1-" + QByteArray::number(qlonglong(counts.at(kind.op))) : " none");
        std::printf(
            "[ fault loops ] %s: N tried: %s; %ld runs, %ld faults injected; %ld ended well, %ld failed "
            "and said why\n",
            loop, tried.constData(), runs, injected, succeeded, failed);
    }
};

} // namespace

// In memory where there is a tmpfs: the loops commit a few hundred files to
// the disk, and the disk's syncs are not what they test.
QString TempFolder() {
    return ::access("/dev/shm", W_OK) == 0 ? QStringLiteral("/dev/shm/fault_loops-XXXXXX")
                                           : QDir::tempPath() + QStringLiteral("/fault_loops-XXXXXX");
}

class FaultLoops : public QObject {
    Q_OBJECT
    QTemporaryDir dir_{TempFolder()};

    QString Root() const { return dir_.filePath("Corvane Editor"); }
    QString Build() const { return Root() + "/Build"; }

    void NewProgramFolder() {
        QDir(Root()).removeRecursively();
        ProgramFolder::SetAppPath(Root());
        ProgramFolder::EnsureBuildFolder();
    }

private slots:
    void cleanup() {
        platform::faults::Reset();
        modWizard::CloseTempFile();
        modWizard::UnlockWorkingFile();
    }

    // `vantrel --create`: every page step, and Finish giving the working
    // file its name over an earlier level set of that name.
    void wizardAndFinish() {
        const QString answers = dir_.filePath("answers.json");
        WriteFile(answers, R"({"txtName":"Ann","txtEmail":"ann@example.org","txtLevelName":"ABC","txtNumLevels":"3"})");
        const QString levelSet = Build() + "/ABC     .crv";
        const QByteArray earlier = "an earlier level set of that name\r\n";
        auto prepare = [&] {
            NewProgramFolder();
            WriteFile(levelSet, earlier);
            WriteFile(Build() + "/OTHER   .crv", "another level set\r\n");
        };
        auto create = [&](QByteArray* err) {
            StandardError capture;
            const int code = vantrel::RunCreate({answers, false});
            *err = capture.Text();
            modWizard::CloseTempFile();
            modWizard::UnlockWorkingFile();
            return code;
        };

        prepare();
        platform::faults::Scope scope;
        QByteArray err;
        QCOMPARE(create(&err), 0);
        const QByteArray written = ReadFile(levelSet);
        QVERIFY(written.startsWith(";Programmed By: Ann\r\n"));
        const QStringList files = FilesBelow(Root());
        const std::map<Op, long> counts = Counts();
        QVERIFY(counts.at(Op::Write) > 50);  // a line a write
        QVERIFY(counts.at(Op::Rename) >= 1); // Finish passes the seam too

        Tally tally;
        for (const Plan& plan : Plans(counts)) {
            prepare();
            platform::faults::Reset();
            platform::faults::FailAt(plan.kind.op, plan.nth, plan.error, plan.stays);
            const int code = create(&err);
            const long fired = platform::faults::Fired();
            platform::faults::Reset();
            ++tally.runs;
            tally.injected += fired;
            ++(code == 0 ? tally.succeeded : tally.failed);
            const QByteArray what = plan.Name() + ": exit " + QByteArray::number(code) + ", said: " + err;
            QVERIFY2(fired >= 1, what);
            QVERIFY2(code == 0 || code == 1, what);
            // Another level set is never touched; nothing is left behind
            // but what a clean run leaves.
            QVERIFY2(ReadFile(Build() + "/OTHER   .crv") == "another level set\r\n", what);
            QVERIFY2(FilesBelow(Root()) == files, what + "\nfiles: " + FilesBelow(Root()).join(", ").toUtf8());
            if (code == 0) {
                // The failure passed (a retry): the level set is whole.
                QVERIFY2(ReadFile(levelSet) == written, what);
            } else {
                // Told why, and the earlier level set is still there, whole.
                QVERIFY2(err.contains("Level Wizard: The level set cannot be written to ") ||
                             err.contains("Level Wizard: The level set cannot be saved as "),
                         what);
                QVERIFY2(ReadFile(levelSet) == earlier, what);
            }
        }
        tally.Print("vantrel --create (page steps and Finish)", counts);
    }

    // The wizard's window: a Finish that failed (the working file could not
    // be made whole on the disk, or could not take its name) tells the user
    // to press Finish again once the disk takes it. Every operation of
    // Finish failing in turn, once and for good: the earlier level set stays
    // whole, and pressing Finish again on a sound disk gives the very level
    // set a run without faults gives, with nothing left behind.
    void finishPressedAgainAfterAFailure() {
        modWizard::Answers answers;
        answers.txtName = QStringLiteral("Ann");
        answers.txtEmail = QStringLiteral("ann@example.org");
        answers.txtLevelName = QStringLiteral("ABC");
        answers.txtNumLevels = QStringLiteral("3");
        const QString levelSet = Build() + "/ABC     .crv";
        const QByteArray earlier = "an earlier level set of that name\r\n";
        QStringList said;
        auto previous = platform::SetMessageBoxHandler([&said](const platform::MsgRequest& box) {
            said << QString::fromStdString(box.text);
            return platform::MsgAnswer::OK;
        });
        // A new program folder with the earlier level set; the wizard walked
        // to its last page.
        auto toLastPage = [&] {
            NewProgramFolder();
            WriteFile(levelSet, earlier);
            modWizard::Load();
            for (int press = 0; press < modWizard::Pages && modWizard::CurrentStep != modWizard::Pages - 1; ++press)
                if (modWizard::Next(answers).outcome != modWizard::NextResult::Moved) return false;
            return modWizard::CurrentStep == modWizard::Pages - 1;
        };

        platform::faults::Scope scope;
        QVERIFY(toLastPage());
        platform::faults::Reset(); // count Finish alone
        const modWizard::NextResult clean = modWizard::Next(answers);
        QCOMPARE(clean.outcome, modWizard::NextResult::Finished);
        const QByteArray written = ReadFile(levelSet);
        QVERIFY(written.startsWith(";Programmed By: Ann\r\n"));
        const QStringList files = FilesBelow(Root());
        const std::map<Op, long> counts = Counts();
        QVERIFY(counts.at(Op::Flush) >= 1);  // the working file is synced...
        QVERIFY(counts.at(Op::Rename) >= 1); // ...and renamed
        QVERIFY(said.isEmpty());

        Tally tally;
        for (const Plan& plan : Plans(counts)) {
            QVERIFY(toLastPage());
            said.clear();
            platform::faults::Reset();
            platform::faults::FailAt(plan.kind.op, plan.nth, plan.error, plan.stays);
            const modWizard::NextResult first = modWizard::Next(answers);
            const long fired = platform::faults::Fired();
            platform::faults::Reset();
            ++tally.runs;
            tally.injected += fired;
            const QByteArray what = plan.Name() + ", said: " + said.join(" | ").toUtf8();
            QVERIFY2(fired >= 1, what);
            if (first.outcome == modWizard::NextResult::Finished) {
                // The failure passed (the rename's second try).
                ++tally.succeeded;
                QVERIFY2(ReadFile(levelSet) == written, what);
            } else {
                ++tally.failed;
                QVERIFY2(first.outcome == modWizard::NextResult::Stayed, what);
                QVERIFY2(modWizard::CurrentStep == modWizard::Pages - 1, what);
                QVERIFY2(said.size() == 1 && said[0].startsWith("The level set cannot be ") &&
                             said[0].contains("press Finish again", Qt::CaseInsensitive),
                         what);
                QVERIFY2(ReadFile(levelSet) == earlier, what);
                // Finish again, on a disk that takes it.
                said.clear();
                const modWizard::NextResult again = modWizard::Next(answers);
                QVERIFY2(again.outcome == modWizard::NextResult::Finished,
                         what + "; again: " + said.join(" | ").toUtf8());
                QVERIFY2(ReadFile(levelSet) == written, what);
            }
            QVERIFY2(FilesBelow(Root()) == files, what + "\nfiles: " + FilesBelow(Root()).join(", ").toUtf8());
        }
        platform::SetMessageBoxHandler(std::move(previous));
        tally.Print("the wizard's Finish, then Finish again", counts);
    }

    // The wizard's window: a page whose step the disk failed stays, says
    // why and takes back what it began to write; Next pressed again once
    // the disk takes writes goes on. Every operation of the page steps
    // failing in turn, once and for good: the walk then ends in the very
    // level set a walk without faults gives, with nothing left behind.
    void pageStepsPressedAgainAfterAFailure_data() {
        QTest::addColumn<bool>("custom");
        QTest::newRow("quick setup") << false;
        QTest::newRow("custom setup") << true;
    }
    void pageStepsPressedAgainAfterAFailure() {
        QFETCH(bool, custom);
        modWizard::Answers answers;
        answers.txtName = QStringLiteral("Ann");
        answers.txtEmail = QStringLiteral("ann@example.org");
        answers.txtLevelName = QStringLiteral("ABC");
        answers.txtNumLevels = QStringLiteral("3");
        answers.optCustom = custom;
        answers.txtNumEnemies = QStringLiteral("4");
        answers.txtB4Boss = QStringLiteral("2");
        const QString levelSet = Build() + "/ABC     .crv";
        QStringList said;
        auto previous = platform::SetMessageBoxHandler([&said](const platform::MsgRequest& box) {
            said << QString::fromStdString(box.text);
            return platform::MsgAnswer::OK;
        });
        auto start = [&] {
            NewProgramFolder();
            WriteFile(levelSet, "an earlier level set of that name\r\n");
            modWizard::Load();
        };

        platform::faults::Scope scope;
        start();
        platform::faults::Reset(); // count the page steps alone
        for (int press = 0; press < modWizard::Pages && modWizard::CurrentStep != modWizard::Pages - 1; ++press)
            QCOMPARE(modWizard::Next(answers).outcome, modWizard::NextResult::Moved);
        QCOMPARE(modWizard::CurrentStep, int16_t(modWizard::Pages - 1));
        const std::map<Op, long> counts = Counts();
        QVERIFY(counts.at(Op::Write) > 50);
        platform::faults::Reset();
        QCOMPARE(modWizard::Next(answers).outcome, modWizard::NextResult::Finished);
        const QByteArray written = ReadFile(levelSet);
        const QStringList files = FilesBelow(Root());
        QVERIFY(said.isEmpty());

        Tally tally;
        for (const Plan& plan : Plans(counts)) {
            start();
            said.clear();
            platform::faults::Reset();
            platform::faults::FailAt(plan.kind.op, plan.nth, plan.error, plan.stays);
            long fired = 0, stops = 0;
            QByteArray what = plan.Name();
            for (int press = 0; press < 3 * modWizard::Pages && modWizard::CurrentStep != modWizard::Pages - 1;
                 ++press) {
                const int16_t page = modWizard::CurrentStep;
                const modWizard::NextResult r = modWizard::Next(answers);
                if (r.outcome == modWizard::NextResult::Moved) continue;
                // Stopped by the disk: on its page, having said why.
                ++stops;
                what += ", page " + QByteArray::number(page) + " said: " + said.join(" | ").toUtf8();
                QVERIFY2(r.outcome == modWizard::NextResult::Stayed && modWizard::CurrentStep == page, what);
                QVERIFY2(!said.isEmpty() && said.last().startsWith("The level set cannot be written to ") &&
                             said.last().contains("press Next again", Qt::CaseInsensitive),
                         what);
                said.clear();
                // The disk takes writes again.
                fired += platform::faults::Fired();
                platform::faults::Reset();
            }
            fired += platform::faults::Fired();
            platform::faults::Reset();
            ++tally.runs;
            tally.injected += fired;
            ++(stops == 0 ? tally.succeeded : tally.failed);
            QVERIFY2(fired >= 1, what);
            QVERIFY2(modWizard::CurrentStep == modWizard::Pages - 1, what);
            QVERIFY2(modWizard::Next(answers).outcome == modWizard::NextResult::Finished,
                     what + "; Finish said: " + said.join(" | ").toUtf8());
            QVERIFY2(ReadFile(levelSet) == written, what);
            QVERIFY2(FilesBelow(Root()) == files, what + "\nfiles: " + FilesBelow(Root()).join(", ").toUtf8());
        }
        platform::SetMessageBoxHandler(std::move(previous));
        tally.Print(custom ? "the wizard's page steps (custom setup), then Next again"
                           : "the wizard's page steps (quick setup), then Next again",
                    counts);
    }

    // A program started with KPLATFORM_FAULTS plans its faults from there:
    // `vantrel --create` on a disk that stays full from the level set's
    // final rename on keeps the earlier level set and says why.
    void faultsPlannedThroughTheEnvironment() {
        NewProgramFolder();
        const QString answers = dir_.filePath("answers.json");
        WriteFile(answers, R"({"txtName":"Ann","txtEmail":"ann@example.org","txtLevelName":"ABC","txtNumLevels":"3"})");
        const QString levelSet = Build() + "/ABC     .crv";
        struct Case {
            const char* plan;
            int code;
        } cases[] = {{"rename:1+:ENOSPC", 1}, {"rename:1:EIO", 0}, {"flush:1+:EIO,write:1000:ENOSPC", 1}};
        for (const Case& c : cases) {
            WriteFile(levelSet, "an earlier level set of that name\r\n");
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("KPLATFORM_FAULTS", c.plan);
            env.remove("DISPLAY");
            p.setProcessEnvironment(env);
            p.start(qEnvironmentVariable("CORVANE_APP_DIR") + "/vantrel", {"--create", answers, "--root", Root()});
            QVERIFY(p.waitForFinished(120000));
            const QByteArray err = p.readAllStandardError();
            QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == c.code,
                     QByteArray(c.plan) + ": exit " + QByteArray::number(p.exitCode()) + ", said: " + err);
            if (c.code == 1) {
                QVERIFY2(err.contains("Level Wizard: The level set cannot be written to "), c.plan + (": " + err));
                QCOMPARE(ReadFile(levelSet), QByteArray("an earlier level set of that name\r\n"));
            } else {
                QVERIFY(ReadFile(levelSet).startsWith(";Programmed By: Ann\r\n"));
            }
            QVERIFY2(!QFile::exists(Build() + "/temp.crv"), c.plan);
        }
    }

    // A compile: the build script, the kit (a stand-in that makes the five
    // programs), the collection over the programs of an earlier compile.
    void compileAndCollection() {
        auto prepare = [&] {
            NewProgramFolder();
            const QString tools = Build() + "/Tools/";
            QDir().mkpath(tools);
            WriteFile(tools + "Corvane.inc", "kit");
            WriteFile(tools + "Build",
                      "#!/bin/sh\nfor e in 8xp 83p 86p 85s 82p; do printf 'new %s' $e > \"$1.$e\"; done\n"
                      "echo left > temp.z80\n");
            QFile::setPermissions(tools + "Build", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            WriteFile(Build() + "/ABC.crv", "level set\r\n");
            for (const auto& m : modCompiler::Models) {
                QDir().mkpath(Build() + "/" + m.folder);
                WriteFile(Build() + "/" + m.folder + "/ABC" + m.extension, "earlier program");
            }
        };
        auto program = [&](size_t i) {
            return Build() + "/" + modCompiler::Models[i].folder + "/ABC" + modCompiler::Models[i].extension;
        };
        auto output = [&](size_t i) { return Build() + "/Tools/ABC" + modCompiler::Models[i].extension; };
        const kestrix::FileData level = modCompiler::LevelRecord(Build(), "ABC.crv");

        prepare();
        platform::faults::Scope scope;
        modCompiler::Outcome clean = modCompiler::CompileAndWait(level);
        QVERIFY2(clean.Succeeded(), clean.FailureReport().toUtf8());
        const QStringList files = FilesBelow(Root());
        const std::map<Op, long> counts = Counts();
        QCOMPARE(counts.at(Op::Rename), 5L); // one per program

        Tally tally;
        for (const Plan& plan : Plans(counts)) {
            prepare();
            platform::faults::Reset();
            platform::faults::FailAt(plan.kind.op, plan.nth, plan.error, plan.stays);
            const modCompiler::Outcome o = modCompiler::CompileAndWait(level);
            const long fired = platform::faults::Fired();
            platform::faults::Reset();
            ++tally.runs;
            tally.injected += fired;
            ++tally.failed;
            const QByteArray what = plan.Name() + ": " + o.FailureReport().toUtf8();
            QVERIFY2(fired >= 1, what);
            // A failed operation is never success, and is said.
            QVERIFY2(!o.Succeeded() && !o.FailureReport().isEmpty(), what);
            for (size_t i = 0; i < modCompiler::Models.size(); ++i) {
                const QByteArray got = ReadFile(program(i));
                const QByteArray made = "new " + QByteArray(modCompiler::Models[i].extension + 1);
                if (o.collection.programs[i].isEmpty()) {
                    // Not collected: the earlier program stays whole, and so
                    // does the kit's output, when the kit made one.
                    QVERIFY2(got == "earlier program", what);
                    if (o.startError.isEmpty()) QVERIFY2(ReadFile(output(i)) == made, what);
                } else {
                    QVERIFY2(got == made, what);
                    QVERIFY2(!QFile::exists(output(i)), what);
                }
            }
            // No half-made copy or script is left anywhere.
            for (const QString& f : FilesBelow(Root())) {
                QVERIFY2(files.contains(f) || f.startsWith("Build/Tools/ABC."), what + "\nleft: " + f.toUtf8());
            }
            if (QFile::exists(Build() + "/Compile.bat"))
                QVERIFY2(ReadFile(Build() + "/Compile.bat").endsWith("Exit\r\n"), what);
        }
        tally.Print("a compile (build script and collection)", counts);
    }
};

QTEST_GUILESS_MAIN(FaultLoops)
#include "fault_loops_test.moc"
