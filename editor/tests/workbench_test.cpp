// The level author's workbench in the main window, as a user meets it: the
// new menus after the old ones, the sprite editor (clicks, strokes, keys,
// tools, the boss's halves, invalid rows), compiling with Ctrl+B and going to
// the kit's messages, find and replace, go to line, line numbers, the
// outline, recent files, dropped files, and the layout kept for the next start.
#include "WorkbenchFixtures.h"

#include "app/frmMain.h"
#include "compile/frmCompile.h"
#include "levelset/LevelSetHighlighter.h"
#include "levelset/frmLevelSet.h"
#include "platform/msgbox.h"
#include "ui/FilePrompt.h"
#include "workbench/CompileMessages.h"
#include "workbench/FindBar.h"
#include "workbench/LevelSetOutline.h"
#include "workbench/LineNumberGutter.h"
#include "workbench/RecentFilesMenu.h"
#include "workbench/SpriteEditor.h"
#include "workbench/Workbench.h"
#include "workbench/WorkbenchBars.h"
#include "workbench/WorkbenchDocks.h"
#include "workbench/WorkbenchMenus.h"
#include "workbench/WorkbenchSettings.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>
#include <memory>
#include <sys/stat.h>

using platform::MsgAnswer;
using vantrel::SpriteTool;

namespace {

const char* const kQuestion = "Currently open level set has been changed.  Save?";

QString AppDir() { return qEnvironmentVariable("CORVANE_APP_DIR", QStringLiteral(CORVANE_APP_DIR_DEFAULT)); }

QStringList Lines(const QPlainTextEdit* edit) { return edit->toPlainText().split('\n'); }

// The lines that differ between two versions of a text of the same length.
QList<int> ChangedLines(const QStringList& a, const QStringList& b) {
    QList<int> changed;
    for (int i = 0; i < std::max(a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i]) changed << i;
    return changed;
}

QString Digits(const QString& rowLine) { return rowLine.mid(rowLine.indexOf('%') + 1, 8); }

void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

class WorkbenchWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<TestRoot> root;
    std::unique_ptr<QTemporaryDir> config;
    std::unique_ptr<platform::MessageBoxRecorder> boxes;
    std::unique_ptr<vantrel::FilePromptRecorder> dialogs;
    std::unique_ptr<frmMain> main;

    vantrel::Workbench* Bench() const { return main->workbench; }
    frmLevelSet* Window() const { return modGloabals::LoadedForm<frmLevelSet>(); }
    LevelSetEdit* Edit() const { return Window()->rtfText; }
    vantrel::SpriteEditor* Sprite() const { return Bench()->Docks()->Sprite(); }

    // A new main window; `sized` gives it a test's size, otherwise it keeps
    // what it restored from the settings.
    void NewMain(bool sized = true) {
        main.reset();
        main = std::make_unique<frmMain>();
        if (sized) main->resize(1400, 900);
        main->show();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
    }

    // Opens a file through File > Open.
    frmLevelSet* Open(const QString& path) {
        dialogs->Answer(path);
        main->mnuFileOpen->trigger();
        return Window();
    }
    // A wizard-made level set in the build folder, opened.
    QStringList OpenWizardSet(const QString& name = "ABC     .crv") {
        const QStringList lines = fixtures::WriteWizardLevelSet(root->Build(name), 4);
        Open(root->Build(name));
        return lines;
    }
    void PutCursorOn(int line) {
        QTextCursor c(Edit()->document()->findBlockByNumber(line));
        Edit()->setTextCursor(c);
    }
    void ShowPanels() {
        for (QDockWidget* d : {Bench()->Docks()->SpriteEditorDock(), Bench()->Docks()->OutlineDock(),
                               Bench()->Docks()->DiagnosticsDock()})
            d->show();
        QCoreApplication::processEvents();
    }
    QPoint CellCentre(int row, int column) const { return Sprite()->grid->CellRect(row, column).center(); }
    void ClickCell(int row, int column) {
        QTest::mouseClick(Sprite()->grid, Qt::LeftButton, {}, CellCentre(row, column));
    }
    QStringList BoxTexts() const {
        QStringList texts;
        for (const auto& box : boxes->Boxes()) texts << QString::fromStdString(box.text);
        return texts;
    }
    void Type(QWidget* w, const QString& text) {
        for (QChar c : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), {});
    }
    // A program folder with the build kit in it, for compiles.
    void LayKit() {
        QVERIFY2(QFile::exists(AppDir() + "/Build/Tools/Build"), "the build kit is not built");
        QVERIFY(QDir().mkpath(root->Build("Tools")));
        for (const char* f : {"Build", "Corvane.inc"})
            QVERIFY(QFile::copy(AppDir() + "/Build/Tools/" + f, root->Build(QString("Tools/") + f)));
        QVERIFY(QFile::copy(AppDir() + "/Build/Patterns.inc", root->Build("Patterns.inc")));
    }
    frmCompile* WaitForCompiles(int count) {
        frmCompile* c = modGloabals::LoadedForm<frmCompile>();
        if (!c || !QTest::qWaitFor([&] { return c->CompilesEnded() >= count; }, 120000)) return nullptr;
        return c;
    }
    void UseSettings() {
        config = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config->path());
        vantrel::WorkbenchSettings::Enable(true);
    }

private slots:
    void init() {
        root = std::make_unique<TestRoot>();
        boxes = std::make_unique<platform::MessageBoxRecorder>();
        dialogs = std::make_unique<vantrel::FilePromptRecorder>();
        NewMain();
    }
    void cleanup() {
        if (main && Window()) Edit()->document()->setModified(false);
        main.reset();
        vantrel::WorkbenchSettings::Enable(false);
        dialogs.reset();
        boxes.reset();
        config.reset();
        root.reset();
    }

    void newMenusComeAfterTheOldOnes() {
        QStringList menus;
        for (QAction* a : main->menuBar()->actions()) menus << a->text();
        QCOMPARE(menus, QStringList({"&File", "&Edit", "&Search", "&View", "&Build", "&Help"}));
        // The File menu is as it was until a level set has been opened.
        QCOMPARE(main->mnuFile->actions().size(), 9);
        QCOMPARE(main->mnuFile->actions().last(), main->mnuFileExit);
        struct Item {
            QAction* action;
            const char* caption;
            const char* shortcut;
        };
        vantrel::Workbench* b = Bench();
        const Item items[] = {
            {b->Menus()->mnuSearchFind, "&Find...", "Ctrl+F"},
            {b->Menus()->mnuSearchFindNext, "Find &Next", "F3"},
            {b->Menus()->mnuSearchFindPrevious, "Find &Previous", "Shift+F3"},
            {b->Menus()->mnuSearchReplace, "&Replace...", "Ctrl+H"},
            {b->Menus()->mnuSearchGoToLine, "&Go to Line...", "Ctrl+G"},
            {b->Menus()->mnuViewSpriteEditor, "&Sprite Editor", ""},
            {b->Menus()->mnuViewOutline, "&Outline", ""},
            {b->Menus()->mnuViewDiagnostics, "&Diagnostics", ""},
            {b->Menus()->mnuBuildCompile, "Compile &This Level Set", "Ctrl+B"},
            {b->Menus()->mnuBuildNextMessage, "&Next Message", "F4"},
            {b->Menus()->mnuBuildPreviousMessage, "&Previous Message", "Shift+F4"},
        };
        for (const Item& item : items) {
            QCOMPARE(item.action->text(), QString(item.caption));
            QCOMPARE(item.action->shortcut().toString(), QString(item.shortcut));
        }
        // What works on the level set waits for one; the panels are hidden
        // (no settings: as in a first start of a test's main window).
        QVERIFY(!b->Menus()->mnuSearchFind->isEnabled());
        QVERIFY(!b->Menus()->mnuBuildCompile->isEnabled());
        QVERIFY(!b->Menus()->mnuBuildNextMessage->isEnabled());
        QVERIFY(b->Docks()->SpriteEditorDock()->isHidden() && b->Docks()->OutlineDock()->isHidden() &&
                b->Docks()->DiagnosticsDock()->isHidden());
        main->mnuFileNew->trigger();
        QVERIFY(b->Menus()->mnuSearchFind->isEnabled());
        QVERIFY(b->Menus()->mnuBuildCompile->isEnabled());
        // The View menu shows and hides the panels.
        b->Menus()->mnuViewSpriteEditor->trigger();
        QVERIFY(b->Docks()->SpriteEditorDock()->isVisible());
        b->Menus()->mnuViewSpriteEditor->trigger();
        QVERIFY(b->Docks()->SpriteEditorDock()->isHidden());
    }

    void theBarsLeaveTheMenusTheirAccessKeys() {
        // Alt+F stays File, Alt+H Help, ... while a bar is shown.
        auto key = [](const QString& text) {
            const qsizetype at = text.indexOf('&');
            return at >= 0 && at + 1 < text.size() && text[at + 1] != '&' ? text[at + 1].toLower() : QChar();
        };
        QString menus;
        for (QAction* a : main->menuBar()->actions()) menus += key(a->text());
        QCOMPARE(menus, QString("fesvbh"));
        QStringList texts;
        for (QWidget* bar :
             {static_cast<QWidget*>(Bench()->Bars()->Find()), static_cast<QWidget*>(Bench()->Bars()->GoToLine()),
              static_cast<QWidget*>(Bench()->Docks()->Sprite())}) {
            for (auto* l : bar->findChildren<QLabel*>()) texts << l->text();
            for (auto* b : bar->findChildren<QAbstractButton*>()) texts << b->text();
        }
        for (const QString& t : texts) QVERIFY2(key(t).isNull() || !menus.contains(key(t)), qPrintable(t));
    }

    void spriteEditorShowsThePictureUnderTheCursor() {
        const QStringList lines = OpenWizardSet();
        ShowPanels();
        const int enemy = int(lines.indexOf("img_enemy_1:"));
        QCOMPARE(Sprite()->Title(), QString("No picture at the cursor"));
        PutCursorOn(enemy + 4);
        QCOMPARE(Sprite()->Title(), QString("img_enemy_1 (line %1)").arg(enemy + 1));
        QCOMPARE(Sprite()->lblName->text(), Sprite()->Title());
        QCOMPARE(Sprite()->grid->Bits().columns, 8);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) QCOMPARE(Sprite()->grid->Bits().Cell(r, c), fixtures::kEnemy[r][c] == '1');
        // Typing in the text shows at once.
        QTextCursor c(Edit()->document()->findBlockByNumber(enemy + 2));
        c.movePosition(QTextCursor::EndOfBlock);
        c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
        c.insertText("1"); // row 0, column 7
        QVERIFY(Sprite()->grid->Bits().Cell(0, 7));
        PutCursorOn(lines.indexOf("lev2:    .db    7"));
        QCOMPARE(Sprite()->Title(), QString("No picture at the cursor"));
        QVERIFY(!Sprite()->grid->HasPicture());
    }

    void aLargeLevelSetOpensBeforeItsOutlineIsRead() {
        // Loading runs the text cursor through the whole text; the panels
        // must not read all of it then, before the first screen is painted.
        const QStringList lines = fixtures::WriteWizardLevelSet(root->Build("BIG.crv"), 1500);
        QVERIFY(lines.size() > 3 * vantrel::LevelSetOutline::kPieceLines);
        ShowPanels();
        QVERIFY(main->OpenLevelSet(root->Build("BIG.crv")));
        vantrel::LevelSetOutline* outline = Bench()->Outline();
        QVERIFY(outline->LinesRead() <= vantrel::LevelSetOutline::kPieceLines);
        QTRY_VERIFY_WITH_TIMEOUT(outline->IsComplete(), 60000);
        QCOMPARE(outline->rowCount(), int(vantrel::ScanOutline(lines).size()));
        PutCursorOn(int(lines.indexOf("bossr:")) + 4);
        QCOMPARE(Sprite()->Title(), QString("bossl + bossr (line %1)").arg(lines.indexOf("bossl:") + 1));
        QCOMPARE(Bench()->Docks()->OutlineView()->currentIndex().data().toString(), QString("bossr"));
    }

    void aClickRewritesOneRowAsOneStep() {
        const QStringList before = OpenWizardSet();
        ShowPanels();
        const int enemy = int(before.indexOf("img_enemy_1:"));
        PutCursorOn(enemy + 1);
        ClickCell(2, 0); // row 2 is 01111110
        const QStringList after = Lines(Edit());
        QCOMPARE(ChangedLines(before, after), QList<int>{enemy + 4});
        QCOMPARE(after[enemy + 4], QString("    .db    %11111110"));
        QCOMPARE(Window()->windowTitle(), root->Build("ABC     .crv") + " *");
        QVERIFY(Sprite()->grid->Bits().Cell(2, 0));
        main->mnuEditUndo->trigger();
        QCOMPARE(Lines(Edit()), before);
        QCOMPARE(Window()->windowTitle(), QString("ABC     .crv"));
        main->mnuEditRedo->trigger();
        QCOMPARE(Lines(Edit()), after);
        // Saved as typed text is: the file holds the new row.
        main->mnuFileSave->trigger();
        QVERIFY(ReadFile(root->Build("ABC     .crv")).contains("    .db    %11111110\r\n"));
        QVERIFY(boxes->Boxes().empty());
    }

    void aDragIsOneStrokeAndOneStep() {
        const QStringList before = OpenWizardSet();
        ShowPanels();
        const int enemy = int(before.indexOf("img_enemy_1:"));
        PutCursorOn(enemy + 5);
        const int cursor = Edit()->textCursor().position();
        vantrel::SpriteGrid* grid = Sprite()->grid;
        // Starts on a clear cell: the stroke sets. Row 0 is 00011000.
        SendMouse(grid, QEvent::MouseButtonPress, CellCentre(0, 0), Qt::LeftButton);
        SendMouse(grid, QEvent::MouseMove, CellCentre(0, 1), Qt::LeftButton);
        SendMouse(grid, QEvent::MouseMove, CellCentre(1, 1), Qt::LeftButton);
        // Down to the last row, over the cells between: 00100100 on the way, 10100101 at the end.
        SendMouse(grid, QEvent::MouseMove, CellCentre(7, 1), Qt::LeftButton);
        SendMouse(grid, QEvent::MouseMove, CellCentre(7, 0), Qt::LeftButton); // dark already: stays
        SendMouse(grid, QEvent::MouseButtonRelease, CellCentre(7, 0), Qt::NoButton);
        const QStringList after = Lines(Edit());
        QCOMPARE(ChangedLines(before, after), QList<int>({enemy + 2, enemy + 3, enemy + 7, enemy + 9}));
        QCOMPARE(Digits(after[enemy + 2]), QString("11011000"));
        QCOMPARE(Digits(after[enemy + 3]), QString("01111100"));
        QCOMPARE(Digits(after[enemy + 7]), QString("01100100"));
        QCOMPARE(Digits(after[enemy + 9]), QString("11100101"));
        // The text cursor stayed where it was.
        QCOMPARE(Edit()->textCursor().position(), cursor);
        // One stroke, one step; the cursor goes back where it was.
        main->mnuEditUndo->trigger();
        QCOMPARE(Lines(Edit()), before);
        QCOMPARE(Edit()->textCursor().position(), cursor);
        // A stroke that starts on a dark cell clears.
        ClickCell(0, 3);
        QCOMPARE(Digits(Lines(Edit())[enemy + 2]), QString("00001000"));
        // A second stroke is a second step.
        ClickCell(0, 0);
        main->mnuEditUndo->trigger();
        QCOMPARE(Digits(Lines(Edit())[enemy + 2]), QString("00001000"));
        main->mnuEditUndo->trigger();
        QCOMPARE(Lines(Edit()), before);
    }

    void aQuickDragPaintsEveryCellOnItsWay() {
        // The window system reports a quick drag as a few far-apart points.
        const QStringList before = OpenWizardSet();
        ShowPanels();
        const int enemy = int(before.indexOf("img_enemy_1:"));
        PutCursorOn(enemy);
        vantrel::SpriteGrid* grid = Sprite()->grid;
        SendMouse(grid, QEvent::MouseButtonPress, CellCentre(7, 1), Qt::LeftButton); // 10100101
        SendMouse(grid, QEvent::MouseMove, CellCentre(7, 6), Qt::LeftButton);
        SendMouse(grid, QEvent::MouseMove, CellCentre(4, 6), Qt::LeftButton);
        SendMouse(grid, QEvent::MouseMove, CellCentre(0, 2), Qt::LeftButton); // a slant, up the picture
        SendMouse(grid, QEvent::MouseButtonRelease, CellCentre(0, 2), Qt::NoButton);
        const QStringList after = Lines(Edit());
        QCOMPARE(Digits(after[enemy + 9]), QString("11111111"));
        QCOMPARE(Digits(after[enemy + 2]), QString("00111000")); // 00011000 and column 2
        QCOMPARE(Digits(after[enemy + 3]), QString("00111100")); // column 3, dark already
        QCOMPARE(Digits(after[enemy + 5]), QString("11011111")); // column 5 on the slant
        QCOMPARE(Digits(after[enemy + 7]), QString("00100110")); // column 6, going up
        QCOMPARE(ChangedLines(before, after), QList<int>({enemy + 2, enemy + 5, enemy + 7, enemy + 9}));
        main->mnuEditUndo->trigger();
        QCOMPARE(Lines(Edit()), before);
    }

    void theKeyboardDraws() {
        const QStringList before = OpenWizardSet();
        ShowPanels();
        const int enemy = int(before.indexOf("img_enemy_1:"));
        PutCursorOn(enemy);
        vantrel::SpriteGrid* grid = Sprite()->grid;
        grid->setFocus();
        QCOMPARE(grid->FocusCell(), QPoint(0, 0));
        QTest::keyClick(grid, Qt::Key_Right);
        QTest::keyClick(grid, Qt::Key_Right);
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Up);
        QTest::keyClick(grid, Qt::Key_Up); // stays in the grid
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(grid->FocusCell(), QPoint(2, 1));
        QTest::keyClick(grid, Qt::Key_Space); // row 1 is 00111100: column 2 clears
        QCOMPARE(Digits(Lines(Edit())[enemy + 3]), QString("00011100"));
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(Lines(Edit()), before);
        // Two presses, two steps.
        main->mnuEditUndo->trigger();
        QCOMPARE(Digits(Lines(Edit())[enemy + 3]), QString("00011100"));
        for (int i = 0; i < 10; ++i) QTest::keyClick(grid, Qt::Key_Left);
        QCOMPARE(grid->FocusCell(), QPoint(0, 1));
    }

    void thePanelsByKeyboard() {
        const QStringList lines = OpenWizardSet();
        ShowPanels();
        PutCursorOn(int(lines.indexOf("img_enemy_1:")) + 2);
        Edit()->setFocus();
        auto focus = [] { return QApplication::focusWidget(); };
        // F6: the text, then each panel shown, in turn; Shift+F6 back.
        QTest::keyClick(Edit(), Qt::Key_F6);
        QCOMPARE(focus(), static_cast<QWidget*>(Sprite()->grid));
        QTest::keyClick(focus(), Qt::Key_Space); // the top left cell
        QCOMPARE(Digits(Lines(Edit())[lines.indexOf("img_enemy_1:") + 2]), QString("10011000"));
        QTest::keyClick(focus(), Qt::Key_F6);
        QCOMPARE(focus(), static_cast<QWidget*>(Bench()->Docks()->OutlineView()));
        QTest::keyClick(focus(), Qt::Key_F6);
        QCOMPARE(focus(), static_cast<QWidget*>(Bench()->Docks()->Diagnostics()->lstMessages));
        QTest::keyClick(focus(), Qt::Key_F6);
        QCOMPARE(focus(), static_cast<QWidget*>(Edit()));
        QTest::keyClick(focus(), Qt::Key_F6, Qt::ShiftModifier);
        QCOMPARE(focus(), static_cast<QWidget*>(Bench()->Docks()->Diagnostics()->lstMessages));
        // Esc in a panel goes back to the text; hidden panels are skipped.
        QTest::keyClick(focus(), Qt::Key_Escape);
        QCOMPARE(focus(), static_cast<QWidget*>(Edit()));
        Bench()->Menus()->mnuViewSpriteEditor->trigger();
        QTest::keyClick(Edit(), Qt::Key_F6);
        QCOMPARE(focus(), static_cast<QWidget*>(Bench()->Docks()->OutlineView()));
    }

    void toolsAreOneStepEach_data() {
        QTest::addColumn<SpriteTool>("tool");
        QTest::addColumn<QStringList>("rows");
        using T = SpriteTool;
        QTest::newRow("clear") << T::Clear << QStringList(8, "00000000");
        QTest::newRow("fill") << T::Fill << QStringList(8, "11111111");
        QTest::newRow("invert") << T::Invert
                                << QStringList({"11100111", "11000011", "10000001", "00100100", "00000000", "11011011",
                                                "10100101", "01011010"});
        QTest::newRow("flip horizontally") << T::FlipHorizontal
                                           << QStringList({"00011000", "00111100", "01111110", "11011011", "11111111",
                                                           "00100100", "01011010", "10100101"});
        QTest::newRow("flip vertically") << T::FlipVertical
                                         << QStringList({"10100101", "01011010", "00100100", "11111111", "11011011",
                                                         "01111110", "00111100", "00011000"});
        QTest::newRow("shift right") << T::ShiftRight
                                     << QStringList({"00001100", "00011110", "00111111", "01101101", "01111111",
                                                     "00010010", "00101101", "01010010"});
        QTest::newRow("shift up") << T::ShiftUp
                                  << QStringList({"00111100", "01111110", "11011011", "11111111", "00100100",
                                                  "01011010", "10100101", "00000000"});
    }
    void toolsAreOneStepEach() {
        QFETCH(SpriteTool, tool);
        QFETCH(QStringList, rows);
        const QStringList before = OpenWizardSet();
        ShowPanels();
        const int enemy = int(before.indexOf("img_enemy_1:"));
        PutCursorOn(enemy + 3);
        Sprite()->ToolButton(tool)->click();
        const QStringList after = Lines(Edit());
        QStringList got;
        for (int r = 0; r < 8; ++r) got << Digits(after[enemy + 2 + r]);
        QCOMPARE(got, rows);
        for (int line : ChangedLines(before, after)) QVERIFY(line >= enemy + 2 && line < enemy + 10);
        main->mnuEditUndo->trigger();
        QCOMPARE(Lines(Edit()), before);
    }

    void theBossHalvesSideBySide() {
        const QStringList before = OpenWizardSet();
        ShowPanels();
        const int left = int(before.indexOf("bossl:"));
        const int right = int(before.indexOf("bossr:"));
        PutCursorOn(right + 3);
        QVERIFY(Sprite()->SideBySide());
        QCOMPARE(Sprite()->Title(), QString("bossl + bossr (line %1)").arg(left + 1));
        QCOMPARE(Sprite()->ShownSizeLines(), QList<int>({left + 1, right + 1}));
        QCOMPARE(Sprite()->grid->Bits().columns, 16);
        QVERIFY(Sprite()->grid->Bits().Cell(0, 0) && Sprite()->grid->Bits().Cell(0, 8));
        // Column 12 is the right half's column 4.
        ClickCell(0, 12);
        QCOMPARE(ChangedLines(before, Lines(Edit())), QList<int>{right + 2});
        QCOMPARE(Digits(Lines(Edit())[right + 2]), QString("11111000"));
        // A flip of the whole picture swaps the halves (and mirrors them): one step.
        main->mnuEditUndo->trigger();
        Sprite()->ToolButton(SpriteTool::FlipHorizontal)->click();
        QCOMPARE(Digits(Lines(Edit())[left + 2]), QString("00001111"));
        QCOMPARE(Digits(Lines(Edit())[right + 2]), QString("00000001"));
        main->mnuEditUndo->trigger();
        QCOMPARE(Lines(Edit()), before);
        // One half at a time.
        Sprite()->chkSideBySide->click();
        QCOMPARE(Sprite()->grid->Bits().columns, 8);
        QCOMPARE(Sprite()->Title(), QString("bossr (line %1)").arg(right + 1));
    }

    void invalidRowsCannotBeDrawnOn() {
        const QStringList before = OpenWizardSet();
        ShowPanels();
        const int enemy = int(before.indexOf("img_enemy_1:"));
        // Row 3 loses a digit in the text.
        QTextCursor c(Edit()->document()->findBlockByNumber(enemy + 5));
        c.movePosition(QTextCursor::EndOfBlock);
        c.deletePreviousChar();
        PutCursorOn(enemy + 1);
        const QStringList broken = Lines(Edit());
        QVERIFY(!Sprite()->grid->IsCellEditable(3, 0));
        QVERIFY(Sprite()->grid->IsCellEditable(2, 0));
        QCOMPARE(Sprite()->lblNote->text(),
                 QString("Not eight binary digits: row 4. Fix it in the text to draw on it."));
        ClickCell(3, 0);
        Sprite()->grid->setFocus();
        Sprite()->grid->SetFocusCell({0, 3});
        QTest::keyClick(Sprite()->grid, Qt::Key_Space);
        QCOMPARE(Lines(Edit()), broken);
        QVERIFY(!Sprite()->ToolButton(SpriteTool::Invert)->isEnabled());
        QVERIFY(!Sprite()->Apply(SpriteTool::Invert));
        QCOMPARE(Lines(Edit()), broken);
        // The other rows still draw.
        ClickCell(2, 0);
        QCOMPARE(ChangedLines(broken, Lines(Edit())), QList<int>{enemy + 4});
        // Fixed in the text, the row draws again.
        c.insertText("1");
        QVERIFY(Sprite()->grid->IsCellEditable(3, 0));
        QVERIFY(Sprite()->ToolButton(SpriteTool::Invert)->isEnabled());
    }

    void compileListsTheKitsMessagesAndGoesToThem() {
        LayKit();
        QVERIFY(QFile::copy(QStringLiteral(KIT_FIXTURES "/TYPO    .crv"), root->Build("TYPO    .crv")));
        Open(root->Build("TYPO    .crv"));
        // An unsaved change is saved first, without a question (as Save does).
        PutCursorOn(0);
        Type(Edit(), ";");
        QTest::keyClick(Edit(), Qt::Key_B, Qt::ControlModifier);
        QVERIFY(ReadFile(root->Build("TYPO    .crv")).startsWith(";;Programmed By"));
        frmCompile* compile = WaitForCompiles(1);
        QVERIFY(compile);
        QCOMPARE(compile->lblStatus->text(), QString("Compile Failed"));
        QVERIFY2(compile->txtReport->toPlainText().contains("TYPO    .crv:16: unknown pattern"),
                 qPrintable(compile->txtReport->toPlainText()));

        vantrel::DiagnosticsPanel* panel = Bench()->Docks()->Diagnostics();
        QVERIFY(Bench()->Docks()->DiagnosticsDock()->isVisible());
        QCOMPARE(panel->Messages().size(), 2);
        QCOMPARE(panel->lstMessages->topLevelItem(0)->text(0), QString("TYPO    .crv"));
        QCOMPARE(panel->lstMessages->topLevelItem(0)->text(1), QString("16"));
        // The kit's "unknown pattern `ZigZg'" and the checks' underline of
        // ZigZg are one cause: one row, from both (the text's problems join
        // the panel once typing has paused a moment).
        QTRY_COMPARE_WITH_TIMEOUT(panel->lstMessages->topLevelItem(0)->text(4), QString("build kit, check"), 10000);
        QVERIFY(panel->lstMessages->topLevelItem(0)->text(2).startsWith("ZigZg is not a pattern"));
        QCOMPARE(panel->RowCount(), 2);
        QCOMPARE(panel->lstMessages->topLevelItem(1)->text(1), QString("23"));
        QCOMPARE(panel->Messages()[0].path, root->Build("TYPO    .crv"));
        QVERIFY(panel->Messages()[0].message.startsWith("unknown pattern `ZigZg'"));

        // A double-click goes to the line and marks it.
        PutCursorOn(0);
        QTreeWidget* list = panel->lstMessages;
        const QRect first = list->visualItemRect(list->topLevelItem(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, first.center());
        QCOMPARE(Edit()->textCursor().blockNumber(), 15);
        QCOMPARE(Edit()->textCursor().positionInBlock(), 11); // at the name, as the checks underline it
        QCOMPARE(Bench()->Gutter()->MarkedLine(), 15);
        QVERIFY(Edit()->hasFocus() || QApplication::focusWidget() == Edit());
        // F4 and Shift+F4 go round the messages.
        QTest::keyClick(Edit(), Qt::Key_F4);
        QCOMPARE(Edit()->textCursor().blockNumber(), 22);
        QCOMPARE(Bench()->Gutter()->MarkedLine(), 22);
        QTest::keyClick(Edit(), Qt::Key_F4);
        QCOMPARE(Edit()->textCursor().blockNumber(), 15);
        QTest::keyClick(Edit(), Qt::Key_F4, Qt::ShiftModifier);
        QCOMPARE(Edit()->textCursor().blockNumber(), 22);
        // Enter on a row does what a double-click does.
        panel->SetCurrentRow(0);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(Edit()->textCursor().blockNumber(), 15);

        // Fixed with Replace All, saved and compiled again with Ctrl+B.
        QTest::keyClick(Edit(), Qt::Key_H, Qt::ControlModifier);
        vantrel::FindBar* find = Bench()->Bars()->Find();
        QVERIFY(Bench()->Bars()->FindToolBar()->isVisible());
        find->txtFind->setText("ZigZg");
        find->txtReplace->setText("ZigZag");
        find->cmdReplaceAll->click();
        QCOMPARE(find->Note(), QString("2 replaced."));
        // The level-set window is in front now; the compile window, open
        // behind it, comes to the front for the next compile, and the text
        // keeps the keyboard.
        QCOMPARE(main->mdiArea->activeSubWindow(), Window()->SubWindow());
        QTest::keyClick(Edit(), Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(main->mdiArea->subWindowList(QMdiArea::StackingOrder).last(), compile->SubWindow());
        QCOMPARE(main->mdiArea->activeSubWindow(), Window()->SubWindow());
        QVERIFY(WaitForCompiles(2));
        QCOMPARE(compile->lblStatus->text(), QString("Compile Finished"));
        QCOMPARE(panel->Messages().size(), 0);
        QCOMPARE(panel->lblSummary->text(), QString("TYPO    .crv compiled."));
        QCOMPARE(Bench()->Gutter()->MarkedLine(), -1);
        // The text's problems leave the panel once typing has paused a moment.
        QTRY_VERIFY_WITH_TIMEOUT(!Bench()->Menus()->mnuBuildNextMessage->isEnabled(), 10000);
        QVERIFY(boxes->Boxes().empty());
    }

    void aMessageOpensItsLevelSetAskingFirst() {
        LayKit();
        QVERIFY(QFile::copy(QStringLiteral(KIT_FIXTURES "/TYPO    .crv"), root->Build("TYPO    .crv")));
        Open(root->Build("TYPO    .crv"));
        main->workbench->Compiles()->CompileThisLevelSet();
        QVERIFY(WaitForCompiles(1));
        vantrel::DiagnosticsPanel* panel = Bench()->Docks()->Diagnostics();
        QCOMPARE(panel->Messages().size(), 2);

        // Another level set, changed: going to the message asks as Open does.
        OpenWizardSet();
        Type(Edit(), "x");
        boxes->Answer(MsgAnswer::Cancel);
        panel->SetCurrentRow(1);
        panel->ActivateCurrent();
        QCOMPARE(BoxTexts(), QStringList{kQuestion});
        QCOMPARE(Window()->rtfText->FileName(), root->Build("ABC     .crv"));
        boxes->Answer(MsgAnswer::No);
        panel->ActivateCurrent();
        QCOMPARE(Window()->rtfText->FileName(), root->Build("TYPO    .crv"));
        QCOMPARE(Edit()->textCursor().blockNumber(), 22);
        QCOMPARE(Bench()->Gutter()->MarkedLine(), 22);

        // With no level-set window at all, it is opened.
        Window()->Unload();
        QTRY_VERIFY_WITH_TIMEOUT(!Window(), 60000);
        QTest::keyClick(main.get(), Qt::Key_F4);
        QTRY_VERIFY_WITH_TIMEOUT(Window(), 60000);
        QCOMPARE(Window()->rtfText->FileName(), root->Build("TYPO    .crv"));
        QCOMPARE(Edit()->textCursor().blockNumber(), 15);
    }

    // A kit message may name any file ("../outside/file:2: ..."): the
    // level set and the files it reads in the program folder open, others
    // are shown in the list but never opened (and so never saved over).
    void kitMessagesNamingFilesOutsideAreNotOpened() {
        QTemporaryDir elsewhere;
        WriteFile(elsewhere.filePath("file"), "outside\r\n");
        const QString level = root->Build("ABC     .crv");
        fixtures::WriteWizardLevelSet(level, 4);
        WriteFile(root->Build("Patterns.inc"), "Circle:\r\n");
        const QString build = modGloabals::BuildPath();
        const QString outside = QDir(build).relativeFilePath(elsewhere.filePath("file"));
        QVERIFY(outside.startsWith("../"));
        QCOMPARE(Bench()->Compiles()->DiagnosticPath("ABC     .crv", build, level), level);
        QCOMPARE(Bench()->Compiles()->DiagnosticPath("Patterns.inc", build, level), root->Build("Patterns.inc"));
        QCOMPARE(Bench()->Compiles()->DiagnosticPath(outside, build, level), QString());
        QCOMPARE(Bench()->Compiles()->DiagnosticPath(elsewhere.filePath("file"), build, level), QString());

        vantrel::Diagnostic d{outside, 1, "a message", Bench()->Compiles()->DiagnosticPath(outside, build, level)};
        QVERIFY(!Bench()->Compiles()->GoToDiagnostic(d));
        QVERIFY(!Window());
        QCOMPARE(BoxTexts(), QStringList{QString("The build kit's message names \"%1\", which is not in the program "
                                                 "folder: it is not opened.")
                                             .arg(outside)});
    }

    void compileAsksForANameAsSaveDoes() {
        main->mnuFileNew->trigger();
        Type(Edit(), "    .db 1");
        dialogs->Cancel();
        main->workbench->Menus()->mnuBuildCompile->trigger();
        QCOMPARE(dialogs->Requests().size(), size_t(1));
        QCOMPARE(dialogs->Requests()[0].kind, vantrel::FilePromptRequest::Kind::Save);
        QCOMPARE(dialogs->Requests()[0].flags, 2);
        QVERIFY(!modGloabals::LoadedForm<frmCompile>()); // nothing compiled
        QVERIFY(Window()->IsChanged());
    }

    void findNextPreviousCaseWordAndWrap() {
        main->mnuFileNew->trigger();
        Edit()->setPlainText("lev1 lev10 LEV1\n_lev1 lev1_ lev1\nend");
        PutCursorOn(0);
        vantrel::FindBar* find = Bench()->Bars()->Find();
        QTest::keyClick(Edit(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(Bench()->Bars()->FindToolBar()->isVisible());
        QVERIFY(!find->ReplaceShown());
        QCOMPARE(QApplication::focusWidget(), find->txtFind);
        auto selected = [this] {
            const QTextCursor c = Edit()->textCursor();
            return QString("%1+%2").arg(c.selectionStart()).arg(c.selectionEnd() - c.selectionStart());
        };
        // As you type, from the start.
        QTest::keyClicks(find->txtFind, "lev1");
        QCOMPARE(selected(), QString("0+4"));
        // Enter, F3: next; the case does not count; words inside words do.
        QTest::keyClick(find->txtFind, Qt::Key_Return);
        QCOMPARE(selected(), QString("5+4"));
        QTest::keyClick(Edit(), Qt::Key_F3);
        QCOMPARE(selected(), QString("11+4"));
        // Whole word and match case.
        find->chkWholeWord->setChecked(true);
        find->chkMatchCase->setChecked(true);
        PutCursorOn(0);
        QVERIFY(find->FindNext());
        QCOMPARE(selected(), QString("0+4"));
        QVERIFY(find->FindNext());
        QCOMPARE(selected(), QString("28+4")); // "_lev1", "lev1_" and "LEV1" are not it
        QCOMPARE(find->Note(), QString());
        // Round the end, with a note.
        QVERIFY(find->FindNext());
        QCOMPARE(selected(), QString("0+4"));
        QCOMPARE(find->Note(), QString("Passed the end of the level set; went on from the start."));
        // Shift+Enter, Shift+F3: previous, round the start.
        QTest::keyClick(find->txtFind, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(selected(), QString("28+4"));
        QCOMPARE(find->Note(), QString("Passed the start of the level set; went on from the end."));
        QTest::keyClick(Edit(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(selected(), QString("0+4"));
        // Nothing to find.
        find->txtFind->setText("zzz");
        QVERIFY(!find->FindNext());
        QCOMPARE(find->Note(), QString("Not found."));
        QCOMPARE(selected(), QString("0+4"));
        // Esc closes the bar and gives the text the focus.
        find->txtFind->setFocus();
        QTest::keyClick(find->txtFind, Qt::Key_Escape);
        QVERIFY(Bench()->Bars()->FindToolBar()->isHidden());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Edit()));
        QVERIFY(boxes->Boxes().empty());
    }

    void replaceAndReplaceAllAsOneStep() {
        main->mnuFileNew->trigger();
        const QString text = "ZigZg a\nb ZigZg ZigZg\nzigzg";
        Edit()->setPlainText(text);
        Edit()->document()->setModified(false);
        PutCursorOn(0);
        vantrel::FindBar* find = Bench()->Bars()->Find();
        main->workbench->Menus()->mnuSearchReplace->trigger();
        QVERIFY(find->ReplaceShown());
        find->txtFind->setText("ZigZg");
        find->txtReplace->setText("ZigZag");
        find->chkMatchCase->setChecked(true);
        // Replace: the first press finds, the next replaces and finds on.
        find->cmdReplace->click();
        QCOMPARE(Edit()->toPlainText(), text);
        QCOMPARE(Edit()->textCursor().selectedText(), QString("ZigZg"));
        QTest::keyClick(find->txtReplace, Qt::Key_Return);
        QCOMPARE(Edit()->toPlainText(), QString("ZigZag a\nb ZigZg ZigZg\nzigzg"));
        QCOMPARE(Edit()->textCursor().selectionStart(), 11);
        // Replace All: every match, one step.
        QCOMPARE(find->ReplaceAll(), 2);
        QCOMPARE(Edit()->toPlainText(), QString("ZigZag a\nb ZigZag ZigZag\nzigzg"));
        QCOMPARE(find->Note(), QString("2 replaced."));
        main->mnuEditUndo->trigger();
        QCOMPARE(Edit()->toPlainText(), QString("ZigZag a\nb ZigZg ZigZg\nzigzg"));
        main->mnuEditUndo->trigger();
        QCOMPARE(Edit()->toPlainText(), text);
        QVERIFY(!Window()->IsChanged());
        // Without match case the last one counts too; a replacement holding
        // the search text is not searched again.
        find->chkMatchCase->setChecked(false);
        find->txtReplace->setText("ZigZgZigZg");
        QCOMPARE(find->ReplaceAll(), 4);
        QCOMPARE(Edit()->toPlainText().count("ZigZgZigZg"), 4);
        find->txtFind->setText("nothing");
        QCOMPARE(find->ReplaceAll(), 0);
        QCOMPARE(find->Note(), QString("Not found."));
        // Esc with the focus on a button of the bar closes it too.
        find->cmdReplaceAll->setFocus();
        QTest::keyClick(find->cmdReplaceAll, Qt::Key_Escape);
        QVERIFY(Bench()->Bars()->FindToolBar()->isHidden());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Edit()));
    }

    void goToLine() {
        const QStringList lines = OpenWizardSet();
        QTest::keyClick(Edit(), Qt::Key_G, Qt::ControlModifier);
        vantrel::GoToLineBar* bar = Bench()->Bars()->GoToLine();
        QVERIFY(Bench()->Bars()->GoToLineToolBar()->isVisible());
        QCOMPARE(bar->txtLine->text(), QString("1"));
        QCOMPARE(bar->lblRange->text(), QString("(1 to %1)").arg(lines.size()));
        bar->txtLine->selectAll();
        QTest::keyClicks(bar->txtLine, "40");
        QTest::keyClick(bar->txtLine, Qt::Key_Return);
        QCOMPARE(Edit()->textCursor().blockNumber(), 39);
        QVERIFY(Bench()->Bars()->GoToLineToolBar()->isHidden());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Edit()));
        // A line the text does not have.
        main->workbench->Menus()->mnuSearchGoToLine->trigger();
        QCOMPARE(bar->txtLine->text(), QString("40"));
        QVERIFY(!bar->Go(int(lines.size()) + 1));
        QCOMPARE(bar->lblNote->text(), QString("The level set has lines 1 to %1.").arg(lines.size()));
        QVERIFY(Bench()->Bars()->GoToLineToolBar()->isVisible());
        QCOMPARE(Edit()->textCursor().blockNumber(), 39);
    }

    void lineNumbersStandBesideTheirLines() {
        // The gutter places its numbers from the lines' heights: at the top
        // of the text (the first line below the document's margin) and
        // scrolled deep into a large text, each stands where the editor
        // has its line.
        main->mnuFileNew->trigger();
        QStringList lines;
        for (int i = 0; i < 3000; ++i) lines << (i % 7 ? QString("    .db    %1").arg(i) : QString());
        Edit()->setPlainText(lines.join('\n'));
        main->resize(900, 700);
        QCoreApplication::processEvents();
        vantrel::LineNumberGutter* gutter = Bench()->Gutter();
        for (int at : {0, 1500, 2990}) {
            PutCursorOn(at);
            Edit()->centerCursor();
            QCoreApplication::processEvents();
            const auto seen = gutter->LinesBetween(0, Edit()->viewport()->height());
            QVERIFY(seen.size() > 10);
            QVERIFY(seen.front().line <= at && at <= seen.back().line);
            for (std::size_t k = 0; k < seen.size(); ++k) {
                if (k > 0) QCOMPARE(seen[k].line, seen[k - 1].line + 1);
                const QRect line = Edit()->cursorRect(QTextCursor(Edit()->document()->findBlockByNumber(seen[k].line)));
                QCOMPARE(seen[k].rect.top(), line.top());
                QVERIFY2(std::abs(seen[k].rect.height() - line.height()) <= 1,
                         qPrintable(QString::number(seen[k].line)));
            }
            // Part of the viewport: the lines that reach into it.
            const auto part = gutter->LinesBetween(seen[4].rect.top() + 1, seen[6].rect.top());
            QCOMPARE(int(part.size()), 3);
            QCOMPARE(part.front().line, seen[4].line);
        }
    }

    void lineNumbersAndTheCurrentLine() {
        OpenWizardSet();
        vantrel::LineNumberGutter* gutter = Bench()->Gutter();
        QVERIFY(gutter && gutter->isVisible());
        QCOMPARE(Edit()->viewport()->x(), gutter->width() + Edit()->frameWidth());
        QCOMPARE(gutter->height(), Edit()->contentsRect().height());
        QCOMPARE(gutter->width(), gutter->WidthForDigits(vantrel::LineNumberGutter::kMinDigits));
        // The band under the current line, painted under the text: the cells
        // of a picture row keep their colours on it.
        auto band = [this, gutter]() {
            const QImage shot = Edit()->viewport()->grab().toImage();
            const int x = shot.width() - 3;
            for (int y = 0; y < shot.height(); ++y)
                if (shot.pixelColor(x, y) == vantrel::LineNumberGutter::CurrentLineColour())
                    return Edit()->cursorForPosition(QPoint(0, y)).blockNumber();
            return -1;
        };
        QCOMPARE(band(), 0);
        QCOMPARE(gutter->CurrentLine(), 0);
        PutCursorOn(12);
        QCOMPARE(band(), 12);
        const int row = int(Lines(Edit()).indexOf("img_enemy_1:")) + 5; // 11011011
        PutCursorOn(row);
        Edit()->centerCursor();
        QCOMPARE(band(), row);
        const QImage shot = Edit()->viewport()->grab().toImage();
        const QRect cells = Edit()->cursorRect(QTextCursor(Edit()->document()->findBlockByNumber(row)));
        QTextCursor digit(Edit()->document()->findBlockByNumber(row));
        digit.setPosition(digit.position() + 12); // the first digit, a 1: a dark cell
        const QRect dark = Edit()->cursorRect(digit);
        QCOMPARE(shot.pixelColor(dark.right() + 2, cells.top() + 1),
                 vantrel::LevelSetHighlighter::Format(vantrel::Token::PixelOn).background().color());
        // A click on a number puts the cursor on that line.
        const QRect line = Edit()->cursorRect(QTextCursor(Edit()->document()->findBlockByNumber(3)));
        QTest::mouseClick(gutter, Qt::LeftButton, {}, QPoint(gutter->width() / 2, line.center().y()));
        QCOMPARE(Edit()->textCursor().blockNumber(), 3);
        QCOMPARE(band(), 3);
        // Painting the numbers changes nothing.
        gutter->repaint();
        QVERIFY(!Window()->IsChanged());
    }

    void theOutlineMovesTheCursor() {
        const QStringList lines = OpenWizardSet();
        ShowPanels();
        QTreeView* view = Bench()->Docks()->OutlineView();
        vantrel::LevelSetOutline* outline = Bench()->Outline();
        QVERIFY(outline && view->model() == outline);
        QTRY_VERIFY_WITH_TIMEOUT(outline->IsComplete(), 60000);
        QStringList names;
        for (int r = 0; r < outline->rowCount(); ++r) names << outline->index(r, 0).data().toString();
        QCOMPARE(names, QStringList({"Level table", "lev1", "lev2", "lev3", "lev4", "_shop", "_game_finished",
                                     "boss_data", "img_enemy_1", "bossl", "bossr"}));
        const int bossl = int(names.indexOf("bossl"));
        QCOMPARE(outline->index(bossl, 1).data().toInt(), int(lines.indexOf("bossl:")) + 1);
        view->scrollTo(outline->index(bossl, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(outline->index(bossl, 0)).center());
        QCOMPARE(Edit()->textCursor().blockNumber(), int(lines.indexOf("bossl:")));
        QVERIFY(Sprite()->Title().startsWith("bossl + bossr"));
        // The outline's row follows the cursor.
        PutCursorOn(int(lines.indexOf("lev2:    .db    7")) + 2);
        QCOMPARE(view->currentIndex().row(), int(names.indexOf("lev2")));
        // Enter in the outline also gives the text the focus.
        view->setFocus();
        view->setCurrentIndex(outline->index(0, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(Edit()->textCursor().blockNumber(), int(lines.indexOf("    .dw    lev1")));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Edit()));
    }

    void recentFilesInTheFileMenu() {
        UseSettings();
        NewMain();
        QCOMPARE(main->mnuFile->actions().size(), 9);
        QStringList paths;
        for (int i = 1; i <= 7; ++i) {
            paths << root->Build(QString("S%1.crv").arg(i));
            WriteFile(paths.last(), "    .db 1\r\n");
            Open(paths.last());
        }
        // After Exit: a separator and the last six, newest first.
        const auto items = main->workbench->Recent()->Items();
        QCOMPARE(items.size(), 6);
        QCOMPARE(main->mnuFile->actions().size(), 9 + 1 + 6);
        QVERIFY(main->mnuFile->actions()[9]->isSeparator());
        QCOMPARE(items[0]->text(), vantrel::RecentFiles::MenuText(0, paths[6]));
        QVERIFY(items[0]->text().startsWith("&1 S7.crv    "));
        QCOMPARE(items[5]->data().toString(), paths[1]);
        // Save As names the file too.
        dialogs->Answer(root->Build("copy.crv"));
        main->mnuFileSaveas->trigger();
        QCOMPARE(main->workbench->Recent()->Items()[0]->data().toString(), root->Build("copy.crv"));

        // Kept for the next start.
        main->close();
        NewMain();
        QCOMPARE(main->workbench->Recent()->Items().size(), 6);
        QCOMPARE(main->workbench->Recent()->Items()[1]->data().toString(), paths[6]);

        // A recent file opens, asking first about changes as Open does.
        main->mnuFileNew->trigger();
        Type(Edit(), "x");
        boxes->Answer(MsgAnswer::Cancel);
        main->workbench->Recent()->Items()[2]->trigger();
        QCOMPARE(BoxTexts(), QStringList{kQuestion});
        QVERIFY(Window()->rtfText->FileName().isEmpty());
        boxes->Answer(MsgAnswer::No);
        main->workbench->Recent()->Items()[2]->trigger();
        QCOMPARE(Window()->rtfText->FileName(), paths[5]);
        // Opened, it comes first.
        QCOMPARE(main->workbench->Recent()->Items()[0]->data().toString(), paths[5]);

        // One that is gone is taken off the list, with a message.
        QVERIFY(QFile::remove(paths[3]));
        boxes->Clear();
        QAction* gone = nullptr;
        for (QAction* a : main->workbench->Recent()->Items())
            if (a->data().toString() == paths[3]) gone = a;
        QVERIFY(gone);
        gone->trigger();
        QCOMPARE(BoxTexts(), QStringList{QString("The level set \"%1\" is not there any more; it has been taken off "
                                                 "the list of recent files.")
                                             .arg(paths[3])});
        QCOMPARE(boxes->Boxes()[0].title, std::string("Corvane Level Editor"));
        QCOMPARE(main->workbench->Recent()->Items().size(), 5);
        QCOMPARE(Window()->rtfText->FileName(), paths[5]);
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "vantrel", "workbench");
        QVERIFY(settings.fileName().startsWith(config->path()));
        QVERIFY(!settings.value("recentFiles").toStringList().contains(paths[3]));
        QCOMPARE(settings.value("recentFiles").toStringList().size(), 5);
    }

    // A recent entry whose file became a pipe, a device or a folder says
    // so, unlike one that is gone, and leaves the list; nothing waits on it.
    void recentEntriesThatAreNoLevelSets() {
        UseSettings();
        NewMain();
        const QString fifo = root->Build("PIPE.crv"), folder = root->Build("FOLDER.crv");
        for (const QString& p : {fifo, folder}) {
            WriteFile(p, "    .db 1\r\n");
            Open(p);
        }
        QVERIFY(QFile::remove(fifo) && QFile::remove(folder));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QDir().mkdir(folder));
        main->mnuFileNew->trigger();
        boxes->Clear();
        for (const QString& p : {fifo, folder}) QVERIFY(!Bench()->Recent()->Open(p));
        QCOMPARE(BoxTexts(), QStringList({QString("\"%1\" is a pipe (FIFO) now, not a level set; it has been taken off "
                                                  "the list of recent files.")
                                              .arg(fifo),
                                          QString("\"%1\" is a folder now, not a level set; it has been taken off the "
                                                  "list of recent files.")
                                              .arg(folder)}));
        QCOMPARE(Bench()->Recent()->Items().size(), 0);
    }

    // What the settings file holds is read with bounds: a list in Qt's
    // stream form claiming 2^31-1 entries (Qt would reserve room for all of
    // them, and abort) is left out, and the rest is read as usual.
    void aCraftedSettingsFileIsReadWithBounds() {
        UseSettings();
        QVERIFY(QDir().mkpath(config->filePath("vantrel")));
        const QString good = root->Build("GOOD.crv");
        WriteFile(good, "    .db 1\r\n");
        WriteFile(config->filePath("vantrel/workbench.ini"),
                  "[General]\nrecentFiles=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n"
                  "[find]\nmatchCase=true\n");
        NewMain();
        QCOMPARE(Bench()->Recent()->Items().size(), 0);
        QVERIFY(Bench()->Bars()->Find()->MatchCase());
        Open(good);
        QCOMPARE(Bench()->Recent()->Items().size(), 1);
        QVERIFY(!ReadFile(config->filePath("vantrel/workbench.ini")).contains("@Variant"));
    }

    void aDroppedFileOpensAskingFirst() {
        const QString path = root->Build("DROP.crv");
        WriteFile(path, "    .db \"DROP    \"\r\n");
        auto drop = [&](QWidget* target) {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(path)});
            mime.setText(path);
            const QPoint at = target->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(target, &enter);
            QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(target, &dropped);
            return enter.isAccepted() && dropped.isAccepted();
        };
        // On the work area, with no level set open: the window takes drops
        // that the work area leaves to it.
        QWidget* taker = main->mdiArea->viewport();
        while (taker && !taker->acceptDrops()) taker = taker->parentWidget();
        QCOMPARE(taker, static_cast<QWidget*>(main.get()));
        QVERIFY(drop(taker));
        QTRY_VERIFY_WITH_TIMEOUT(Window() && Window()->rtfText->FileName() == path, 60000);
        QCOMPARE(Edit()->toPlainText(), QString("    .db \"DROP    \"\n"));

        // On the text of a changed level set: the question first, and the
        // file is opened, not its name typed into the text.
        OpenWizardSet();
        Type(Edit(), "x");
        const QString changed = Edit()->toPlainText();
        boxes->Answer(MsgAnswer::Cancel);
        QVERIFY(drop(Edit()->viewport()));
        QTRY_COMPARE_WITH_TIMEOUT(BoxTexts(), QStringList{kQuestion}, 60000);
        QCOMPARE(Edit()->toPlainText(), changed);
        boxes->Answer(MsgAnswer::No);
        QVERIFY(drop(Edit()->viewport()));
        QTRY_VERIFY_WITH_TIMEOUT(Window()->rtfText->FileName() == path, 60000);
        QCOMPARE(ReadFile(root->Build("ABC     .crv")).left(1), QByteArray(";"));
        // Dropped text is still text.
        QMimeData text;
        text.setText("typed");
        PutCursorOn(0);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, {});
        QApplication::sendEvent(Edit()->viewport(), &enter);
        QVERIFY(enter.isAccepted());
    }

    void theLayoutIsKeptForTheNextStart() {
        UseSettings();
        NewMain();
        vantrel::Workbench* b = Bench();
        // The program's first start: the sprite editor and the outline at the right.
        QVERIFY(b->Docks()->SpriteEditorDock()->isVisible() && b->Docks()->OutlineDock()->isVisible());
        QVERIFY(!b->Docks()->DiagnosticsDock()->isVisible());
        QCOMPARE(main->dockWidgetArea(b->Docks()->SpriteEditorDock()), Qt::RightDockWidgetArea);
        // Moved, hidden, shown; a window size of the user's.
        main->addDockWidget(Qt::LeftDockWidgetArea, b->Docks()->SpriteEditorDock());
        b->Menus()->mnuViewOutline->trigger();
        b->Menus()->mnuViewDiagnostics->trigger();
        b->Docks()->Sprite()->SetSideBySide(false);
        b->Bars()->Find()->chkWholeWord->setChecked(true);
        main->resize(1100, 750);
        QTRY_COMPARE_WITH_TIMEOUT(main->size(), QSize(1100, 750), 60000);
        QVERIFY(main->close());

        NewMain(false);
        b = Bench();
        QCOMPARE(main->dockWidgetArea(b->Docks()->SpriteEditorDock()), Qt::LeftDockWidgetArea);
        QVERIFY(b->Docks()->SpriteEditorDock()->isVisible());
        QVERIFY(b->Docks()->OutlineDock()->isHidden());
        QVERIFY(b->Docks()->DiagnosticsDock()->isVisible());
        QVERIFY(b->Bars()->FindToolBar()->isHidden() && b->Bars()->GoToLineToolBar()->isHidden());
        QVERIFY(!b->Docks()->Sprite()->SideBySide());
        QVERIFY(b->Bars()->Find()->chkWholeWord->isChecked());
        QCOMPARE(main->normalGeometry().size(), QSize(1100, 750));
    }
};

QTEST_MAIN(WorkbenchWindow)
#include "workbench_test.moc"
