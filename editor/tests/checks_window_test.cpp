// Problems shown while typing and the label tools, in the main window as a
// user meets them: a mistyped pattern underlined at once with its message
// and a quick fix (Ctrl+.); the gutter's mark, the tool tip, the status
// bar's count and the cursor's place, the diagnostics panel's rows and F4;
// the assembler's own messages after a pause; Go to Definition (F12,
// Ctrl+click), Find References (Shift+F12), Rename Label (F2) as one undo
// step and its refusals, completion (Ctrl+Space, and after `.dw `), the
// context menu, and the controls' names for a screen reader.
#include "TestPalettes.h"
#include "TestSupport.h"

#include "app/frmMain.h"
#include "core/BackgroundAssembly.h"
#include "levelset/DocumentModel.h"
#include "levelset/frmLevelSet.h"
#include "platform/msgbox.h"
#include "ui/FilePrompt.h"
#include "workbench/DiagnosticsPanel.h"
#include "workbench/LabelActions.h"
#include "workbench/LineNumberGutter.h"
#include "workbench/LiveProblems.h"
#include "workbench/Workbench.h"
#include "workbench/WorkbenchDocks.h"
#include "workbench/WorkbenchMenus.h"
#include "workbench/WorkbenchStatus.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

QStringList Lines(const QPlainTextEdit* edit) { return edit->toPlainText().split('\n'); }

QByteArray KitSet() {
    QFile f(QStringLiteral(KIT_FIXTURES "/ABC     .crv"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class ChecksWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<TestRoot> root;
    std::unique_ptr<platform::MessageBoxRecorder> boxes;
    std::unique_ptr<vantrel::FilePromptRecorder> dialogs;
    std::unique_ptr<frmMain> main;

    vantrel::Workbench* Bench() const { return main->workbench; }
    frmLevelSet* Window() const { return modGloabals::LoadedForm<frmLevelSet>(); }
    LevelSetEdit* Edit() const { return Window()->rtfText; }
    vantrel::LiveProblems* Live() const { return Bench()->Problems(); }
    vantrel::LabelActions* Labels() const { return Bench()->Labels(); }

    // The kit's ABC set, opened from the build folder of a program folder
    // that has the kit's include files.
    void OpenKitSet() {
        QDir().mkpath(root->Build("Tools"));
        QVERIFY(QFile::copy(QStringLiteral(KIT_DIR "/Corvane.inc"), root->Build("Tools/Corvane.inc")));
        QVERIFY(QFile::copy(QStringLiteral(KIT_DIR "/Patterns.inc"), root->Build("Patterns.inc")));
        WriteFile(root->Build("ABC     .crv"), KitSet());
        dialogs->Answer(root->Build("ABC     .crv"));
        main->mnuFileOpen->trigger();
        QVERIFY(Window());
        QCOMPARE(Edit()->document()->blockCount(), 102);
    }
    // Puts the cursor at a line and column; with `length`, selects so much.
    void Place(int line, int column, int length = 0) {
        const QTextBlock b = Edit()->document()->findBlockByNumber(line);
        QTextCursor c(b);
        c.setPosition(b.position() + column);
        if (length) c.setPosition(b.position() + column + length, QTextCursor::KeepAnchor);
        Edit()->setTextCursor(c);
    }
    void Type(const QString& text) {
        for (QChar c : text) QTest::sendKeyEvent(QTest::Click, Edit(), Qt::Key_unknown, QString(c), {});
    }
    QString Line(int line) const { return Edit()->document()->findBlockByNumber(line).text(); }
    // The problems of one check.
    std::vector<vantrel::Problem> Found(vantrel::CheckId check) const {
        std::vector<vantrel::Problem> out;
        for (const vantrel::Problem& p : Live()->Problems())
            if (p.check == check) out.push_back(p);
        return out;
    }
    // Whether a colour near `colour` is painted in a rectangle of the text control.
    static bool Painted(const QImage& image, const QRect& area, const QColor& colour) {
        for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
            for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                        std::abs(c.blue() - colour.blue()) <
                    60)
                    return true;
            }
        return false;
    }

private slots:
    void init() {
        root = std::make_unique<TestRoot>();
        boxes = std::make_unique<platform::MessageBoxRecorder>();
        dialogs = std::make_unique<vantrel::FilePromptRecorder>();
        main = std::make_unique<frmMain>();
        main->resize(1400, 900);
        main->show();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
    }
    void cleanup() {
        if (main && Window()) Edit()->document()->setModified(false);
        main.reset();
        dialogs.reset();
        boxes.reset();
        root.reset();
    }

    void aMistypedPatternIsUnderlinedAtOnceAndItsQuickFixMendsIt() {
        OpenKitSet();
        QVERIFY(Live()->Problems().empty());
        QCOMPARE(Bench()->Status()->Problems()->text(), QString("No errors or warnings"));

        // "ZigZag" on level 1's pattern line typed as "ZigZg".
        QCOMPARE(Line(16), QString("    .dw    ZigZag,pattern"));
        Edit()->setFocus();
        Place(16, 11, 6);
        Type("ZigZg");
        QCOMPARE(Line(16), QString("    .dw    ZigZg,pattern"));
        // Checked with the keystroke itself: no waiting.
        const auto found = Found(vantrel::CheckId::UndefinedName);
        QCOMPARE(found.size(), size_t(1));
        QCOMPARE(found[0].line, 16);
        QCOMPARE(found[0].column, 11);
        QCOMPARE(found[0].length, 5);
        QVERIFY2(found[0].message.contains("did you mean ZigZag?"), qPrintable(found[0].message));

        // Underlined under its five columns, in the error colour.
        QTextCursor from(Edit()->document()->findBlockByNumber(16));
        from.setPosition(from.position() + 11);
        QTextCursor to = from;
        to.setPosition(from.position() + 5);
        const QRect start = Edit()->cursorRect(from), end = Edit()->cursorRect(to);
        const QColor red = vantrel::LiveProblems::Colour(Edit()->palette(), vantrel::Severity::Error);
        const QPoint origin = Edit()->viewport()->mapTo(Edit(), QPoint(0, 0));
        const QImage shot = Edit()->grab().toImage();
        const QRect under(origin.x() + start.left(), origin.y() + start.bottom() - 3, end.left() - start.left(), 5);
        QVERIFY(Painted(shot, under, red));
        // Not under the rest of the line.
        QVERIFY(!Painted(shot, under.translated(under.width() + 40, 0), red));

        // The tool tip, the gutter's mark, the status bar, the panel.
        QVERIFY(Live()->TipAt(16, 13).contains("ZigZg is not a pattern"));
        QVERIFY(Live()->TipAt(16, 13).contains("Quick fix: Ctrl+."));
        QVERIFY(Live()->TipAt(16, 2).isEmpty());
        QVERIFY(Live()->WorstOnLine(16));
        QCOMPARE(Live()->WorstOnLine(16)->severity, vantrel::Severity::Error);
        QCOMPARE(Bench()->Status()->Problems()->text(), QString("1 error, 0 warnings"));
        vantrel::DiagnosticsPanel* panel = Bench()->Docks()->Diagnostics();
        QTRY_COMPARE_WITH_TIMEOUT(panel->RowCount(), 1, 10000);
        QCOMPARE(panel->lstMessages->topLevelItem(0)->text(0), QString("ABC     .crv"));
        QCOMPARE(panel->lstMessages->topLevelItem(0)->text(1), QString("17"));
        QCOMPARE(panel->lstMessages->topLevelItem(0)->text(3), QString("error"));
        QCOMPARE(panel->lstMessages->topLevelItem(0)->text(4), QString("check"));
        QVERIFY(Bench()->Menus()->mnuBuildNextMessage->isEnabled());

        // Ctrl+. offers the fix; chosen, the name is mended in one step.
        Place(16, 13);
        QTest::keyClick(Edit(), Qt::Key_Period, Qt::ControlModifier);
        QMenu* fixes = Labels()->QuickFixMenu();
        QVERIFY(fixes);
        QTRY_VERIFY(fixes->isVisible());
        QCOMPARE(fixes->actions().size(), 1);
        QCOMPARE(fixes->actions()[0]->text(), QString("Change to ZigZag"));
        fixes->actions()[0]->trigger();
        QCOMPARE(Line(16), QString("    .dw    ZigZag,pattern"));
        QVERIFY(Live()->Problems().empty());
        QCOMPARE(Bench()->Status()->Problems()->text(), QString("No errors or warnings"));
        main->mnuEditUndo->trigger();
        QCOMPARE(Line(16), QString("    .dw    ZigZg,pattern"));
        QCOMPARE(Found(vantrel::CheckId::UndefinedName).size(), size_t(1));
    }

    // A large set is read a moment after its first screen: until then it
    // shows no problems (not those of the text before it), then its own;
    // a key typed before it is read is in what is checked.
    void aLargeSetIsCheckedOnceItsFirstScreenIsShown() {
        QDir().mkpath(root->Build("Tools"));
        QVERIFY(QFile::copy(QStringLiteral(KIT_DIR "/Corvane.inc"), root->Build("Tools/Corvane.inc")));
        QVERIFY(QFile::copy(QStringLiteral(KIT_DIR "/Patterns.inc"), root->Build("Patterns.inc")));
        QByteArray text = KitSet().replace("    .dw    ZigZag,pattern", "    .dw    ZigZg,pattern");
        for (int i = 0; i < 6000; ++i) text += ";a comment line of the author's\r\n";
        WriteFile(root->Build("LARGE   .crv"), text);
        dialogs->Answer(root->Build("LARGE   .crv"));
        main->mnuFileOpen->trigger();
        QVERIFY(Window());
        QVERIFY(Edit()->document()->blockCount() > 6000);
        vantrel::DocumentModel* model = Live()->Model();
        QVERIFY(model);
        if (model->ChecksPending()) {
            QVERIFY(Live()->Problems().empty());
            QCOMPARE(Bench()->Status()->Problems()->text(), QString("No errors or warnings"));
            // A key at the end of the name line, before the text is read.
            Edit()->setFocus();
            Place(5, int(Line(5).size()));
            Type(";");
        }
        QTRY_VERIFY_WITH_TIMEOUT(!model->ChecksPending(), 10000);
        // ZigZg twice: levels 1 and 3.
        QTRY_COMPARE_WITH_TIMEOUT(Bench()->Status()->Problems()->text(), QString("2 errors, 0 warnings"), 10000);
        QCOMPARE(Found(vantrel::CheckId::UndefinedName).size(), size_t(2));
        QCOMPARE(model->Model().LineCount(), Edit()->document()->blockCount());
        QCOMPARE(model->Model().Line(5).toString(), Line(5));
    }

    void f4AndThePanelGoThroughTheProblems() {
        OpenKitSet();
        Place(49, 0);
        Type("    .db    300");
        Place(5, 9, 8);
        Type("ABC");
        // A short name compiles (the game reads what follows as its end):
        // a warning, as the byte too large is.
        QCOMPARE(Live()->Count(vantrel::Severity::Error), 0);
        QCOMPARE(Live()->Count(vantrel::Severity::Warning), 2);
        QCOMPARE(Bench()->Status()->Problems()->text(), QString("0 errors, 2 warnings"));
        vantrel::DiagnosticsPanel* panel = Bench()->Docks()->Diagnostics();
        QTRY_COMPARE_WITH_TIMEOUT(panel->RowCount(), 2, 10000);
        QVERIFY(
            panel->lblLive->text().startsWith("The text in the level-set window: 0 errors, 2 warnings and 0 notes"));
        // F4 to the first at its column, again to the next, Shift+F4 back.
        Place(0, 0);
        QTest::keyClick(Edit(), Qt::Key_F4);
        QCOMPARE(Edit()->textCursor().blockNumber(), 5);
        QCOMPARE(Edit()->textCursor().positionInBlock(), 9);
        QTest::keyClick(Edit(), Qt::Key_F4);
        QCOMPARE(Edit()->textCursor().blockNumber(), 49);
        QCOMPARE(Edit()->textCursor().positionInBlock(), 11);
        QCOMPARE(Bench()->Gutter()->MarkedLine(), 49);
        QTest::keyClick(Edit(), Qt::Key_F4, Qt::ShiftModifier);
        QCOMPARE(Edit()->textCursor().blockNumber(), 5);
        // The status bar says where the cursor is; its button shows the panel.
        QCOMPARE(Bench()->Status()->Position()->text(), QString("Line 6, Column 10"));
        QVERIFY(!Bench()->Docks()->DiagnosticsDock()->isVisible());
        Bench()->Status()->Problems()->click();
        QVERIFY(Bench()->Docks()->DiagnosticsDock()->isVisible());
        // Mended, nothing is left to go to.
        Edit()->setFocus();
        Place(5, 9, 3);
        Type("ABC     ");
        Place(49, 0, 14);
        QTest::keyClick(Edit(), Qt::Key_Delete);
        QVERIFY(Live()->Problems().empty());
        QTRY_COMPARE_WITH_TIMEOUT(panel->RowCount(), 0, 10000);
        QVERIFY(!Bench()->Menus()->mnuBuildNextMessage->isEnabled());
        QVERIFY(panel->lblLive->text().startsWith("The text in the level-set window has no problems"));
    }

    void theAssemblersOwnMessagesJoinAfterAPause() {
        if (QStandardPaths::findExecutable("z80-unknown-coff-as").isEmpty())
            QSKIP("z80-unknown-coff-as (binutils-z80) is not installed");
        OpenKitSet();
        // What the build folder holds, to be the same after every run.
        auto snapshot = [this] {
            QStringList out;
            QDirIterator it(root->Build(QString()), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo f(it.next());
                out << f.filePath() + QLatin1Char(' ') + QString::number(f.size()) + QLatin1Char(' ') +
                           QString::number(f.lastModified().toMSecsSinceEpoch());
            }
            out.sort();
            return out;
        };
        const QStringList before = snapshot();
        Live()->Assembly()->SetPause(100);
        Place(49, 0);
        Type("    ldx a,5");
        QVERIFY(Live()->Problems().empty()); // the checks know no instructions: the assembler does
        QTRY_VERIFY_WITH_TIMEOUT(!Found(vantrel::CheckId::Assembler).empty(), 60000);
        const auto found = Found(vantrel::CheckId::Assembler);
        QCOMPARE(found.size(), size_t(1));
        QCOMPARE(found[0].line, 49);
        QCOMPARE(found[0].severity, vantrel::Severity::Error);
        QCOMPARE(found[0].message, QString("Unknown instruction `ldx'"));
        QVERIFY(Live()->TipAt(49, 6).contains("(the assembler)"));
        vantrel::DiagnosticsPanel* panel = Bench()->Docks()->Diagnostics();
        QTRY_COMPARE_WITH_TIMEOUT(panel->RowCount(), 1, 10000);
        QCOMPARE(panel->lstMessages->topLevelItem(0)->text(4), QString("assembler"));
        // Mended, the next run finds nothing; the build folder holds no
        // trace of either run.
        Place(49, 6, 1);
        QTest::keyClick(Edit(), Qt::Key_Delete);
        QCOMPARE(Line(49), QString("    ld a,5"));
        QTRY_VERIFY_WITH_TIMEOUT(Found(vantrel::CheckId::Assembler).empty(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!Live()->Assembly()->IsRunning(), 60000);
        QCOMPARE(snapshot(), before);
    }

    void f12AndCtrlClickGoToTheDefinition() {
        OpenKitSet();
        // F12 on boss_data (level 2's fourth line) goes to its label.
        Place(23, 14);
        QTest::keyClick(Edit(), Qt::Key_F12);
        QCOMPARE(Edit()->textCursor().blockNumber(), 54);
        QCOMPARE(Edit()->textCursor().selectedText(), QString("boss_data"));
        // Ctrl+click on bossl.
        QTextCursor c(Edit()->document()->findBlockByNumber(25));
        c.setPosition(c.position() + 13);
        const QPoint at = Edit()->cursorRect(c).center();
        QTest::mouseClick(Edit()->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
        QCOMPARE(Edit()->textCursor().blockNumber(), 79);
        QCOMPARE(Edit()->textCursor().selectedText(), QString("bossl"));
        // A name of the kit's: where, in the status bar.
        Place(16, 13);
        QTest::keyClick(Edit(), Qt::Key_F12);
        QCOMPARE(Edit()->textCursor().blockNumber(), 16);
        QVERIFY2(main->statusBar()->currentMessage().contains("Build\\Patterns.inc"),
                 qPrintable(main->statusBar()->currentMessage()));
        // No name at the cursor.
        Place(0, 0);
        QTest::keyClick(Edit(), Qt::Key_F12);
        QCOMPARE(main->statusBar()->currentMessage(), QString("There is no label at the cursor."));
    }

    void shiftF12ListsTheReferencesAndGoesToThem() {
        OpenKitSet();
        Place(54, 3);
        QTest::keyClick(Edit(), Qt::Key_F12, Qt::ShiftModifier);
        QDockWidget* dock = Labels()->ReferencesDock();
        QVERIFY(dock->isVisible());
        QTreeWidget* list = Labels()->ReferencesList();
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(list->topLevelItem(0)->text(0), QString("24"));
        QCOMPARE(list->topLevelItem(0)->text(1), QString("use"));
        QCOMPARE(list->topLevelItem(2)->text(1), QString("definition"));
        QCOMPARE(Labels()->ReferencesSummary()->text(),
                 QString("boss_data: 1 definition and 2 uses. Enter on one goes there."));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        // Enter on the second goes there, the name selected.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(Edit()->textCursor().blockNumber(), 40);
        QCOMPARE(Edit()->textCursor().selectedText(), QString("boss_data"));
        QVERIFY(Edit()->hasFocus());
        // Esc in the list goes back to the text too; F6 reaches the list.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Escape);
        QVERIFY(Edit()->hasFocus());
        QVERIFY(Bench()->Menus()->mnuViewReferences->isChecked());
    }

    void f2RenamesALabelEverywhereInOneUndoStep() {
        OpenKitSet();
        const QStringList before = Lines(Edit());
        // img_enemy_1 and bossl, each with every use.
        Place(65, 3);
        QTest::keyClick(Edit(), Qt::Key_F2);
        vantrel::RenameDialog* dialog = Labels()->RenameWindow();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->NewName()->text(), QString("img_enemy_1"));
        QCOMPARE(dialog->NewName()->accessibleName(), QString("New name"));
        dialog->NewName()->setText("enemy_picture");
        dialog->Buttons()->button(QDialogButtonBox::Ok)->click();
        QTRY_VERIFY(!Labels()->RenameWindow());
        QCOMPARE(Line(65), QString("enemy_picture:"));
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));

        Place(25, 13);
        QTest::keyClick(Edit(), Qt::Key_F2);
        dialog = Labels()->RenameWindow();
        QVERIFY(dialog);
        // A name in use is refused, and the window stays for another.
        dialog->NewName()->setText("bossr");
        dialog->Buttons()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->Problem()->isVisible());
        QCOMPARE(dialog->Problem()->text(), QString("bossr is in use already (line 91): choose another name."));
        QCOMPARE(Line(25), QString("    .dw    bossl,is_boss1l"));
        dialog->NewName()->setText("include");
        dialog->Buttons()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(dialog->Problem()->text().contains("reserves"));
        dialog->NewName()->setText("boss_left");
        QTest::keyClick(dialog->NewName(), Qt::Key_Return);
        QTRY_VERIFY(!Labels()->RenameWindow());
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        QCOMPARE(Line(25), QString("    .dw    boss_left,is_boss1l"));
        QCOMPARE(Line(42), QString("    .dw    boss_left,is_boss1l"));
        QCOMPARE(Line(79), QString("boss_left:"));
        // No error or warning; notes of what is not the wizard's now: the
        // boss records name another picture than the wizard's, and the
        // enemy's picture is a label like any other, which nothing names.
        QCOMPARE(Live()->Count(vantrel::Severity::Error) + Live()->Count(vantrel::Severity::Warning), 0);
        const auto& notes = Live()->Problems();
        QCOMPARE(notes.size(), size_t(3));
        QCOMPARE(notes[0].check, vantrel::CheckId::RecordShape);
        QCOMPARE(notes[0].line, 20);
        QCOMPARE(notes[1].line, 37);
        QCOMPARE(notes[2].check, vantrel::CheckId::UnusedLabel);
        QCOMPARE(notes[2].line, 65);

        // One Undo takes each rename back whole.
        main->mnuEditUndo->trigger();
        QCOMPARE(Line(25), QString("    .dw    bossl,is_boss1l"));
        QCOMPARE(Line(42), QString("    .dw    bossl,is_boss1l"));
        QCOMPARE(Line(79), QString("bossl:"));
        main->mnuEditUndo->trigger();
        QCOMPARE(Lines(Edit()), before);

        // A name of the kit's is not renamed.
        Place(16, 13);
        QTest::keyClick(Edit(), Qt::Key_F2);
        QVERIFY(!Labels()->RenameWindow());
        QVERIFY(main->statusBar()->currentMessage().contains("cannot be renamed here"));
    }

    void completionAfterDwAndWithCtrlSpace() {
        OpenKitSet();
        // Typing a name after ".dw " lists what it may be.
        Place(49, 0);
        Type("    .dw    bo");
        QVERIFY(Labels()->CompletionShown());
        QTreeWidget* list = Labels()->CompletionList();
        QCOMPARE(list->accessibleName(), QString("Completions"));
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(list->topLevelItem(0)->text(0), QString("boss_data"));
        QCOMPARE(list->topLevelItem(0)->text(1), QString("boss data"));
        QCOMPARE(list->topLevelItem(1)->text(0), QString("bossl"));
        QCOMPARE(list->topLevelItem(1)->text(1), QString("picture"));
        // Typing on narrows it; Down and Enter put the choice in.
        Type("ss");
        QCOMPARE(list->topLevelItemCount(), 3);
        QTest::keyClick(Edit(), Qt::Key_Down);
        QTest::keyClick(Edit(), Qt::Key_Return);
        QVERIFY(!Labels()->CompletionShown());
        QCOMPARE(Line(49), QString("    .dw    bossl"));
        QCOMPARE(Edit()->document()->blockCount(), 102); // Enter went to the list, not the text
        // Ctrl+Space on a pattern line lists the kit's patterns first.
        Place(16, 11, 6);
        QTest::keyClick(Edit(), Qt::Key_Delete);
        QTest::keyClick(Edit(), Qt::Key_Space, Qt::ControlModifier);
        QVERIFY(Labels()->CompletionShown());
        QCOMPARE(list->topLevelItem(0)->text(0), QString("Circle"));
        QCOMPARE(list->topLevelItem(0)->text(1), QString("pattern (kit)"));
        Type("Ov");
        QCOMPARE(list->topLevelItemCount(), 1);
        QTest::keyClick(Edit(), Qt::Key_Tab);
        QCOMPARE(Line(16), QString("    .dw    Oval,pattern"));
        // Esc closes the list; moving away does too.
        QTest::keyClick(Edit(), Qt::Key_Space, Qt::ControlModifier);
        QVERIFY(Labels()->CompletionShown());
        QTest::keyClick(Edit(), Qt::Key_Escape);
        QVERIFY(!Labels()->CompletionShown());
        // Nothing after other directives opens it by itself.
        Place(50, 0);
        Type("    .db    bo");
        QVERIFY(!Labels()->CompletionShown());
    }

    void theContextMenuHoldsTheFixesAndLabelToolsAfterItsOwnItems() {
        OpenKitSet();
        Place(16, 11, 6);
        Type("ZigZg");
        QTextCursor c(Edit()->document()->findBlockByNumber(16));
        c.setPosition(c.position() + 13);
        emit Edit()->customContextMenuRequested(Edit()->cursorRect(c).center());
        QMenu* menu = Labels()->ContextMenu();
        QVERIFY(menu);
        QStringList texts;
        for (QAction* a : menu->actions()) texts << a->text();
        // The text's own items first.
        const int own = int(texts.indexOf(QRegularExpression("^Select All.*")));
        QVERIFY2(own >= 0, qPrintable(texts.join(" | ")));
        const int fix = int(texts.indexOf("Fix: Change to ZigZag"));
        const int definition = int(texts.indexOf("Go to Definition\tF12"));
        QVERIFY2(fix > own && definition > fix, qPrintable(texts.join(" | ")));
        QVERIFY(texts.contains("Find References\tShift+F12"));
        QVERIFY(texts.contains("Rename Label...\tF2"));
        menu->actions()[fix]->trigger();
        QCOMPARE(Line(16), QString("    .dw    ZigZag,pattern"));
        menu->close();
    }

    void newItemsComeAfterTheOldOnesAndHaveNamesAndKeys() {
        vantrel::WorkbenchMenus* m = Bench()->Menus();
        struct Item {
            QAction* action;
            const char* caption;
            const char* shortcut;
        };
        const Item items[] = {
            {m->mnuSearchCompleteLabel, "&Complete Label", "Ctrl+Space"},
            {m->mnuSearchGoToDefinition, "Go to &Definition", "F12"},
            {m->mnuSearchFindReferences, "Find Re&ferences", "Shift+F12"},
            {m->mnuSearchRenameLabel, "Rena&me Label...", "F2"},
            {m->mnuSearchQuickFix, "&Quick Fix...", "Ctrl+."},
            {m->mnuViewReferences, "Re&ferences", ""},
        };
        for (const Item& item : items) {
            QCOMPARE(item.action->text(), QString(item.caption));
            QCOMPARE(item.action->shortcut().toString(), QString(item.shortcut));
        }
        // After the items that were there.
        for (QAction* a : {m->mnuSearchCompleteLabel, m->mnuSearchGoToDefinition})
            QVERIFY(a->associatedObjects().size() > 0);
        QMenu* search = qobject_cast<QMenu*>(m->mnuSearchGoToLine->associatedObjects().front());
        QVERIFY(search);
        QVERIFY(search->actions().indexOf(m->mnuSearchGoToLine) < search->actions().indexOf(m->mnuSearchCompleteLabel));
        QVERIFY(search->actions().last() == m->mnuSearchQuickFix);
        // Build keeps Send to Calculator last.
        QMenu* build = qobject_cast<QMenu*>(m->mnuBuildPreviousMessage->associatedObjects().front());
        QVERIFY(build->actions().last() == m->mnuBuildSend);
        QVERIFY(!m->mnuSearchRenameLabel->isEnabled()); // until a level set is open

        OpenKitSet();
        QVERIFY(m->mnuSearchRenameLabel->isEnabled());
        // The status bar's controls speak for themselves.
        QVERIFY(!Bench()->Status()->Problems()->accessibleName().isEmpty());
        QVERIFY(Bench()->Status()->Position()->accessibleName().startsWith("Cursor position: Line 1, Column 1"));
        QCOMPARE(Labels()->ReferencesList()->accessibleName(), QString("References"));
        QVERIFY(!Bench()->Docks()->Diagnostics()->lstMessages->accessibleName().isEmpty());
    }

    void theColoursComeFromThePalette() {
        // The style's own light palette and a desktop's dark one: each colour
        // keeps its distance from the base.
        const QPalette light = QApplication::style()->standardPalette();
        const QPalette dark = DarkPalette();
        for (vantrel::Severity s :
             {vantrel::Severity::Error, vantrel::Severity::Warning, vantrel::Severity::Information}) {
            const QColor onLight = vantrel::LiveProblems::Colour(light, s);
            const QColor onDark = vantrel::LiveProblems::Colour(dark, s);
            QVERIFY(onLight.lightness() < 160);
            QVERIFY(onDark.lightness() > 100);
        }
        QVERIFY(vantrel::LiveProblems::Colour(light, vantrel::Severity::Error).hslHue() !=
                vantrel::LiveProblems::Colour(light, vantrel::Severity::Warning).hslHue());
    }
};

QTEST_MAIN(ChecksWindow)
#include "checks_window_test.moc"
