// Compiling through the windows, with the real build kit in a private
// program folder: the wizard's Finish, the finish window, the chooser, the
// compile window's report; and vantrel --compile run as scripts run it.
#include "TestSupport.h"

#include "compiler/FileLists.h"
#include "compiler/frmCompile.h"
#include "compiler/frmFinished.h"
#include "compiler/frmMenuCompile.h"
#include "platform/msgbox.h"
#include "shell/twips.h"

#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "LinkFileReader.h" // the kit tests' reader of the calculators' files

namespace {

const QStringList kKitFiles = {"Build", "Corvane.inc"};
const char* const kExtensions[] = {".8xp", ".83p", ".86p", ".85s", ".82p"};
const char* const kFolders[] = {"83 plus", "83", "86", "85", "82"};

QString AppDir() { return qEnvironmentVariable("CORVANE_APP_DIR", QStringLiteral(CORVANE_APP_DIR_DEFAULT)); }
QString Fixture(const QString& name) { return QStringLiteral(KIT_FIXTURES "/") + name; }

struct Run {
    int code = -1;
    QByteArray out, err;
};

Run Program(const QString& program, const QStringList& args, bool display = true) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!display) {
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
    }
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(120000)) return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace

class CompileFlow : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    QString root;
    std::unique_ptr<platform::MessageBoxRecorder> boxes;
    std::unique_ptr<frmMain> main;

    QString Build(const QString& name = {}) const { return root + "/Build" + (name.isEmpty() ? "" : "/" + name); }
    QStringList ToolsFiles() const { return QDir(Build("Tools")).entryList(QDir::Files, QDir::Name); }
    QString Outside(const QString& name = {}) const {
        return dir->filePath("levels $(id); & more") + (name.isEmpty() ? "" : "/" + name);
    }

    // The five programs of `fname` are in their folders and read back well,
    // all with the same level data.
    void CheckPrograms(const QString& fname) {
        std::vector<std::uint8_t> payload;
        for (int i = 0; i < 5; ++i) {
            const QString f = Build(QString(kFolders[i]) + "/" + fname + kExtensions[i]);
            QVERIFY2(QFile::exists(f), qPrintable(f));
            const linkfile::Reading r = linkfile::ReadFile(QFile::encodeName(f).toStdString());
            QVERIFY2(r.Ok(), qPrintable(f + ":\n" + QString::fromStdString(r.Problems())));
            if (i == 0) payload = r.payload;
            QVERIFY2(r.payload == payload, qPrintable(f));
        }
        QVERIFY(!payload.empty());
    }

    // The compile window once `count` compiles through it have ended.
    frmCompile* WaitForCompiles(int count) {
        frmCompile* c = modGloabals::LoadedForm<frmCompile>();
        if (!c || !QTest::qWaitFor([&] { return c->CompilesEnded() >= count; }, 60000)) return nullptr;
        return c->CompilesEnded() == count ? c : nullptr;
    }

    frmMenuCompile* OpenChooser() {
        main->mnuFileCompile->trigger();
        return modGloabals::LoadedForm<frmMenuCompile>();
    }

    // Opens the chooser in `folder` and selects `file` there.
    frmMenuCompile* Choose(const QString& folder, const QString& file) {
        frmMenuCompile* chooser = OpenChooser();
        if (!chooser) return nullptr;
        chooser->dirSource->SetPath(folder);
        if (chooser->filSource->Path() != QDir::cleanPath(folder)) return nullptr;
        if (!QTest::qWaitFor([&] { return chooser->filSource->Select(file); }, 10000)) return nullptr;
        return chooser;
    }

private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(AppDir() + "/Build/Tools/Build"), "the build kit is not built");
    }

    void init() {
        dir = std::make_unique<QTemporaryDir>();
        // A blank in the program folder, as users' folders have.
        root = dir->filePath("Corvane Editor");
        QVERIFY(QDir().mkpath(root + "/Build/Tools"));
        for (const QString& f : kKitFiles)
            QVERIFY(QFile::copy(AppDir() + "/Build/Tools/" + f, Build("Tools/" + f)));
        QVERIFY(QFile::copy(AppDir() + "/Build/Patterns.inc", Build("Patterns.inc")));
        QVERIFY(QDir().mkpath(Outside()));
        modGloabals::SetAppPath(root);
        boxes = std::make_unique<platform::MessageBoxRecorder>();
        main = std::make_unique<frmMain>();
        main->show();
    }

    void cleanup() {
        main.reset();
        modWizard::CloseTempFile();
        boxes.reset();
        dir.reset();
    }

    void wizardFinishThenCompileCollectsFivePrograms() {
        main->mnuFileWizard->trigger();
        auto* wizard = modGloabals::LoadedForm<frmWizard>();
        QVERIFY(wizard);
        FillValid(wizard);
        wizard->cboPatterns->setCurrentText("ZigZag");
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
        QCOMPARE(finished->cmdCompile->geometry(), QRect(twips::ToPixels(QPoint(720, 840)), twips::ToPixels(QSize(1215, 495))));
        QVERIFY(!QFile::exists(Build("Compile.bat")));

        finished->cmdCompile->click();
        frmCompile* compile = modGloabals::LoadedForm<frmCompile>();
        QVERIFY(compile);
        QVERIFY(!compile->Remote);
        QCOMPARE(compile->FName, QString("ABC     "));
        QCOMPARE(compile->windowTitle(), QString("Compile Level"));
        QCOMPARE(compile->lblStatus->text(), QString("Compiling..."));
        const QFontInfo font(compile->lblStatus->font());
        QVERIFY2(font.family() == "Times New Roman" || font.family() == "Liberation Serif", qPrintable(font.family()));
        QCOMPARE(font.pointSize(), 24);
        QTRY_VERIFY(!modGloabals::LoadedForm<frmFinished>());

        QVERIFY(WaitForCompiles(1));
        QCOMPARE(compile->lblStatus->text(), QString("Compile Finished"));
        QVERIFY(compile->txtReport->isHidden());
        CheckPrograms("ABC     ");
        QCOMPARE(ToolsFiles(), kKitFiles);
        QVERIFY(ReadFile(Build("Compile.bat")).contains("\r\nCall Build ABC     \r\n"));

        // Compile in a finish window while the compile window is open only
        // brings that window to the front.
        modGloabals::ShowForm<frmFinished>()->cmdCompile->click();
        QVERIFY(!compile->IsCompiling());
        QCOMPARE(modGloabals::LoadedForm<frmCompile>(), compile);
        QCOMPARE(main->mdiArea->currentSubWindow(), compile->SubWindow());
    }

    void chooserCompilesFromElsewhereAndTheOpenWindowCompilesAgain() {
        QVERIFY(QFile::copy(Fixture("QUICKSET.crv"), Outside("ONE.crv")));
        QVERIFY(QFile::copy(Fixture("ABC     .crv"), Outside("Two 2.CRV")));
        WriteFile(Outside("notes.txt"), "not a level set");

        frmMenuCompile* chooser = OpenChooser();
        QVERIFY(chooser);
        QCOMPARE(chooser->windowTitle(), QString("Compiling:"));
        QCOMPARE(chooser->dirSource->Path(), Build());
        QCOMPARE(chooser->filSource->Path(), Build());
        QVERIFY(!chooser->cmdOK->isEnabled());
        chooser->cmdOK->setEnabled(true);
        chooser->cmdOK->click(); // no file selected: nothing happens
        QCOMPARE(modGloabals::LoadedForm<frmMenuCompile>(), chooser);
        QVERIFY(!modGloabals::LoadedForm<frmCompile>());

        // A drive change moves the folder list, and the file list follows.
        const QString drive = chooser->drvSource->Drive();
        QVERIFY(!drive.isEmpty());
        chooser->drvSource_Change();
        QCOMPARE(chooser->dirSource->Path(), drive);
        QCOMPARE(chooser->filSource->Path(), drive);
        QCOMPARE(chooser->drvSource->Drive(), drive);

        chooser->dirSource->SetPath(Outside());
        QCOMPARE(chooser->filSource->Path(), Outside());
        QTRY_COMPARE(chooser->filSource->Count(), 2); // ".crv" in any letter case, nothing else
        QVERIFY(chooser->filSource->Select("ONE.crv"));
        QVERIFY(chooser->cmdOK->isEnabled());
        chooser->cmdOK->click();
        frmCompile* compile = modGloabals::LoadedForm<frmCompile>();
        QVERIFY(compile);
        QVERIFY(compile->Remote);
        QCOMPARE(compile->FName, QString("ONE"));
        QTRY_VERIFY(!modGloabals::LoadedForm<frmMenuCompile>());
        QVERIFY(WaitForCompiles(1));
        QCOMPARE(compile->lblStatus->text(), QString("Compile Finished"));
        CheckPrograms("ONE");
        QVERIFY(ReadFile(Build("Compile.bat")).contains("\r\nCall Build ONE \"" + QFile::encodeName(Outside()) + "\"\r\n"));

        // A second compile through the open window, by a double-click.
        chooser = OpenChooser();
        QVERIFY(chooser);
        QVERIFY(!chooser->cmdOK->isEnabled()); // at every opening
        chooser->dirSource->SetPath(Outside());
        QTRY_VERIFY(chooser->filSource->Select("Two 2.CRV"));
        const QRect item = chooser->filSource->visualRect(chooser->filSource->currentIndex());
        // A double-click as the mouse makes it: a click, then the second press.
        QTest::mouseClick(chooser->filSource->viewport(), Qt::LeftButton, {}, item.center());
        QTest::mouseDClick(chooser->filSource->viewport(), Qt::LeftButton, {}, item.center());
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
        QVERIFY2(report.startsWith("Missing: TI-83 Plus, TI-83, TI-86, TI-85, TI-82.\n\n"), qPrintable(report));
        QVERIFY2(report.contains("TYPO    .crv:16: unknown pattern `ZigZg'"), qPrintable(report));
        QVERIFY(!report.contains("Compiling...") && !report.contains("Finished compiling."));
        QCOMPARE(ToolsFiles(), kKitFiles);
        for (const char* folder : kFolders) QVERIFY(QDir(Build(folder)).isEmpty());
    }

    void aKitStillRunningIsStoppedAndReported() {
        WriteFile(Build("Tools/Build"), "#!/bin/sh\nsleep 1000\n");
        WriteFile(Build("SLOW.crv"), "level");
        auto* compile = new frmCompile;
        compile->tmrCompile->setInterval(300);
        compile->Remote = true;
        compile->RemoteCompile(modCompiler::LevelRecord(Build(), "SLOW.crv"));
        QCOMPARE(modGloabals::LoadedForm<frmCompile>(), compile);
        QVERIFY(WaitForCompiles(1));
        QCOMPARE(compile->lblStatus->text(), QString("Compile Failed"));
        QVERIFY(compile->txtReport->toPlainText().startsWith(
            "The build kit was still running after 0.3 seconds and was stopped.\nMissing:"));
    }

    void namesThatCannotBeCompiledAndNamesOfTheKitsOwnFiles() {
        QVERIFY(QFile::copy(Fixture("ABC     .crv"), Build("Build.crv")));
        QVERIFY(QFile::copy(Fixture("ABC     .crv"), Build("say \"hi\".crv")));
        frmMenuCompile* chooser = Choose(Build(), "say \"hi\".crv");
        QVERIFY(chooser);
        chooser->cmdOK->click();
        frmCompile* compile = WaitForCompiles(1);
        QVERIFY(compile);
        QCOMPARE(compile->lblStatus->text(), QString("Compile Failed"));
        QVERIFY(compile->txtReport->toPlainText().contains("holds a quote or a control character"));
        QVERIFY(!QFile::exists(Build("Compile.bat")));

        chooser = Choose(Build(), "Build.crv");
        QVERIFY(chooser);
        chooser->filSource_DblClick();
        QVERIFY(WaitForCompiles(2));
        QCOMPARE(compile->lblStatus->text(), QString("Compile Finished"));
        CheckPrograms("Build");
        QCOMPARE(ToolsFiles(), kKitFiles);
    }

    void closeAndCancelStartNothing() {
        modGloabals::ShowForm<frmFinished>()->cmdClose->click();
        QTRY_VERIFY(!modGloabals::LoadedForm<frmFinished>());
        OpenChooser()->cmdCancel->click();
        QTRY_VERIFY(!modGloabals::LoadedForm<frmMenuCompile>());
        QVERIFY(!modGloabals::LoadedForm<frmCompile>());
        QVERIFY(!QFile::exists(Build("Compile.bat")));
    }

    void compileCommandNeedsNoWindow() {
        QVERIFY(QFile::copy(Fixture("QUICKSET.crv"), Outside("QUICKSET.crv")));
        QVERIFY(QFile::copy(Fixture("TYPO    .crv"), Outside("TYPO    .crv")));
        const QString vantrel = AppDir() + "/vantrel";

        Run run = Program(vantrel, {"--compile", Outside("QUICKSET.crv"), "--root", root}, false);
        QCOMPARE(run.code, 0);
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
        QCOMPARE(run.out, QByteArray("TI-83 Plus: missing\nTI-83: missing\nTI-86: missing\nTI-85: missing\nTI-82: missing\n"));
        QVERIFY2(run.err.contains("Missing: TI-83 Plus, TI-83, TI-86, TI-85, TI-82.\n"), run.err);
        QVERIFY2(run.err.contains("TYPO    .crv:16: unknown pattern"), run.err);
        QCOMPARE(ToolsFiles(), kKitFiles);

        run = Program(vantrel, {"--compile", Outside("none.crv"), "--root", root}, false);
        QCOMPARE(run.code, 1);
        QVERIFY(run.err.contains("no such level set"));
    }
};

QTEST_MAIN(CompileFlow)
#include "compile_flow_test.moc"
