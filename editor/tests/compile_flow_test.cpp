// Compiling through the windows, with the real build kit in a private
// program folder: the wizard's Finish, the finish window, the chooser, the
// compile window's report; and vantrel --compile run as scripts run it.
#include "TestSupport.h"

#include "app/frmMain.h"
#include "compile/FileLists.h"
#include "compile/frmCompile.h"
#include "compile/frmFinished.h"
#include "compile/frmMenuCompile.h"
#include "platform/msgbox.h"
#include "ui/twips.h"

#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLockFile>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "LinkFileReader.h" // the kit tests' reader of the calculators' files

namespace {

// The kit files init copies into Build/Tools, in the order QDir::Name sorting gives. Comparing
// ToolsFiles() to this after a compile shows that nothing made during the run was left in Tools.
const QStringList kKitFiles = {"Build", "Corvane.inc"};
// Index i pairs an extension with the model folder at the same index in kFolders. Index 0 is the
// TI-83 Plus and index 4 the TI-82, the same order as the calculator names in
// compileCommandNeedsNoWindow and in the kit's "Missing:" list.
const char* const kExtensions[] = {".8xp", ".83p", ".86p", ".85s", ".82p"};
const char* const kFolders[] = {"83 plus", "83", "86", "85", "82"};

// CORVANE_APP_DIR, when set, chooses where the built vantrel and kit are found. Otherwise the path
// fixed at build time is used.
QString AppDir() { return qEnvironmentVariable("CORVANE_APP_DIR", QStringLiteral(CORVANE_APP_DIR_DEFAULT)); }
// KIT_FIXTURES is a string literal, so the folder and "/" are joined at compile time before the
// name is appended.
QString Fixture(const QString& name) { return QStringLiteral(KIT_FIXTURES "/") + name; }

using testsupport::ProcessRun;

// Options for testsupport::StartProcess so that the started vantrel gets no display, as a script
// on a machine without a screen would run it.
testsupport::ProcessOptions NoDisplay() {
    testsupport::ProcessOptions options;
    options.display = false;
    return options;
}

// Runs a program as scripts run it; with `display` false, with no display.
ProcessRun Program(const QString& program, const QStringList& args, bool display = true) {
    testsupport::ProcessOptions options;
    options.display = display;
    return testsupport::RunProcess(program, args, options);
}

// The wizard's answers for `vantrel --create`: quick setup, 3 levels.
QByteArray Answers(const QString& levelName) {
    // The keys are the wizard's own field names; vantrel --create fills the wizard from them.
    return R"({"txtName":"Ann","txtEmail":"ann@example.org","txtLevelName":")" + levelName.toUtf8() +
           R"(","txtNumLevels":"3"})";
}

// A level set that compiles, named `name` on the calculator.
QByteArray LevelSet(const QByteArray& name) {
    // Returns an empty array when the fixture cannot be opened, so a caller writes an empty level
    // set instead of stopping.
    QFile f(QStringLiteral(KIT_FIXTURES "/QUICKSET.crv"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    // Only the quoted calculator name inside the file changes. It is padded with blanks to eight
    // characters, so "ONE" becomes "ONE     ", while the file name the caller chooses stays
    // unpadded.
    return f.readAll().replace("\"QUICKSET\"", "\"" + name.leftJustified(8, ' ') + "\"");
}

} // namespace

// Each private slot is one Qt Test case. init and cleanup run around every case, so each case gets
// a fresh temporary folder, program folder, message box recorder and main window.
class CompileFlow : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // The private program folder inside dir, with a blank in its name; modGloabals::SetAppPath
    // points the editor at it.
    QString root;
    // Created before the main window and reset after it, so it exists for the window's whole life.
    std::unique_ptr<platform::MessageBoxRecorder> boxes;
    // Reset first in cleanup, so windows and their compiles end before the folders under them are
    // removed.
    std::unique_ptr<frmMain> main;

    // Build() gives root/Build and Build("x") gives root/Build/x. The kit, Compile.bat,
    // Compile.lock and the five model folders all live under it.
    QString Build(const QString& name = {}) const { return root + "/Build" + (name.isEmpty() ? "" : "/" + name); }
    // Only plain files, sorted by name; sub-folders of Tools are not listed.
    QStringList ToolsFiles() const { return QDir(Build("Tools")).entryList(QDir::Files, QDir::Name); }
    QString Outside(const QString& name = {}) const {
        // A folder beside the program folder whose name holds "$(", ";" and "&". A compile of a
        // level set from here only works if the path reaches the kit as one quoted argument.
        return dir->filePath("levels $(id); & more") + (name.isEmpty() ? "" : "/" + name);
    }

    // The five programs of `fname` are in their folders and read back well,
    // all with the same level data.
    void CheckPrograms(const QString& fname) {
        // Filled from the first program read (the TI-83 Plus one); every later program must carry
        // the same payload.
        std::vector<std::uint8_t> payload;
        for (int i = 0; i < 5; ++i) {
            const QString f = Build(QString(kFolders[i]) + "/" + fname + kExtensions[i]);
            // A failed check here returns from this helper only. The test is marked failed, but
            // the caller's remaining lines still run.
            QVERIFY2(QFile::exists(f), qPrintable(f));
            const linkfile::Reading r = linkfile::ReadFile(QFile::encodeName(f).toStdString());
            QVERIFY2(r.Ok(), qPrintable(f + ":\n" + QString::fromStdString(r.Problems())));
            if (i == 0) payload = r.payload;
            QVERIFY2(r.payload == payload, qPrintable(f));
        }
        // Without this, five programs with empty payloads would pass the equality checks above.
        QVERIFY(!payload.empty());
    }

    // The compile window once `count` compiles through it have ended.
    frmCompile* WaitForCompiles(int count) {
        // Returns null when no compile window is loaded, or when fewer than count compiles end
        // within 60 seconds.
        frmCompile* c = modGloabals::LoadedForm<frmCompile>();
        if (!c || !QTest::qWaitFor([&] { return c->CompilesEnded() >= count; }, 60000)) return nullptr;
        // Also null when more than count compiles have ended. For example, WaitForCompiles(1)
        // after two ends fails, so a test cannot miss an extra compile.
        return c->CompilesEnded() == count ? c : nullptr;
    }

    frmMenuCompile* OpenChooser() {
        // The menu action opens the chooser at once, so it is looked up straight after the
        // trigger.
        main->mnuFileCompile->trigger();
        return modGloabals::LoadedForm<frmMenuCompile>();
    }

    // Opens the chooser in `folder` and selects `file` there.
    frmMenuCompile* Choose(const QString& folder, const QString& file) {
        frmMenuCompile* chooser = OpenChooser();
        if (!chooser) return nullptr;
        chooser->dirSource->SetPath(folder);
        if (chooser->filSource->Path() != QDir::cleanPath(folder)) return nullptr;
        // The file list fills from its own thread, so Select is retried for up to ten seconds
        // until the file appears.
        if (!QTest::qWaitFor([&] { return chooser->filSource->Select(file); }, 10000)) return nullptr;
        return chooser;
    }

private slots:
    // Runs once before all cases; every case needs the built kit from the application folder.
    void initTestCase() { QVERIFY2(QFile::exists(AppDir() + "/Build/Tools/Build"), "the build kit is not built"); }

    void init() {
        dir = std::make_unique<QTemporaryDir>();
        // A blank in the program folder, as users' folders have.
        root = dir->filePath("Corvane Editor");
        QVERIFY(QDir().mkpath(root + "/Build/Tools"));
        // Only the files in kKitFiles go into Tools. Patterns.inc goes one level up in Build, so
        // it never appears in ToolsFiles().
        for (const QString& f : kKitFiles) QVERIFY(QFile::copy(AppDir() + "/Build/Tools/" + f, Build("Tools/" + f)));
        QVERIFY(QFile::copy(AppDir() + "/Build/Patterns.inc", Build("Patterns.inc")));
        QVERIFY(QDir().mkpath(Outside()));
        // Set before the main window is made, so the window and its forms use the private program
        // folder from the start.
        modGloabals::SetAppPath(root);
        boxes = std::make_unique<platform::MessageBoxRecorder>();
        main = std::make_unique<frmMain>();
        main->show();
    }

    void cleanup() {
        main.reset();
        // Closes any temp file a wizard case left open before the folder holding it is removed.
        modWizard::CloseTempFile();
        boxes.reset();
        // Removed last, after every window and file that could still write into it is gone.
        dir.reset();
    }

    void wizardFinishThenCompileCollectsFivePrograms() {
        main->mnuFileWizard->trigger();
        auto* wizard = modGloabals::LoadedForm<frmWizard>();
        QVERIFY(wizard);
        FillValid(wizard);
        // A pattern choice, which the wizard writes into the level set.
        wizard->cboPatterns->setCurrentText("ZigZag");
        // Steps through the pages to the tenth, where Next acts as Finish.
        QVERIFY(NextTo(wizard, 10));
        wizard->cmdNext->click(); // Finish

        auto* finished = modGloabals::LoadedForm<frmFinished>();
        QVERIFY(finished);
        QVERIFY(!modGloabals::LoadedForm<frmWizard>());
        QCOMPARE(finished->windowTitle(), QString("Finished"));
        QCOMPARE(finished->lblMessage->text(), QString("Choose an option:"));
        QCOMPARE(finished->cmdCompile->text(), QString("Com&pile"));
        QCOMPARE(finished->cmdClose->text(), QString("&Close"));
        QCOMPARE(finished->fraStatus->title(), QString("Status"));
        QCOMPARE(finished->lblStatus->text(), QString("Ready for command"));
        // The button's place and size are given in twips and converted to pixels with the same
        // function the form uses.
        QCOMPARE(finished->cmdCompile->geometry(),
                 QRect(twips::ToPixels(QPoint(720, 840)), twips::ToPixels(QSize(1215, 495))));
        // The finish window alone starts nothing: no Compile.bat is written until Compile is
        // clicked.
        QVERIFY(!QFile::exists(Build("Compile.bat")));

        finished->cmdCompile->click();
        frmCompile* compile = modGloabals::LoadedForm<frmCompile>();
        QVERIFY(compile);
        QVERIFY(!compile->Remote);
        // The wizard names the level set with the level name padded to eight characters, and the
        // compile window shows that padded name.
        QCOMPARE(compile->FName, QString("ABC     "));
        QCOMPARE(compile->windowTitle(), QString("Compile Level"));
        QCOMPARE(compile->lblStatus->text(), QString("Compiling..."));
        const QFontInfo font(compile->lblStatus->font());
        // Either family is accepted, since the font that gets used depends on the fonts installed.
        QVERIFY2(font.family() == "Times New Roman" || font.family() == "Liberation Serif", qPrintable(font.family()));
        QCOMPARE(font.pointSize(), 24);
        // The finish window closes once the compile has started.
        QTRY_VERIFY_WITH_TIMEOUT(!modGloabals::LoadedForm<frmFinished>(), 60000);

        QVERIFY(WaitForCompiles(1));
        QCOMPARE(compile->lblStatus->text(), QString("Compile Finished"));
        // Below it, each program with its calculator and size; a set the
        // wizard wrote has no warning.
        QVERIFY(compile->txtReport->isVisible());
        QVERIFY(compile->lblWarnings->isHidden());
        QVERIFY(compile->cmdOpenFolder->isVisible());
        const QStringList report = compile->txtReport->toPlainText().split('\n');
        for (int i = 0; i < 5; ++i) {
            const QString program = "ABC     " + QString(kExtensions[i]);
            const auto line =
                std::find_if(report.begin(), report.end(), [&](const QString& l) { return l.contains(program); });
            QVERIFY2(line != report.end(), qPrintable(compile->txtReport->toPlainText()));
            const QFileInfo file(Build(QString(kFolders[i]) + "/" + program));
            // The size in the report is written with the current locale's digit grouping, so 1234
            // may appear as "1,234 bytes".
            QVERIFY2(line->contains(QLocale().toString(file.size()) + " bytes"), qPrintable(*line));
        }
        // Only these two names are counted, since "TI-83" would also match the TI-83 Plus line.
        QVERIFY(report.filter("TI-83 Plus").size() == 1 && report.filter("TI-82").size() == 1);
        CheckPrograms("ABC     ");
        QCOMPARE(ToolsFiles(), kKitFiles);
        // Compile.bat has CRLF line endings and calls the kit with the padded eight-character
        // name.
        QVERIFY(ReadFile(Build("Compile.bat")).contains("\r\nCall Build ABC     \r\n"));

        // A new wizard run while the compile window still says "Compile
        // Finished": the finish window's Compile brings that window to the
        // front and compiles the new level set in it.
        main->mnuFileWizard->trigger();
        wizard = modGloabals::LoadedForm<frmWizard>();
        QVERIFY(wizard);
        FillValid(wizard);
        wizard->txtLevelName->setText("DEF");
        QVERIFY(NextTo(wizard, 10));
        wizard->cmdNext->click(); // Finish
        finished = modGloabals::LoadedForm<frmFinished>();
        QVERIFY(finished);
        // Before Compile is clicked, the window still shows the first compile's result.
        QCOMPARE(compile->lblStatus->text(), QString("Compile Finished")); // the earlier compile's
        finished->cmdCompile->click();
        // The same window is reused and made the MDI area's current sub-window rather than a
        // second window being opened.
        QCOMPARE(modGloabals::LoadedForm<frmCompile>(), compile);
        QCOMPARE(main->mdiArea->currentSubWindow(), compile->SubWindow());
        QCOMPARE(compile->FName, QString("DEF     "));
        QCOMPARE(compile->lblStatus->text(), QString("Compiling..."));
        // The window reports compiling as soon as Compile is clicked, before the kit has ended.
        QVERIFY(compile->IsCompiling());
        QTRY_VERIFY_WITH_TIMEOUT(!modGloabals::LoadedForm<frmFinished>(), 60000);
        // Two ends in total: ABC's, then DEF's.
        QVERIFY(WaitForCompiles(2));
        QCOMPARE(compile->lblStatus->text(), QString("Compile Finished"));
        QVERIFY(ReadFile(Build("Compile.bat")).contains("\r\nCall Build DEF     \r\n"));
        CheckPrograms("DEF     ");
        QCOMPARE(ToolsFiles(), kKitFiles);
    }

    void finishWindowCompileQueuesBehindARunningCompile() {
        // The wizard leaves ABC; the chooser's compile of another level set
        // is still running when the finish window's Compile is clicked.
        main->mnuFileWizard->trigger();
        auto* wizard = modGloabals::LoadedForm<frmWizard>();
        QVERIFY(wizard);
        FillValid(wizard);
        QVERIFY(NextTo(wizard, 10));
        wizard->cmdNext->click(); // Finish
        auto* finished = modGloabals::LoadedForm<frmFinished>();
        QVERIFY(finished);

        // Written outside the program folder, so it is compiled as a remote level set.
        WriteFile(Outside("ONE.crv"), LevelSet("ONE"));
        frmMenuCompile* chooser = Choose(Outside(), "ONE.crv");
        QVERIFY(chooser);
        chooser->cmdOK->click();
        frmCompile* compile = modGloabals::LoadedForm<frmCompile>();
        // The chooser's compile must still be running for the finish window's click to have to
        // wait behind it.
        QVERIFY(compile && compile->IsCompiling());

        finished->cmdCompile->click();
        QCOMPARE(compile->lblStatus->text(), QString("Compiling..."));
        // FName moves to the queued level set as soon as Compile is clicked, even while ONE's
        // compile still runs.
        QCOMPARE(compile->FName, QString("ABC     "));
        // Once the first compile's end has been handled, the window is on
        // the second: never left at the first one's "Compile Finished".
        bool secondStarted = false;
        // Its own object as the connection's context: the connection ends when watch is destroyed
        // on return, so the lambda never touches these locals afterwards.
        QObject watch; // no call of this test's handler outlives it
        connect(
            compile, &frmCompile::CompileEnded, &watch,
            [&] {
                // A queued call runs after the window's own handling of the end. On the first end,
                // it sees the state the window left: already compiling ABC.
                if (compile->CompilesEnded() == 1)
                    secondStarted = compile->IsCompiling() && compile->lblStatus->text() == "Compiling...";
            },
            Qt::QueuedConnection);
        QVERIFY(WaitForCompiles(2));
        QVERIFY(secondStarted);
        QCOMPARE(compile->lblStatus->text(), QString("Compile Finished"));
        QVERIFY(ReadFile(Build("Compile.bat")).contains("\r\nCall Build ABC     \r\n"));
        // Both level sets' programs are collected; ONE's programs are named without padding.
        CheckPrograms("ONE");
        CheckPrograms("ABC     ");
        QCOMPARE(ToolsFiles(), kKitFiles);
    }

    void theWindowWaitsForAnotherCompileInTheProgramFolder() {
        WriteFile(Outside("ONE.crv"), LevelSet("ONE"));
        WriteFile(Outside("TWO.crv"), LevelSet("TWO"));
        // Another editor, or `vantrel --compile`, is compiling here.
        auto other = std::make_unique<QLockFile>(Build("Compile.lock"));
        QVERIFY(other->tryLock(0));

        frmMenuCompile* chooser = Choose(Outside(), "ONE.crv");
        QVERIFY(chooser);
        chooser->cmdOK->click();
        frmCompile* compile = modGloabals::LoadedForm<frmCompile>();
        QVERIFY(compile);
        // The window waits for the lock instead of failing at once.
        QCOMPARE(compile->lblStatus->text(), QString("Waiting for another compile..."));
        QVERIFY(compile->IsCompiling());
        // A second compile asked for meanwhile waits its turn too.
        chooser = Choose(Outside(), "TWO.crv");
        QVERIFY(chooser);
        chooser->cmdOK->click();
        // Lets pending events run so the second request is handled before the checks.
        QTest::qWait(0);
        QCOMPARE(compile->lblStatus->text(), QString("Waiting for another compile..."));
        // No Compile.bat yet, so the kit has not been started for either level set.
        QVERIFY(!QFile::exists(Build("Compile.bat")));
        QCOMPARE(compile->CompilesEnded(), 0);

        // Destroying the QLockFile releases the lock, and both waiting compiles then run, one
        // after the other.
        other.reset(); // the other compile ends
        QVERIFY(WaitForCompiles(2));
        QCOMPARE(compile->lblStatus->text(), QString("Compile Finished"));
        CheckPrograms("ONE");
        CheckPrograms("TWO");
        // The compile window's lock is gone once both compiles have ended.
        QVERIFY(!QFile::exists(Build("Compile.lock")));

        // One that holds the lock for longer than a kit may run: this
        // compile gives up and says why.
        other = std::make_unique<QLockFile>(Build("Compile.lock"));
        QVERIFY(other->tryLock(0));
        // The timer's interval is also how long the window waits for the lock. At 300 ms, the
        // report below gives "0.3 seconds".
        compile->tmrCompile->setInterval(300);
        chooser = Choose(Outside(), "ONE.crv");
        QVERIFY(chooser);
        chooser->cmdOK->click();
        QVERIFY(WaitForCompiles(3));
        QCOMPARE(compile->lblStatus->text(), QString("Compile Failed"));
        const QString report = compile->txtReport->toPlainText();
        QVERIFY2(report.startsWith("Another compile in this program folder (" + Build() +
                                   ") was still running after 0.3 seconds, so this level set was not compiled."),
                 qPrintable(report));
        // After giving up, the window is idle again, not left waiting.
        QVERIFY(!compile->IsCompiling());
    }

    void severalCompileCommandsAtOnceEachCompileTheirOwnLevelSet() {
        const QString vantrel = AppDir() + "/vantrel";
        const QStringList names = {"CONCA", "CONCB", "CONCC", "CONCD", "CONCE"};
        // The names differ only in their last letter. The byte check below still tells each
        // program apart, since each name appears whole only in its own programs.
        for (const QString& name : names) WriteFile(Build(name + ".crv"), LevelSet(name.toLatin1()));
        std::vector<std::unique_ptr<QProcess>> runs;
        for (const QString& name : names) {
            runs.push_back(std::make_unique<QProcess>());
            // All five vantrel runs start before any is waited for, so they overlap on the same
            // program folder.
            testsupport::StartProcess(*runs.back(), vantrel, {"--compile", Build(name + ".crv"), "--root", root},
                                      NoDisplay());
        }
        for (size_t i = 0; i < runs.size(); ++i) {
            const ProcessRun run = testsupport::FinishProcess(*runs[i]);
            QVERIFY2(run.code == 0, run.out + run.err);
            // A model whose program was not collected shows as "missing" in standard output; none
            // may appear.
            QVERIFY2(!run.out.contains("missing"), run.out + run.err);
        }
        for (const QString& name : names) {
            CheckPrograms(name);
            // Each program is its own level set's, named on the calculator
            // after it.
            for (int i = 0; i < 5; ++i) {
                const QByteArray program = ReadFile(Build(QString(kFolders[i]) + "/" + name + kExtensions[i]));
                for (const QString& other : names)
                    QVERIFY2(program.contains(other.toLatin1()) == (other == name),
                             qPrintable(name + kExtensions[i] + " / " + other));
            }
        }
        QCOMPARE(ToolsFiles(), kKitFiles);
        // No lock remains once all five runs have ended.
        QVERIFY(!QFile::exists(Build("Compile.lock")));
    }

    void theCompileCommandWaitsWithANote() {
        WriteFile(Build("ONE.crv"), LevelSet("ONE"));
        QLockFile other(Build("Compile.lock"));
        QVERIFY(other.tryLock(0));
        QProcess p;
        QByteArray err;
        // Standard error is gathered as it arrives, so the note can be seen while vantrel is still
        // waiting.
        connect(&p, &QProcess::readyReadStandardError, this, [&] { err += p.readAllStandardError(); });
        testsupport::StartProcess(p, AppDir() + "/vantrel", {"--compile", Build("ONE.crv"), "--root", root},
                                  NoDisplay());
        QTRY_VERIFY2_WITH_TIMEOUT(err.contains("waiting for it to end"), err, 30000);
        // The whole of standard error up to here is exactly this one note: the program folder and
        // the wait limit, in seconds.
        QCOMPARE(err, "vantrel: another compile is running in " + QFile::encodeName(Build()) +
                          "; waiting for it to end (at most 60 seconds)\n");
        // Still waiting: the kit has not been started.
        QVERIFY(!QFile::exists(Build("Compile.bat")));
        QCOMPARE(p.state(), QProcess::Running);
        other.unlock();
        // Up to 60 seconds for the compile after the lock is freed; standard error read after the
        // end is added for the report.
        QVERIFY2(p.waitForFinished(60000), err);
        err += p.readAllStandardError();
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, err);
        CheckPrograms("ONE");
    }

    void aFullDiskFailsTheCompileAndKeepsTheProgramInTheKitFolder() {
        // The TI-83 folder is on a small file system that is full.
        QVERIFY(QDir().mkpath(Build("83")));
        // A 16k file system mounted on the TI-83 folder. When it cannot be mounted, the case is
        // skipped with the reason SmallDisk gives.
        SmallDisk disk(Build("83").toStdString(), "16k");
        if (!disk.Mounted()) QSKIP(disk.WhyNot().c_str());
        // An earlier program, written before the disk is filled; it must survive the failed copy.
        WriteFile(Build("83/QUICKSET.83p"), "old program");
        QVERIFY(disk.Fill());
        QVERIFY(QFile::copy(Fixture("QUICKSET.crv"), Build("QUICKSET.crv")));

        const ProcessRun run =
            Program(AppDir() + "/vantrel", {"--compile", Build("QUICKSET.crv"), "--root", root}, false);
        // Exit status 1, since one model's program could not be collected.
        QVERIFY2(run.code == 1, run.out + run.err);
        QVERIFY2(run.out.contains("\nTI-83: missing\n"), run.out + run.err);
        // The reason names the program, the folder it could not enter and the folder where it
        // stays (Tools).
        const QByteArray reason = "TI-83: QUICKSET.83p could not be copied into " + QFile::encodeName(Build("83")) +
                                  ": Disk full. It stays in " + QFile::encodeName(Build("Tools")) + ".\n";
        QVERIFY2(run.err.startsWith(reason), run.err);
        QVERIFY2(run.err.contains("\nMissing: TI-83.\n"), run.err);
        QCOMPARE(ReadFile(Build("83/QUICKSET.83p")), QByteArray("old program"));
        // The TI-83 program that could not be copied stays in Tools beside the kit files.
        QCOMPARE(ToolsFiles(), QStringList({"Build", "Corvane.inc", "QUICKSET.83p"}));
        // The other four models (indexes 0, 2, 3 and 4) are collected as usual.
        for (int i : {0, 2, 3, 4}) QVERIFY(QFile::exists(Build(QString(kFolders[i]) + "/QUICKSET" + kExtensions[i])));

        // The compile window says the same.
        frmMenuCompile* chooser = Choose(Build(), "QUICKSET.crv");
        QVERIFY(chooser);
        chooser->cmdOK->click();
        frmCompile* compile = WaitForCompiles(1);
        QVERIFY(compile);
        QCOMPARE(compile->lblStatus->text(), QString("Compile Failed"));
        const QString report = compile->txtReport->toPlainText();
        // The compile window's report begins with the same reason, decoded from the local
        // eight-bit encoding.
        QVERIFY2(report.startsWith(QString::fromLocal8Bit(reason)), qPrintable(report));
        QCOMPARE(ReadFile(Build("83/QUICKSET.83p")), QByteArray("old program"));
        QCOMPARE(ToolsFiles(), QStringList({"Build", "Corvane.inc", "QUICKSET.83p"}));
    }

    void plantedLinksNeverLeadAWriteOutOfTheProgramFolder() {
        const QString vantrel = AppDir() + "/vantrel";
        const QString name = "ABC     ";
        QVERIFY(QDir().mkpath(Build("83")));
        // Links to files outside, and one to a file that is not there yet.
        const QStringList planted = {"temp.crv", "Compile.bat", "83/" + name + ".83p", name + ".crv"};
        for (const QString& at : planted) {
            // The victim's name is the link's path with "/" turned into "_", so "83/ABC     .83p"
            // becomes "victim 83_ABC     .83p".
            const QString victim = Outside("victim " + QString(at).replace('/', '_'));
            WriteFile(victim, "precious");
            QVERIFY(QFile::link(victim, Build(at)));
        }
        // A link standing in for the TI-83 Plus folder, pointing at "made", which does not exist
        // yet.
        QVERIFY(QFile::link(Outside("made"), Build("83 plus")));
        WriteFile(dir->filePath("answers.json"), Answers("ABC"));

        ProcessRun run = Program(vantrel, {"--create", dir->filePath("answers.json"), "--root", root}, false);
        QVERIFY2(run.code == 0, run.out + run.err);
        // --create writes a real file where the link to a victim was.
        QVERIFY(!QFileInfo(Build(name + ".crv")).isSymLink());
        QVERIFY(ReadFile(Build(name + ".crv")).contains(".db \"ABC     \""));
        // The wizard's temp file is gone, and so is the link that stood in its place.
        QVERIFY(!QFileInfo::exists(Build("temp.crv")) && !QFileInfo(Build("temp.crv")).isSymLink());

        run = Program(vantrel, {"--compile", Build(name + ".crv"), "--root", root}, false);
        // The only failure is the TI-83 Plus folder, because its link leads out of the build
        // folder.
        QVERIFY2(run.code == 1, run.out + run.err); // the TI-83 Plus folder leads outside
        QVERIFY2(run.err.startsWith("TI-83 Plus: " + name.toLatin1() + ".8xp could not be copied into " +
                                    QFile::encodeName(Build("83 plus")) +
                                    ": the folder leads outside the build folder (a symbolic link)."),
                 run.err);
        for (const QString& at : {QString("Compile.bat"), "83/" + name + ".83p"})
            QVERIFY2(!QFileInfo(Build(at)).isSymLink() && QFileInfo(Build(at)).size() > 0, qPrintable(at));
        for (const QString& at : planted)
            QCOMPARE(ReadFile(Outside("victim " + QString(at).replace('/', '_'))), QByteArray("precious"));
        // The TI-83 Plus program was not written through the folder link; "made" was never
        // created.
        QVERIFY(!QFileInfo::exists(Outside("made")));
        // Outside holds only the four victim files, so nothing else was written there.
        QCOMPARE(QDir(Outside()).entryList(QDir::Files | QDir::Hidden).size(), planted.size());
    }

    void chooserCompilesFromElsewhereAndTheOpenWindowCompilesAgain() {
        QVERIFY(QFile::copy(Fixture("QUICKSET.crv"), Outside("ONE.crv")));
        QVERIFY(QFile::copy(Fixture("ABC     .crv"), Outside("Two 2.CRV")));
        WriteFile(Outside("notes.txt"), "not a level set");

        frmMenuCompile* chooser = OpenChooser();
        QVERIFY(chooser);
        QCOMPARE(chooser->windowTitle(), QString("Compiling:"));
        // The chooser opens on the Build folder in both its lists.
        QCOMPARE(chooser->dirSource->Path(), Build());
        QCOMPARE(chooser->filSource->Path(), Build());
        QVERIFY(!chooser->cmdOK->isEnabled());
        // Forced on, to show that OK with nothing selected closes nothing and starts no compile.
        chooser->cmdOK->setEnabled(true);
        chooser->cmdOK->click(); // no file selected: nothing happens
        QCOMPARE(modGloabals::LoadedForm<frmMenuCompile>(), chooser);
        QVERIFY(!modGloabals::LoadedForm<frmCompile>());

        // A drive change moves the folder list, and the file list follows.
        const QString drive = chooser->drvSource->Drive();
        QVERIFY(!drive.isEmpty());
        // Called directly as the drive list's change handler. It moves the folder list to the
        // drive's root, and the file list follows.
        chooser->drvSource_Change();
        QCOMPARE(chooser->dirSource->Path(), drive);
        QCOMPARE(chooser->filSource->Path(), drive);
        QCOMPARE(chooser->drvSource->Drive(), drive);

        chooser->dirSource->SetPath(Outside());
        QCOMPARE(chooser->filSource->Path(), Outside());
        // The list fills from a thread of its own, slowly on a busy machine.
        QTRY_COMPARE_WITH_TIMEOUT(chooser->filSource->Count(), 2, 60000); // ".crv" in any letter case, nothing else
        // Selecting a level set enables OK.
        QVERIFY(chooser->filSource->Select("ONE.crv"));
        QVERIFY(chooser->cmdOK->isEnabled());
        // A level set saved into the folder meanwhile joins the list, in
        // name order whatever the letter case, and the selection stays.
        WriteFile(Outside("three.Crv"), "; a third");
        // The new file joins the list while the chooser is open. It is listed in case-insensitive
        // name order: ONE, three, then Two 2.
        QTRY_COMPARE_WITH_TIMEOUT(chooser->filSource->Count(), 3, 60000);
        QCOMPARE(chooser->filSource->FileName(), QString("ONE.crv"));
        QStringList listed;
        for (int row = 0; row < chooser->filSource->Count(); ++row)
            listed << chooser->filSource->model()->index(row, 0).data().toString();
        QCOMPARE(listed, (QStringList{"ONE.crv", "three.Crv", "Two 2.CRV"}));
        chooser->cmdOK->click();
        frmCompile* compile = modGloabals::LoadedForm<frmCompile>();
        QVERIFY(compile);
        // A level set from outside the program folder is compiled as remote. Its name is the file
        // name without extension and without padding.
        QVERIFY(compile->Remote);
        QCOMPARE(compile->FName, QString("ONE"));
        QTRY_VERIFY_WITH_TIMEOUT(!modGloabals::LoadedForm<frmMenuCompile>(), 60000);
        QVERIFY(WaitForCompiles(1));
        QCOMPARE(compile->lblStatus->text(), QString("Compile Finished"));
        CheckPrograms("ONE");
        QVERIFY(
            ReadFile(Build("Compile.bat")).contains("\r\nCall Build ONE \"" + QFile::encodeName(Outside()) + "\"\r\n"));

        // A second compile through the open window, by a double-click.
        chooser = OpenChooser();
        QVERIFY(chooser);
        // OK is disabled again each time the chooser opens, even after an earlier compile.
        QVERIFY(!chooser->cmdOK->isEnabled()); // at every opening
        chooser->dirSource->SetPath(Outside());
        QTRY_VERIFY_WITH_TIMEOUT(chooser->filSource->Select("Two 2.CRV"), 60000);
        const QRect item = chooser->filSource->visualRect(chooser->filSource->currentIndex());
        // A double-click as the mouse makes it: a click, then the second press.
        QTest::mouseClick(chooser->filSource->viewport(), Qt::LeftButton, {}, item.center());
        QTest::mouseDClick(chooser->filSource->viewport(), Qt::LeftButton, {}, item.center());
        // The double-click compiles in the already open compile window.
        QCOMPARE(modGloabals::LoadedForm<frmCompile>(), compile);
        QCOMPARE(compile->FName, QString("Two 2"));
        QVERIFY(WaitForCompiles(2));
        QCOMPARE(compile->lblStatus->text(), QString("Compile Finished"));
        CheckPrograms("Two 2");
        QCOMPARE(ToolsFiles(), kKitFiles);
    }

    void aFailingKitIsReportedTruthfully() {
        QVERIFY(QFile::copy(Fixture("TYPO    .crv"), Build("TYPO    .crv")));
        frmMenuCompile* chooser = Choose(Build(), "TYPO    .crv");
        QVERIFY(chooser);
        chooser->cmdOK->click();
        frmCompile* compile = WaitForCompiles(1);
        QVERIFY(compile);
        QCOMPARE(compile->lblStatus->text(), QString("Compile Failed"));
        QVERIFY(compile->txtReport->isVisible());
        const QString report = compile->txtReport->toPlainText();
        // Every model is listed as missing, in kFolders order, followed by a blank line.
        QVERIFY2(report.startsWith("Missing: TI-83 Plus, TI-83, TI-86, TI-85, TI-82.\n\n"), qPrintable(report));
        QVERIFY2(report.contains("TYPO    .crv:16: unknown pattern `ZigZg'"), qPrintable(report));
        // The report keeps the kit's error lines but leaves out its progress lines.
        QVERIFY(!report.contains("Compiling...") && !report.contains("Finished compiling."));
        QCOMPARE(ToolsFiles(), kKitFiles);
        // No program reaches any model folder when the kit fails.
        for (const char* folder : kFolders) QVERIFY(QDir(Build(folder)).isEmpty());
    }

    void aKitStillRunningIsStoppedAndReported() {
        // The kit is replaced by a script that never ends.
        WriteFile(Build("Tools/Build"), "#!/bin/sh\nsleep 1000\n");
        WriteFile(Build("SLOW.crv"), "level");
        auto* compile = new frmCompile;
        // At 300 ms, this timer ends the kit's allowed run time, which the report gives as "0.3
        // seconds".
        compile->tmrCompile->setInterval(300);
        // A window made directly, as the remote path is, rather than through the chooser.
        compile->Remote = true;
        compile->RemoteCompile(modCompiler::LevelRecord(Build(), "SLOW.crv"));
        QCOMPARE(modGloabals::LoadedForm<frmCompile>(), compile);
        QVERIFY(WaitForCompiles(1));
        QCOMPARE(compile->lblStatus->text(), QString("Compile Failed"));
        QVERIFY(compile->txtReport->toPlainText().startsWith(
            "The build kit was still running after 0.3 seconds and was stopped.\nMissing:"));
    }

    void closingTheWindowStopsItsCompileAndKeepsNothingOfIt() {
        // A kit that has made its programs and runs on.
        const QString started = dir->filePath("kit.pid");
        // This kit writes all five programs, records its own process number, then sleeps in its
        // place through exec, so the recorded number is the process still running.
        WriteFile(Build("Tools/Build"),
                  "#!/bin/sh\nfor m in 8xp 83p 86p 85s 82p; do echo new > \"$1.$m\"; done\n"
                  "echo $$ > '" +
                      QFile::encodeName(started) + "'\nexec sleep 1000\n");
        WriteFile(Build("SLOW.crv"), "level");
        auto* compile = new frmCompile;
        compile->Remote = true;
        compile->RemoteCompile(modCompiler::LevelRecord(Build(), "SLOW.crv"));
        // The file ends with a newline only once the number is fully written.
        QTRY_VERIFY_WITH_TIMEOUT(ReadFile(started).endsWith("\n"), 60000);
        const QString kit = QString::fromLatin1(ReadFile(started).trimmed());
        // The window holds the build lock while its kit runs.
        QVERIFY(QFile::exists(Build("Compile.lock")));

        const QPointer<frmCompile> window(compile);
        compile->Unload();
        // The QPointer turns null when the window object is deleted.
        QTRY_VERIFY_WITH_TIMEOUT(!window, 60000);
        // Gone, or a zombie its new parent has not reaped yet.
        const QByteArray state = ReadFile("/proc/" + kit + "/stat");
        // In /proc/<pid>/stat, the state letter follows the closing parenthesis of the command
        // name; " Z " means a zombie.
        QVERIFY2(state.isEmpty() || state.contains(") Z "), state);
        QCOMPARE(ToolsFiles(), kKitFiles); // nothing of the run is kept, nor collected
        // The five programs the kit made are not collected into the model folders.
        for (const char* folder : kFolders) QVERIFY(QDir(Build(folder)).isEmpty());
        QVERIFY(!QFile::exists(Build("Compile.lock")));
    }

    void namesThatCannotBeCompiledAndNamesOfTheKitsOwnFiles() {
        // A level set named like the kit's own Build script.
        QVERIFY(QFile::copy(Fixture("ABC     .crv"), Build("Build.crv")));
        QVERIFY(QFile::copy(Fixture("ABC     .crv"), Build("say \"hi\".crv")));
        frmMenuCompile* chooser = Choose(Build(), "say \"hi\".crv");
        QVERIFY(chooser);
        chooser->cmdOK->click();
        frmCompile* compile = WaitForCompiles(1);
        QVERIFY(compile);
        QCOMPARE(compile->lblStatus->text(), QString("Compile Failed"));
        // A quote in the file name stops the compile before Compile.bat is written.
        QVERIFY(compile->txtReport->toPlainText().contains("holds a quote or a control character"));
        QVERIFY(!QFile::exists(Build("Compile.bat")));

        chooser = Choose(Build(), "Build.crv");
        QVERIFY(chooser);
        // Calls the file list's double-click handler directly, which compiles the selected level
        // set.
        chooser->filSource_DblClick();
        QVERIFY(WaitForCompiles(2));
        QCOMPARE(compile->lblStatus->text(), QString("Compile Finished"));
        CheckPrograms("Build");
        // Compiling "Build" leaves exactly the kit files in Tools, the kit's own Build among them.
        QCOMPARE(ToolsFiles(), kKitFiles);
    }

    void closeAndCancelStartNothing() {
        // A finish window shown on its own; Close starts no compile.
        modGloabals::ShowForm<frmFinished>()->cmdClose->click();
        QTRY_VERIFY_WITH_TIMEOUT(!modGloabals::LoadedForm<frmFinished>(), 60000);
        // Cancel closes the chooser with no compile window opened.
        OpenChooser()->cmdCancel->click();
        QTRY_VERIFY_WITH_TIMEOUT(!modGloabals::LoadedForm<frmMenuCompile>(), 60000);
        QVERIFY(!modGloabals::LoadedForm<frmCompile>());
        QVERIFY(!QFile::exists(Build("Compile.bat")));
    }

    void compileCommandNeedsNoWindow() {
        QVERIFY(QFile::copy(Fixture("QUICKSET.crv"), Outside("QUICKSET.crv")));
        QVERIFY(QFile::copy(Fixture("TYPO    .crv"), Outside("TYPO    .crv")));
        const QString vantrel = AppDir() + "/vantrel";

        ProcessRun run = Program(vantrel, {"--compile", Outside("QUICKSET.crv"), "--root", root}, false);
        QCOMPARE(run.code, 0);
        // The kit's own note goes to standard error and starts with the level set's file name. It
        // holds no "Missing" when all five programs are made.
        QVERIFY2(run.err.startsWith("QUICKSET.crv: ") && !run.err.contains("Missing"), run.err); // the kit's note
        QByteArray expected;
        const char* calculators[] = {"TI-83 Plus", "TI-83", "TI-86", "TI-85", "TI-82"};
        for (int i = 0; i < 5; ++i)
            expected += QByteArray(calculators[i]) + ": " + QFile::encodeName(Build(kFolders[i])) + "/QUICKSET" +
                        kExtensions[i] + "\n";
        QCOMPARE(run.out, expected);
        CheckPrograms("QUICKSET");

        run = Program(vantrel, {"--compile", Outside("TYPO    .crv"), "--root", root}, false);
        QCOMPARE(run.code, 1);
        // When the kit fails, every model is reported as missing on standard output and the exit
        // status is 1.
        QCOMPARE(run.out,
                 QByteArray("TI-83 Plus: missing\nTI-83: missing\nTI-86: missing\nTI-85: missing\nTI-82: missing\n"));
        QVERIFY2(run.err.contains("Missing: TI-83 Plus, TI-83, TI-86, TI-85, TI-82.\n"), run.err);
        QVERIFY2(run.err.contains("TYPO    .crv:16: unknown pattern"), run.err);
        QCOMPARE(ToolsFiles(), kKitFiles);

        run = Program(vantrel, {"--compile", Outside("none.crv"), "--root", root}, false);
        QCOMPARE(run.code, 1);
        // A level set that does not exist gives exit status 1 and a "no such level set" note.
        QVERIFY(run.err.contains("no such level set"));
    }
};

// QTEST_MAIN makes the application object and runs each private slot as a case. The .moc include
// is needed because the class with Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(CompileFlow)
#include "compile_flow_test.moc"
