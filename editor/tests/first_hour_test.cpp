// A level author's first hour, in the main window: the start page in the
// empty work area (its items, keys and names, gone while a level set is
// open); the finish window's Open in Editor; the compile report under
// "Compile Finished" (programs, sizes, warnings with F4, Open Folder); a
// new, empty level set that says once what to do; the problems panel (a
// finished compile's report goes when the text changes, one cause told by
// the kit and the checks listed once, marks and bands of a warning's
// colour); underlines that read on every band. Nothing here starts a file
// manager or a browser: the desktop's "file" addresses are recorded.
#include "WorkbenchFixtures.h"

#include "TestPalettes.h"
#include "app/frmMain.h"
#include "compile/frmCompile.h"
#include "compile/frmFinished.h"
#include "levelset/frmLevelSet.h"
#include "platform/msgbox.h"
#include "ui/EditorColours.h"
#include "ui/FilePrompt.h"
#include "ui/twips.h"
#include "workbench/CompileMessages.h"
#include "workbench/DiagnosticsPanel.h"
#include "workbench/LevelsDocks.h"
#include "workbench/LevelsPanel.h"
#include "workbench/LineNumberGutter.h"
#include "workbench/LiveProblems.h"
#include "workbench/StartPage.h"
#include "workbench/Workbench.h"
#include "workbench/WorkbenchDocks.h"
#include "workbench/WorkbenchMenus.h"
#include "workbench/WorkbenchStatus.h"

#include <QAbstractButton>
#include <QAction>
#include <QDesktopServices>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextBlock>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

QString AppDir() { return qEnvironmentVariable("CORVANE_APP_DIR", QStringLiteral(CORVANE_APP_DIR_DEFAULT)); }

} // namespace

// What the editor asks the desktop to open, instead of opening it.
class DesktopRecorder : public QObject {
    Q_OBJECT
public:
    DesktopRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~DesktopRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened << url; }
};

class FirstHour : public QObject {
    Q_OBJECT
    std::unique_ptr<TestRoot> root;
    std::unique_ptr<platform::MessageBoxRecorder> boxes;
    std::unique_ptr<FilePromptRecorder> dialogs;
    std::unique_ptr<DesktopRecorder> desktop;
    std::unique_ptr<frmMain> main;

    Workbench* Bench() const { return main->workbench; }
    StartPage* Start() const { return Bench()->Start(); }
    frmLevelSet* Window() const { return modGloabals::LoadedForm<frmLevelSet>(); }
    QPlainTextEdit* Edit() const { return Window()->rtfText; }
    static QWidget* Focus() { return QApplication::focusWidget(); }

    void LayKit() {
        QVERIFY2(QFile::exists(AppDir() + "/Build/Tools/Build"), "the build kit is not built");
        QVERIFY(QDir().mkpath(root->Build("Tools")));
        for (const char* f : {"Build", "Corvane.inc"})
            QVERIFY(QFile::copy(AppDir() + "/Build/Tools/" + f, root->Build(QString("Tools/") + f)));
        QVERIFY(QFile::copy(AppDir() + "/Build/Patterns.inc", root->Build("Patterns.inc")));
    }
    void Place(int line, int column) {
        QTextCursor c(Edit()->document()->findBlockByNumber(line));
        c.setPosition(c.position() + column);
        Edit()->setTextCursor(c);
    }
    int LineOf(const QString& text) const {
        const QStringList lines = Edit()->toPlainText().split('\n');
        return int(lines.indexOf(text));
    }

private slots:
    void init() {
        root = std::make_unique<TestRoot>();
        boxes = std::make_unique<platform::MessageBoxRecorder>();
        dialogs = std::make_unique<FilePromptRecorder>();
        desktop = std::make_unique<DesktopRecorder>();
        main = std::make_unique<frmMain>();
        main->resize(1200, 860);
        main->show();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
    }
    void cleanup() {
        if (Window()) Edit()->document()->setModified(false);
        main.reset();
        desktop.reset();
        dialogs.reset();
        boxes.reset();
        root.reset();
    }

    void theStartPageLeadsToTheWizardAndToLevelSets() {
        // In the work area itself, under every child window, with the keyboard.
        QVERIFY(Start()->isVisible());
        QCOMPARE(Start()->parentWidget(), main->mdiArea->viewport());
        QCOMPARE(Start()->geometry(), main->mdiArea->viewport()->rect());
        QTRY_COMPARE(Focus(), static_cast<QWidget*>(Start()->CreateButton()));
        QCOMPARE(Start()->CreateButton()->objectName(), QString("cmdStartCreate"));
        QCOMPARE(Start()->CreateButton()->accessibleName(), QString("Create a Level Set"));
        QVERIFY(Start()->CreateButton()->accessibleDescription().endsWith("(Ctrl+W)"));
        QCOMPARE(Start()->OpenButton()->accessibleName(), QString("Open a Level Set..."));
        QVERIFY(Start()->OpenButton()->accessibleDescription().endsWith("(Ctrl+O)"));
        QVERIFY(Start()->RecentButtons().isEmpty());
        QVERIFY(Start()->findChild<QLabel*>("lblStartNoRecent")->isVisible());
        QVERIFY(Start()->findChild<QLabel*>("lblStartLevels")->text().contains("View > Levels"));
        for (QWidget* w : Start()->findChildren<QWidget*>())
            if (w->isVisible() && w->focusPolicy() & Qt::TabFocus)
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        // Tab goes down the page.
        QTest::keyClick(Focus(), Qt::Key_Tab);
        QCOMPARE(Focus(), static_cast<QWidget*>(Start()->OpenButton()));
        if (Start()->ManualButton()->isVisible()) {
            QTest::keyClick(Focus(), Qt::Key_Tab);
            QCOMPARE(Focus(), static_cast<QWidget*>(Start()->ManualButton()));
            // The manual, by the desktop's program for it.
            QTest::keyClick(Focus(), Qt::Key_Space);
            QCOMPARE(desktop->opened.size(), 1);
            QVERIFY(desktop->opened[0].toLocalFile().endsWith("/manual.md"));
            QCOMPARE(desktop->opened[0].toLocalFile(), StartPage::ManualPath());
        }

        // Create a Level Set is the wizard; the page stays under it.
        Start()->CreateButton()->setFocus();
        QTest::keyClick(Focus(), Qt::Key_Space);
        auto* wizard = modGloabals::LoadedForm<frmWizard>();
        QVERIFY(wizard);
        QVERIFY(Start()->isVisible());
        const auto stack = main->mdiArea->viewport()->children();
        QVERIFY(stack.indexOf(Start()) < stack.indexOf(wizard->SubWindow()));
        wizard->Unload();
        QTRY_VERIFY(!modGloabals::LoadedForm<frmWizard>());
        // The last child window gone, the keyboard is on the page again.
        QTRY_COMPARE(Focus(), static_cast<QWidget*>(Start()->CreateButton()));

        // Open: the level set opens, the page goes.
        fixtures::WriteWizardLevelSet(root->Build("ABC     .crv"), 4);
        dialogs->Answer(root->Build("ABC     .crv"));
        Start()->OpenButton()->click();
        QVERIFY(Window());
        QVERIFY(Start()->isHidden());
        // Closed, it is back, with the level set among the recent ones.
        Window()->Unload();
        QTRY_VERIFY(!Window());
        QVERIFY(Start()->isVisible());
        QCOMPARE(Start()->RecentButtons().size(), 1);
        QAbstractButton* recent = Start()->RecentButtons().front();
        QCOMPARE(recent->accessibleName(), QString("ABC     .crv"));
        QCOMPARE(recent->objectName(), QString("cmdStartRecent1"));
        QVERIFY(recent->accessibleDescription().endsWith("ABC     .crv"));
        QVERIFY(Start()->findChild<QLabel*>("lblStartNoRecent")->isHidden());
        QTRY_COMPARE(Focus(), static_cast<QWidget*>(Start()->CreateButton()));
        QTest::keyClick(Focus(), Qt::Key_Tab);
        QTest::keyClick(Focus(), Qt::Key_Tab);
        QCOMPARE(Focus(), static_cast<QWidget*>(recent));
        QTest::keyClick(Focus(), Qt::Key_Space);
        QVERIFY(Window());
        QCOMPARE(Window()->rtfText->FileName(), root->Build("ABC     .crv"));
        QVERIFY(Start()->isHidden());
        QVERIFY(boxes->Boxes().empty());
    }

    void finishedOpensTheNewLevelSetWithItsLevels() {
        main->mnuFileWizard->trigger();
        auto* wizard = modGloabals::LoadedForm<frmWizard>();
        QVERIFY(wizard);
        FillValid(wizard);
        QVERIFY(NextTo(wizard, 10));
        wizard->cmdNext->click(); // Finish
        auto* finished = modGloabals::LoadedForm<frmFinished>();
        QVERIFY(finished);
        // The window as it was, the new button after its own.
        QCOMPARE(finished->windowTitle(), QString("Finished"));
        QCOMPARE(finished->cmdCompile->geometry(),
                 QRect(twips::ToPixels(QPoint(720, 840)), twips::ToPixels(QSize(1215, 495))));
        QCOMPARE(finished->cmdClose->geometry(),
                 QRect(twips::ToPixels(QPoint(720, 1320)), twips::ToPixels(QSize(1215, 495))));
        QCOMPARE(finished->cmdOpenInEditor->objectName(), QString("cmdOpenInEditor"));
        QCOMPARE(finished->cmdOpenInEditor->accessibleName(), QString("Open in Editor"));
        QVERIFY(finished->cmdOpenInEditor->geometry().top() > finished->fraStatus->geometry().bottom());
        QVERIFY(finished->rect().contains(finished->cmdOpenInEditor->geometry()));
        finished->cmdClose->setFocus();
        QTest::keyClick(finished->cmdClose, Qt::Key_Tab);
        QCOMPARE(Focus(), static_cast<QWidget*>(finished->cmdOpenInEditor));
        QVERIFY(!Bench()->Levels()->LevelsDock()->isVisible());

        // By its access key: the set is opened, its Levels panel shown with
        // the keyboard in the table, and the finish window closes (an access
        // key presses its button as a click does, the press shown first).
        finished->cmdClose->setFocus();
        QTest::keyClick(Focus(), Qt::Key_O, Qt::AltModifier);
        QTRY_VERIFY(Window());
        QCOMPARE(Window()->rtfText->FileName(), root->Build("ABC     .crv"));
        QTRY_VERIFY(!modGloabals::LoadedForm<frmFinished>());
        QVERIFY(Bench()->Levels()->LevelsDock()->isVisible());
        QCOMPARE(Bench()->Levels()->Levels()->Table()->model()->rowCount(), 4);
        QTRY_COMPARE(Focus(), static_cast<QWidget*>(Bench()->Levels()->Levels()->Table()));
        QVERIFY(Start()->isHidden());
        QVERIFY(boxes->Boxes().empty());
    }

    void theCompileReportNamesProgramsAndWarnings() {
        LayKit();
        QStringList lines = fixtures::WriteWizardLevelSet(root->Build("ABC     .crv"), 4);
        // Two warnings: a picture row of seven digits, a byte of 300.
        const int row = int(lines.indexOf("img_enemy_1:")) + 2;
        QVERIFY(row > 2);
        QVERIFY(lines[row].contains("%00011000"));
        lines[row].replace("%00011000", "%0001100");
        const int bossData = int(lines.indexOf("boss_data:"));
        QVERIFY(bossData > 0);
        lines[bossData + 4] = "    .db    300";
        QByteArray bytes;
        QVERIFY(EncodeLevelSet(lines.join('\n'), LineEnd::CrLf, &bytes));
        WriteFile(root->Build("ABC     .crv"), bytes);
        dialogs->Answer(root->Build("ABC     .crv"));
        main->mnuFileOpen->trigger();
        QVERIFY(Window());
        QTRY_COMPARE_WITH_TIMEOUT(Bench()->Problems()->Count(Severity::Warning), 2, 10000);

        QTest::keyClick(Edit(), Qt::Key_B, Qt::ControlModifier);
        frmCompile* compile = modGloabals::LoadedForm<frmCompile>();
        QVERIFY(compile);
        QTRY_VERIFY_WITH_TIMEOUT(compile->CompilesEnded() == 1, 120000);
        QCOMPARE(compile->lblStatus->text(), QString("Compile Finished"));
        QVERIFY(compile->lblWarnings->isVisible());
        QCOMPARE(compile->lblWarnings->text(),
                 QString("2 warnings: lines %1 and %2 (F4 goes to each)").arg(bossData + 5).arg(row + 1));
        QVERIFY(compile->accessibleDescription().contains("2 warnings"));
        const QString report = compile->txtReport->toPlainText();
        QVERIFY2(
            report.contains(QString("line %1: row 1 of the picture img_enemy_1 has 7 of 8 binary digits").arg(row + 1)),
            qPrintable(report));
        QVERIFY2(report.contains(QString("line %1: 300 does not fit in a byte").arg(bossData + 5)), qPrintable(report));
        QVERIFY2(!report.contains("8-bit overflow"), qPrintable(report)); // the same cause, told once
        for (const char* calculator : {"TI-83 Plus", "TI-83 ", "TI-86", "TI-85", "TI-82"})
            QVERIFY2(report.contains(calculator), calculator);
        QCOMPARE(report.count(" bytes"), 5);

        // Open Folder: the build folder, by the desktop's file manager.
        QVERIFY(compile->cmdOpenFolder->isVisible());
        QCOMPARE(compile->cmdOpenFolder->accessibleName(), QString("Open Folder"));
        compile->cmdOpenFolder->click();
        QCOMPARE(desktop->opened.size(), 1);
        QCOMPARE(desktop->opened[0], QUrl::fromLocalFile(modGloabals::BuildPath()));

        // The panel: each warning once (the kit's overflow and the checks'
        // byte are one cause), F4 to each, marked as a warning.
        DiagnosticsPanel* panel = Bench()->Docks()->Diagnostics();
        QTRY_COMPARE_WITH_TIMEOUT(panel->RowCount(), 2, 10000);
        QVERIFY2(panel->findChild<QLabel*>("lblSummary")->text().startsWith("ABC     .crv compiled, with"),
                 qPrintable(panel->findChild<QLabel*>("lblSummary")->text()));
        QStringList sources;
        for (const Diagnostic& d : panel->Rows()) sources << d.source;
        QVERIFY2(sources.contains("build kit, check"), qPrintable(sources.join(" / ")));
        Edit()->setFocus();
        Place(0, 0);
        QTest::keyClick(Edit(), Qt::Key_F4);
        const int first = Edit()->textCursor().blockNumber();
        QVERIFY(first == bossData + 4 || first == row);
        LineNumberGutter* gutter = Bench()->Gutter();
        QCOMPARE(gutter->MarkedLine(), first);
        QCOMPARE(gutter->MarkedSeverity(), Severity::Warning);
        // A warning's line: no red dot, no red band.
        QVERIFY(LineNumberGutter::MarkedBand(Edit()->palette(), Severity::Warning) !=
                LineNumberGutter::MarkedBand(Edit()->palette(), Severity::Error));
        const QImage gutterShot = gutter->grab().toImage();
        const QColor red = colours::Scheme::For(Edit()->palette()).error;
        const QRect mark = Edit()->cursorRect();
        bool redDot = false;
        for (int y = std::max(0, mark.top()); y <= std::min(gutterShot.height() - 1, mark.bottom()); ++y)
            for (int x = 0; x < std::min(12, gutterShot.width()); ++x)
                redDot = redDot || gutterShot.pixelColor(x, y) == red;
        QVERIFY(!redDot);
        QTest::keyClick(Edit(), Qt::Key_F4);
        QVERIFY(Edit()->textCursor().blockNumber() != first);

        // The text changed: "compiled" no longer stands for it.
        QTest::keyClicks(Edit(), ";");
        QVERIFY(!panel->findChild<QLabel*>("lblSummary")->text().contains("compiled,"));
        QVERIFY(panel->Messages().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(panel->RowCount(), 2, 10000); // the text's own, still there
    }

    void aNewLevelSetSaysOnceWhatToDo() {
        main->mnuFileNew->trigger();
        QVERIFY(Window());
        QVERIFY(Edit()->toPlainText().isEmpty());
        if (!Bench()->Levels()->LevelsDock()->isVisible()) Bench()->Menus()->mnuViewLevels->trigger();
        LevelsPanel* levels = Bench()->Levels()->Levels();
        // No problems anywhere: underlines, gutter, status bar, panel.
        LiveProblems* live = Bench()->Problems();
        QVERIFY(live->Problems().empty());
        QVERIFY(live->IsBlank());
        QVERIFY(Bench()->Status()->Problems()->isHidden());
        QCOMPARE(Bench()->Docks()->Diagnostics()->RowCount(), 0);
        // Once, in the Levels panel.
        QCOMPARE(levels->Note()->text(), LevelsPanel::EmptyNote());
        QVERIFY(LevelsPanel::EmptyNote().startsWith("Type a level set or use the wizard"));
        for (auto c : {LevelsPanel::Command::InsertBefore, LevelsPanel::Command::Append,
                       LevelsPanel::Command::AppendBoss, LevelsPanel::Command::InsertBossAfter}) {
            QVERIFY(!levels->Action(c)->isEnabled());
            QCOMPARE(levels->Action(c)->toolTip(), LevelsPanel::EmptyNote());
        }
        QToolButton* insert = levels->Button(LevelsPanel::Command::InsertBefore);
        QVERIFY(!insert->isEnabled());
        QCOMPARE(insert->toolTip(), LevelsPanel::EmptyNote());
        levels->Action(LevelsPanel::Command::Append)->trigger();
        QVERIFY(boxes->Boxes().empty()); // no error box

        // A level set typed in: its problems, and levels can be added.
        Edit()->setFocus();
        for (const char* line : {"    .db \"ABC     \"", "    .dw lev1", "    .dw _game_finished"}) {
            QTest::keyClicks(Edit(), line);
            QTest::keyClick(Edit(), Qt::Key_Return);
        }
        QVERIFY(!live->IsBlank());
        QVERIFY(!live->Problems().empty()); // lev1 has no record
        QVERIFY(Bench()->Status()->Problems()->isVisible());
        QVERIFY(levels->Action(LevelsPanel::Command::Append)->isEnabled());
        QCOMPARE(levels->Action(LevelsPanel::Command::Append)->toolTip(),
                 QString("Add a new plain level after the last one"));
        QVERIFY(levels->Note()->text() != LevelsPanel::EmptyNote());
        // Emptied again: quiet again.
        Edit()->selectAll();
        QTest::keyClick(Edit(), Qt::Key_Delete);
        QVERIFY(live->IsBlank());
        QVERIFY(live->Problems().empty());
        QCOMPARE(levels->Note()->text(), LevelsPanel::EmptyNote());
    }

    void underlinesReadOnEveryBand() {
        for (const QPalette& palette : {QApplication::style()->standardPalette(), DarkPalette()}) {
            const colours::Scheme s = colours::Scheme::For(palette);
            for (Severity severity : {Severity::Error, Severity::Warning})
                for (const QColor& band : {s.base, s.currentLine, s.markedLine, s.warningLine})
                    QVERIFY2(colours::Contrast(LiveProblems::Colour(palette, severity), band) >= colours::kMarkContrast,
                             qPrintable(LiveProblems::Colour(palette, severity).name() + " on " + band.name()));
        }
    }
};

QTEST_MAIN(FirstHour)
#include "first_hour_test.moc"
