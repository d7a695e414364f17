// The editor with the keyboard alone and as a screen reader reads it: the
// wizard's pictures as one Tab stop each with arrows by row and column, the
// wizard's access keys, every control that takes the focus named, the
// compile window closed with Esc (stopping a running compile), Ctrl+F4 and
// Ctrl+Tab over the child windows, the keyboard kept in the text by Compile
// This Level Set, where the keyboard starts, the marks of the focus (rings,
// the active panel's title), the status bar, and the sprite editor's grid
// as a table for assistive technology (its announcements are heard over
// AT-SPI by the accessibility walk, editor/tests/accessibility).
#include "WorkbenchFixtures.h"

#include "app/frmAbout.h"
#include "app/frmMain.h"
#include "compile/frmCompile.h"
#include "core/modCompiler.h"
#include "levelset/frmLevelSet.h"
#include "platform/msgbox.h"
#include "ui/FilePrompt.h"
#include "ui/FocusMarks.h"
#include "wizard/PictureGrid.h"
#include "workbench/DiagnosticsPanel.h"
#include "workbench/FindBar.h"
#include "workbench/LevelSetOutline.h"
#include "workbench/PanelFocusMark.h"
#include "workbench/SpriteEditor.h"
#include "workbench/StartPage.h"
#include "workbench/Workbench.h"
#include "workbench/WorkbenchBars.h"
#include "workbench/WorkbenchDocks.h"
#include "workbench/WorkbenchMenus.h"
#include "workbench/WorkbenchStatus.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTreeView>
#include <QtTest>
#include <memory>

namespace {

const char* const kKitFiles[] = {"Build", "Corvane.inc"};

QString AppDir() { return qEnvironmentVariable("CORVANE_APP_DIR", QStringLiteral(CORVANE_APP_DIR_DEFAULT)); }

QWidget* Focus() { return QApplication::focusWidget(); }

// What a screen reader calls a widget.
QString ReaderName(QWidget* w) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
    return i ? i->text(QAccessible::Name) : QString();
}

// The controls of `window` a user can reach (shown, enabled, taking the
// focus by Tab or a click) that a screen reader would find without a name.
QStringList UnnamedFocusable(QWidget* window) {
    QStringList unnamed;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->focusPolicy() == Qt::NoFocus || !w->isEnabled()) continue;
        if (ReaderName(w).trimmed().isEmpty())
            unnamed << QStringLiteral("%1 %2").arg(QLatin1String(w->metaObject()->className()), w->objectName());
    }
    return unnamed;
}

} // namespace

class KeyboardAndReader : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    QString root;
    std::unique_ptr<platform::MessageBoxRecorder> boxes;
    std::unique_ptr<vantrel::FilePromptRecorder> dialogs;
    std::unique_ptr<frmMain> main;

    QString Build(const QString& name = {}) const { return root + "/Build" + (name.isEmpty() ? "" : "/" + name); }
    vantrel::Workbench* Bench() const { return main->workbench; }
    frmLevelSet* Window() const { return modGloabals::LoadedForm<frmLevelSet>(); }
    void Key(int key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(Focus() ? Focus() : main.get(), Qt::Key(key), modifiers);
    }
    frmLevelSet* OpenWizardSet() {
        fixtures::WriteWizardLevelSet(Build("ABC     .crv"), 4);
        dialogs->Answer(Build("ABC     .crv"));
        main->mnuFileOpen->trigger();
        return Window();
    }
    void PutCursorOn(int line) {
        Window()->rtfText->setTextCursor(QTextCursor(Window()->rtfText->document()->findBlockByNumber(line)));
    }
    int LineOf(const QString& text) const { return int(Window()->rtfText->toPlainText().split('\n').indexOf(text)); }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        root = dir->filePath("root");
        QVERIFY(QDir().mkpath(Build("Tools")));
        for (const char* f : kKitFiles)
            QVERIFY(QFile::copy(AppDir() + "/Build/Tools/" + f, Build(QStringLiteral("Tools/") + f)));
        QVERIFY(QFile::copy(AppDir() + "/Build/Patterns.inc", Build("Patterns.inc")));
        modGloabals::SetAppPath(root);
        boxes = std::make_unique<platform::MessageBoxRecorder>();
        dialogs = std::make_unique<vantrel::FilePromptRecorder>();
        main = std::make_unique<frmMain>();
        main->resize(1400, 900);
        main->show();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
    }
    void cleanup() {
        main.reset();
        modWizard::CloseTempFile();
        dialogs.reset();
        boxes.reset();
        dir.reset();
    }

    void theWizardsPicturesAreOneTabStopEach() {
        main->mnuFileWizard->trigger();
        auto* w = modGloabals::LoadedForm<frmWizard>();
        QVERIFY(w);
        FillValid(w);
        QVERIFY(NextTo(w, 8));
        // The enemy's picture: the keyboard starts in its first box.
        QCOMPARE(Focus(), static_cast<QWidget*>(w->chk1[0]));
        QCOMPARE(w->chk1[8 * 2 + 4]->accessibleName(), QString("Enemy image, row 3, column 5"));
        QCOMPARE(ReaderName(w->chk1[63]), QString("Enemy image, row 8, column 8"));
        const struct {
            Qt::Key key;
            int box; // where the focus goes
        } walk[] = {{Qt::Key_Right, 1}, {Qt::Key_Down, 9}, {Qt::Key_Down, 17},  {Qt::Key_Left, 16},
                    {Qt::Key_Up, 8},    {Qt::Key_End, 15}, {Qt::Key_Right, 15}, {Qt::Key_Home, 8},
                    {Qt::Key_Left, 8},  {Qt::Key_Up, 0},   {Qt::Key_Up, 0}};
        for (const auto& step : walk) {
            Key(step.key);
            QCOMPARE(Focus(), static_cast<QWidget*>(w->chk1[size_t(step.box)]));
        }
        Key(Qt::Key_Down);
        Key(Qt::Key_Space);
        QVERIFY(w->chk1[8]->isChecked());
        // The focused box is ringed.
        auto* ring = w->picStep[8]->findChild<vantrel::FocusRing*>();
        QVERIFY(ring && ring->isVisible());
        QVERIFY(ring->geometry().contains(w->chk1[8]->geometry()));
        // One Tab leaves the picture, Shift+Tab comes back to the box last visited.
        Key(Qt::Key_Tab);
        QCOMPARE(Focus(), static_cast<QWidget*>(w->txtStrength));
        QVERIFY(!ring->isVisible());
        Key(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(Focus(), static_cast<QWidget*>(w->chk1[8]));
        // A click still ticks any box, and makes it the Tab stop.
        QTest::mouseClick(w->chk1[40], Qt::LeftButton);
        QVERIFY(w->chk1[40]->isChecked());
        QCOMPARE(w->EnemyGrid()->TabStop(), w->chk1[40]);

        // The boss's picture: the halves are one picture 16 boxes wide.
        QTest::keyClick(w->chk1[40], Qt::Key_Return); // Next
        QCOMPARE(w->PageShown(), 9);
        QCOMPARE(Focus(), static_cast<QWidget*>(w->chk2[0]));
        for (int i = 0; i < 8; ++i) Key(Qt::Key_Right);
        QCOMPARE(Focus(), static_cast<QWidget*>(w->chk2[64])); // the right half's first column
        QCOMPARE(w->chk2[64]->accessibleName(), QString("Boss image, row 1, column 9"));
        QCOMPARE(w->chk2[64]->accessibleDescription(), QString("Right half (bossr)"));
        QCOMPARE(w->chk2[7]->accessibleDescription(), QString("Left half (bossl)"));
        Key(Qt::Key_Down);
        QCOMPARE(Focus(), static_cast<QWidget*>(w->chk2[64 + 8]));
        Key(Qt::Key_Left);
        QCOMPARE(Focus(), static_cast<QWidget*>(w->chk2[15])); // back in the left half, row 2
        Key(Qt::Key_Space);
        Key(Qt::Key_End);
        QCOMPARE(Focus(), static_cast<QWidget*>(w->chk2[64 + 15]));
        Key(Qt::Key_Space);
        QVERIFY(w->chk2[15]->isChecked() && w->chk2[64 + 15]->isChecked());
        // One Tab from the picture to the buttons.
        Key(Qt::Key_Tab);
        QCOMPARE(Focus(), static_cast<QWidget*>(w->cmdRestart));
        Key(Qt::Key_Return); // a focused button presses itself: Restart asks
        QCOMPARE(boxes->Boxes().size(), size_t(1));
    }

    void theWizardsButtonsHaveAccessKeysAndItsControlsNames() {
        main->mnuFileWizard->trigger();
        auto* w = modGloabals::LoadedForm<frmWizard>();
        FillValid(w);
        // Alt+N is Next, Alt+A Back, whatever has the focus (an access key
        // presses its button as a click does, so the press shows first).
        Key(Qt::Key_N, Qt::AltModifier);
        QTRY_COMPARE(w->PageShown(), 1);
        Key(Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(w->PageShown(), 0);
        // Every page: each control that takes the focus has a name.
        for (int page = 0; page <= 10; ++page) {
            QTRY_COMPARE(w->PageShown(), page);
            QStringList unnamed = UnnamedFocusable(w);
            QVERIFY2(unnamed.isEmpty(), qPrintable(QString("page %1: %2").arg(page).arg(unnamed.join(", "))));
            if (page < 10) Key(Qt::Key_N, Qt::AltModifier);
        }
        QCOMPARE(w->cmdNext->text(), QString("F&inish"));
        for (QProgressBar* bar : {w->prgStep, w->prgWrite, w->prgWCustom}) QVERIFY(!ReaderName(bar).isEmpty());
        QCOMPARE(ReaderName(w->txtStrength), QString("Strength of the enemy"));
        QCOMPARE(ReaderName(w->cboPatterns->lineEdit()), QString("Pattern"));
        Key(Qt::Key_C, Qt::AltModifier); // Cancel
        QTRY_VERIFY(!modGloabals::LoadedForm<frmWizard>());
    }

    void theCompileWindowClosesWithEscAndStopsItsCompile() {
        // A kit that makes its programs and runs on.
        const QString started = dir->filePath("kit.pid");
        WriteFile(Build("Tools/Build"),
                  "#!/bin/sh\nfor m in 8xp 83p 86p 85s 82p; do echo new > \"$1.$m\"; done\n"
                  "echo $$ > '" +
                      QFile::encodeName(started) + "'\nexec sleep 1000\n");
        WriteFile(Build("SLOW.crv"), "level");
        auto* compile = new frmCompile;
        compile->Remote = true;
        compile->RemoteCompile(modCompiler::LevelRecord(Build(), "SLOW.crv"));
        // The window takes the keyboard itself, with a name and its status.
        QCOMPARE(Focus(), static_cast<QWidget*>(compile));
        QCOMPARE(ReaderName(compile), QString("Compile Level"));
        QVERIFY(UnnamedFocusable(compile).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(ReadFile(started).endsWith("\n"), 60000);
        const QString kit = QString::fromLatin1(ReadFile(started).trimmed());
        const QPointer<frmCompile> window(compile);
        Key(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!window, 60000);
        const QByteArray state = ReadFile("/proc/" + kit + "/stat");
        QVERIFY2(state.isEmpty() || state.contains(") Z "), state);
        QVERIFY(!QFile::exists(Build("Compile.lock")));
        QVERIFY(QDir(Build("82")).isEmpty());

        // After a failed compile: the report is named, Esc from it closes too.
        WriteFile(Build("Tools/Build"), "#!/bin/sh\necho \"$1.crv:1: no level here\"\nexit 1\n");
        compile = new frmCompile;
        compile->Remote = true;
        compile->RemoteCompile(modCompiler::LevelRecord(Build(), "SLOW.crv"));
        QTRY_COMPARE_WITH_TIMEOUT(compile->CompilesEnded(), 1, 60000);
        QCOMPARE(compile->lblStatus->text(), QString("Compile Failed"));
        QCOMPARE(compile->accessibleDescription(), QString("Compile Failed"));
        QCOMPARE(ReaderName(compile->txtReport), QString("Compile report"));
        QVERIFY(UnnamedFocusable(compile).isEmpty());
        Key(Qt::Key_Tab);
        QCOMPARE(Focus(), static_cast<QWidget*>(compile->txtReport));
        const QPointer<frmCompile> failed(compile);
        Key(Qt::Key_Escape);
        QTRY_VERIFY(!failed);
    }

    void ctrlF4ClosesAndCtrlTabGoesRoundTheChildWindows() {
        frmLevelSet* text = OpenWizardSet();
        QVERIFY(text);
        main->mnuHelpAbout->trigger();
        auto* about = modGloabals::LoadedForm<vantrel::frmAbout>();
        QVERIFY(about);
        QMdiArea* area = main->mdiArea;
        QCOMPARE(area->currentSubWindow(), about->SubWindow());
        Key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(area->currentSubWindow(), text->SubWindow());
        QVERIFY(text->isAncestorOf(Focus()));
        Key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(area->currentSubWindow(), about->SubWindow());
        QVERIFY(about->isAncestorOf(Focus()));
        // Ctrl+F4: the active one goes, as by its close box.
        Key(Qt::Key_F4, Qt::ControlModifier);
        QTRY_VERIFY(!modGloabals::LoadedForm<vantrel::frmAbout>());
        QCOMPARE(area->currentSubWindow(), text->SubWindow());
        // A changed level set asks first; Cancel keeps it.
        QTest::keyClicks(text->rtfText, "x");
        boxes->Answer(platform::MsgAnswer::Cancel);
        Key(Qt::Key_F4, Qt::ControlModifier);
        QCOMPARE(boxes->Boxes().size(), size_t(1));
        QVERIFY(modGloabals::LoadedForm<frmLevelSet>());
        boxes->Answer(platform::MsgAnswer::No);
        Key(Qt::Key_F4, Qt::ControlModifier);
        QTRY_VERIFY(!modGloabals::LoadedForm<frmLevelSet>());
        // The last one gone, the keyboard is back in the main window, which
        // hands it to the start page's first item.
        QTRY_COMPARE(Focus(), static_cast<QWidget*>(Bench()->Start()->CreateButton()));
    }

    void compileThisLevelSetLeavesTheKeyboardInTheText() {
        frmLevelSet* text = OpenWizardSet();
        WriteFile(Build("Tools/Build"), "#!/bin/sh\necho \"$1.crv:3: unknown pattern\"\nexit 1\n");
        text->rtfText->setFocus();
        QTest::keyClick(text->rtfText, Qt::Key_B, Qt::ControlModifier);
        auto* compile = modGloabals::LoadedForm<frmCompile>();
        QVERIFY(compile);
        QCOMPARE(Focus(), static_cast<QWidget*>(text->rtfText));
        QTRY_COMPARE_WITH_TIMEOUT(compile->CompilesEnded(), 1, 60000);
        // The compile window shows its report in front; the keyboard is in the text.
        QVERIFY(compile->txtReport->isVisible());
        QCOMPARE(Focus(), static_cast<QWidget*>(text->rtfText));
        QCOMPARE(main->mdiArea->currentSubWindow(), text->SubWindow());
        const QList<QMdiSubWindow*> stack = main->mdiArea->subWindowList(QMdiArea::StackingOrder);
        QCOMPARE(stack.last(), compile->SubWindow());
        // Again, with the compile window open: the same.
        QTest::keyClick(text->rtfText, Qt::Key_B, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(compile->CompilesEnded(), 2, 60000);
        QCOMPARE(Focus(), static_cast<QWidget*>(text->rtfText));
    }

    void theKeyboardStartsOnTheStartPageAndTheEmptyGridTakesNoFocus() {
        vantrel::SpriteGrid* grid = Bench()->Docks()->Sprite()->Grid();
        QCOMPARE(Focus(), static_cast<QWidget*>(Bench()->Start()->CreateButton()));
        QCOMPARE(grid->focusPolicy(), Qt::NoFocus);
        const QStringList unnamed = UnnamedFocusable(main.get());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
        // A picture under the cursor: the grid takes Tab and clicks again.
        frmLevelSet* text = OpenWizardSet();
        PutCursorOn(LineOf("img_enemy_1:") + 3);
        QCOMPARE(grid->focusPolicy(), Qt::StrongFocus);
        PutCursorOn(0);
        QCOMPARE(grid->focusPolicy(), Qt::NoFocus);
        QVERIFY(text);
    }

    void theSpriteGridIsATableForAssistiveTechnology() {
        // (What the grid announces reaches a screen reader only through the
        // platform's bridge: the accessibility walk hears it over AT-SPI.)
        Bench()->Docks()->SpriteEditorDock()->show();
        OpenWizardSet();
        vantrel::SpriteGrid* grid = Bench()->Docks()->Sprite()->Grid();
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
        QVERIFY(table && table->tableInterface());
        // No picture at the cursor: an empty table.
        QCOMPARE(table->tableInterface()->rowCount(), 0);
        PutCursorOn(LineOf("img_enemy_1:") + 1);
        QTRY_COMPARE(table->tableInterface()->rowCount(), 8);
        QCOMPARE(table->tableInterface()->columnCount(), 8);
        // Each cell: row, column and state; the action ticks it as Space does.
        grid->setFocus();
        QAccessibleInterface* cell = table->tableInterface()->cellAt(2, 4);
        QVERIFY(cell && cell->tableCellInterface());
        QCOMPARE(cell->tableCellInterface()->rowIndex(), 2);
        QCOMPARE(cell->tableCellInterface()->columnIndex(), 4);
        const bool dark = grid->Bits().Cell(2, 4);
        QCOMPARE(cell->text(QAccessible::Name), QString("Row 3, column 5, %1").arg(dark ? "dark" : "clear"));
        QCOMPARE(bool(cell->state().checked), dark);
        QVERIFY(cell->actionInterface());
        cell->actionInterface()->doAction(cell->actionInterface()->actionNames().value(0));
        QTRY_COMPARE(grid->Bits().Cell(2, 4), !dark);
        QCOMPARE(cell->text(QAccessible::Name), QString("Row 3, column 5, %1").arg(dark ? "clear" : "dark"));
        // The keyboard's cell is the focused and selected one.
        grid->SetFocusCell(QPoint(0, 0));
        Key(Qt::Key_Right);
        Key(Qt::Key_Down);
        QCOMPARE(grid->FocusCell(), QPoint(1, 1));
        QAccessibleInterface* focused = table->tableInterface()->cellAt(1, 1);
        QVERIFY(focused->state().focused);
        QCOMPARE(table->tableInterface()->selectedCellCount(), 1);
    }

    void theStatusBarAndTheActivePanelsMark() {
        // The status bar: status tips, and the text cursor's line and column.
        QStatusBar* bar = main->statusBar();
        QVERIFY(bar->isVisible());
        QVERIFY(Bench()->Status()->Position()->text().isEmpty());
        frmLevelSet* text = OpenWizardSet();
        PutCursorOn(LineOf("img_enemy_1:"));
        QTextCursor c = text->rtfText->textCursor();
        c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
        text->rtfText->setTextCursor(c);
        QCOMPARE(Bench()->Status()->Position()->text(), QString("Line %1, Column 4").arg(LineOf("img_enemy_1:") + 1));
        QStatusTipEvent tip(QStringLiteral("a tip"));
        QCoreApplication::sendEvent(main.get(), &tip);
        QCOMPARE(bar->currentMessage(), QString("a tip"));
        // The panel that has the keyboard has its title marked; none while
        // the keyboard is in the text.
        vantrel::PanelFocusMark* mark = Bench()->FocusMark();
        QDockWidget* outline = Bench()->Docks()->OutlineDock();
        outline->show();
        text->rtfText->setFocus();
        QTRY_COMPARE(Focus(), static_cast<QWidget*>(text->rtfText));
        QVERIFY(!mark->Marked());
        Bench()->Docks()->OutlineView()->setFocus();
        QTRY_COMPARE(mark->Marked(), outline);
        auto* title = outline->findChild<QWidget*>("panelFocusMark");
        QVERIFY(title && title->isVisible() && title->height() > 2);
        // Back in the text: no panel marked.
        text->rtfText->setFocus();
        QTRY_VERIFY(!mark->Marked());
        // Closing the level set empties the position.
        boxes->Answer(platform::MsgAnswer::No);
        Key(Qt::Key_F4, Qt::ControlModifier);
        QTRY_VERIFY(!modGloabals::LoadedForm<frmLevelSet>());
        QVERIFY(Bench()->Status()->Position()->text().isEmpty());
    }

    void thePanelsFollowALargerFontAndTheFindFieldsLineUp() {
        // Made again under a font 1.5 times the usual one.
        main.reset();
        const QFont usual = QApplication::font();
        QFont larger = usual;
        larger.setPointSizeF(usual.pointSizeF() * 1.5);
        QApplication::setFont(larger);
        main = std::make_unique<frmMain>();
        main->resize(1400, 900);
        main->show();
        QApplication::setFont(usual);
        for (QDockWidget* d : main->findChildren<QDockWidget*>()) {
            d->show();
            for (QWidget* w : d->findChildren<QWidget*>())
                QVERIFY2(w->font().pointSizeF() == larger.pointSizeF(), qPrintable(w->objectName()));
        }
        frmLevelSet* text = OpenWizardSet();
        QVERIFY(text);
        main->workbench->Menus()->mnuSearchReplace->trigger();
        vantrel::FindBar* find = Bench()->Bars()->Find();
        auto* txtFind = find->findChild<QLineEdit*>("txtFind");
        auto* txtReplace = find->findChild<QLineEdit*>("txtReplace");
        QTRY_VERIFY(txtReplace->isVisible());
        QCOMPARE(txtFind->font().pointSizeF(), larger.pointSizeF());
        QTRY_COMPARE(txtReplace->width(), txtFind->width());
        QCOMPARE(txtReplace->mapTo(find, QPoint()).x(), txtFind->mapTo(find, QPoint()).x());
    }

    void theOutlineOpensAtItsTop() {
        for (QDockWidget* d : {Bench()->Docks()->SpriteEditorDock(), Bench()->Docks()->OutlineDock()}) d->show();
        fixtures::WriteWizardLevelSet(Build("LONG.crv"), 300);
        dialogs->Answer(Build("LONG.crv"));
        main->mnuFileOpen->trigger();
        QTreeView* outline = Bench()->Docks()->OutlineView();
        QTRY_VERIFY(outline->model() && outline->model()->rowCount() > 300);
        QTRY_VERIFY(Bench()->Outline()->IsComplete());
        QCoreApplication::processEvents();
        QCOMPARE(outline->verticalScrollBar()->value(), 0);
        QCOMPARE(Window()->rtfText->textCursor().blockNumber(), 0);
    }
};

QTEST_MAIN(KeyboardAndReader)
#include "keyboard_reader_test.moc"
