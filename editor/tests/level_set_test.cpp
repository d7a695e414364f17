// The level-set window as a user meets it through the main window's menus:
// captions and the change mark, the save question on every way out, Open's
// question over changed text, the Edit commands, byte-exact open and save,
// and what read and write failures leave behind.
#include "TestSupport.h"

#include "app/frmMain.h"
#include "levelset/DifferenceView.h"
#include "levelset/DiskChangeBar.h"
#include "levelset/LevelSetHighlighter.h"
#include "levelset/frmLevelSet.h"
#include "platform/faults.h"
#include "platform/msgbox.h"
#include "ui/ChoiceBox.h"
#include "ui/FilePrompt.h"
#include "ui/twips.h"

#include <QAction>
#include <QClipboard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

// Registers MsgAnswer with Qt's meta-type system so it can be a QTest data column and be read back
// with QFETCH in the data-driven tests below.
Q_DECLARE_METATYPE(MsgAnswer)

namespace {
// The exact save question; saveQuestion and openOverChangedTextAsksFirst compare recorded boxes
// against it, so any change of wording in the window must be matched here.
const char* const kQuestion = "Currently open level set has been changed.  Save?";
}

// Qt Test runs init before and cleanup after each test function, so every test starts with a new
// main window, empty recorders and an empty test root, and no window or answer carries over.
class LevelSetWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<TestRoot> root;
    // Keeps each message box the code under test shows, in order; Answer() sets what a box that
    // asks returns, and it must be set before the action that asks.
    std::unique_ptr<platform::MessageBoxRecorder> boxes;
    // Answer(path) sets the path the next Open or Save As prompt returns, Cancel() makes it return
    // nothing, and Requests() keeps each prompt's kind, filter, default extension, folder and
    // flags.
    std::unique_ptr<vantrel::FilePromptRecorder> dialogs;
    // Answer(i) picks the button index for the next choice the window asks; Requests() keeps its
    // text, buttons and default and escape indexes.
    std::unique_ptr<vantrel::ChoiceRecorder> choices;
    // cleanup destroys it before the recorders and the test root, so its windows close while those
    // still exist.
    std::unique_ptr<frmMain> main;

    // Null when no level-set window is loaded; tests use that to check that a failed or cancelled
    // action made no window, or that one has closed.
    frmLevelSet* Window() const { return modGloabals::LoadedForm<frmLevelSet>(); }
    // Reads the form's own title: just the name right after opening or after undoing back to the
    // saved text, the full path plus " *" once changed, the full path alone after saving, "(Name)"
    // for a new window.
    QString Caption() const { return Window()->windowTitle(); }

    // Opens `bytes` as the file `name` in the build folder through File > Open.
    frmLevelSet* OpenBytes(const QString& name, const QByteArray& bytes) {
        // The file is written first so that the path the prompt returns names a file that exists.
        WriteFile(root->Build(name), bytes);
        // The answer must be set before the menu item fires, because the prompt is answered inside
        // the trigger call.
        dialogs->Answer(root->Build(name));
        main->mnuFileOpen->trigger();
        // If the open failed, this is null or the window that was already there, which some tests
        // check.
        return Window();
    }
    void Type(const QString& text) {
        // One key event per character, with Key_unknown and the character as its text, so the
        // editor takes plain text input at its cursor; right after opening that is position 0,
        // which is why "x" leads the text in later checks, e.g. "ab" becomes "xab".
        for (QChar c : text) QTest::sendKeyEvent(QTest::Click, Window()->rtfText, Qt::Key_unknown, QString(c), {});
    }
    // Collects the texts of all boxes shown so far, converted to QString, for comparison against a
    // QStringList.
    QStringList BoxTexts() const {
        QStringList texts;
        for (const auto& box : boxes->Boxes()) texts << QString::fromStdString(box.text);
        return texts;
    }

private slots:
    // Each fixture object is made anew for every test, the recorders before the main window that
    // reports to them.
    void init() {
        root = std::make_unique<TestRoot>();
        boxes = std::make_unique<platform::MessageBoxRecorder>();
        dialogs = std::make_unique<vantrel::FilePromptRecorder>();
        choices = std::make_unique<vantrel::ChoiceRecorder>();
        main = std::make_unique<frmMain>();
        // A real size and a shown window give child windows geometry, so painting, exposure and
        // scroll-bar checks have something to measure.
        main->resize(1000, 700);
        main->show();
    }
    void cleanup() {
        // Whatever a test left changed goes without a question.
        if (Window()) Window()->rtfText->document()->setModified(false);
        // Teardown runs in the reverse order of init: main window first, test root with its files
        // last.
        main.reset();
        choices.reset();
        dialogs.reset();
        boxes.reset();
        root.reset();
    }

    // With no child window open, each non-separator item of File, Edit and Help must still be
    // enabled; then the Edit menu's shape is pinned: eight entries, Undo on Ctrl+Z, Redo on
    // Ctrl+Y, the separator mnuEditBar1 at index 2 and Cut at index 3.
    void everyItemOfFileEditHelpCanBeChosen() {
        for (QMenu* menu : {main->mnuFile, main->mnuEdit, main->mnuHelp})
            for (QAction* a : menu->actions())
                if (!a->isSeparator()) QVERIFY2(a->isEnabled(), qPrintable(a->text()));
        const auto edit = main->mnuEdit->actions();
        QCOMPARE(edit.size(), 8);
        QCOMPARE(edit[0]->text(), QString("&Undo"));
        QCOMPARE(edit[0]->shortcut().toString(), QString("Ctrl+Z"));
        QCOMPARE(edit[1]->text(), QString("&Redo"));
        QCOMPARE(edit[1]->shortcut().toString(), QString("Ctrl+Y"));
        QVERIFY(edit[2]->isSeparator() && edit[2] == main->mnuEditBar1);
        QCOMPARE(edit[3], main->mnuEditCut);
    }

    // A second New reuses the existing window rather than making another: same pointer, same text,
    // one MDI subwindow.
    void newShowsOneWindowAndKeepsItsText() {
        main->mnuFileNew->trigger();
        frmLevelSet* w = Window();
        QVERIFY(w);
        QCOMPARE(Caption(), QString("(Name)"));
        // Both the form's own title and its MDI frame's title carry the placeholder.
        QCOMPARE(w->SubWindow()->windowTitle(), QString("(Name)"));
        Type("x");
        // A never-saved window: an empty file name and the mark.
        QCOMPARE(Caption(), QString(" *"));
        main->mnuFileNew->trigger();
        QCOMPARE(Window(), w);
        QCOMPARE(w->rtfText->toPlainText(), QString("x"));
        QCOMPARE(main->mdiArea->subWindowList().size(), 1);
    }

    void captionFollowsOpenChangeUndoSaveAndSaveAs() {
        frmLevelSet* w = OpenBytes("a.crv", "    .db    7\r\n");
        QCOMPARE(Caption(), QString("a.crv"));
        QCOMPARE(QString::fromStdU16String(w->LevelSetFile.Name), QString("a.crv"));
        QCOMPARE(QString::fromStdU16String(w->LevelSetFile.Address), root->Build("a.crv"));
        // Painting colours the text; that is no change.
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        // Forcing a paint makes the highlighter run now, so the following check sees whether
        // colouring set the change mark.
        w->rtfText->viewport()->repaint();
        QCoreApplication::processEvents();
        QCOMPARE(Caption(), QString("a.crv"));
        main->mnuEditUndo->trigger(); // the load itself cannot be undone
        QCOMPARE(w->rtfText->toPlainText(), QString("    .db    7\n"));

        Type("x");
        QCOMPARE(Caption(), root->Build("a.crv") + " *");
        // Undo back to the opened text clears the mark, and the caption returns to the short name.
        main->mnuEditUndo->trigger();
        QCOMPARE(Caption(), QString("a.crv")); // back where it was saved
        main->mnuEditRedo->trigger();
        QCOMPARE(Caption(), root->Build("a.crv") + " *");

        // After Save the caption is the full path without the mark, not the short name shown after
        // opening.
        main->mnuFileSave->trigger();
        QCOMPARE(Caption(), root->Build("a.crv"));
        // The typed "x" went in at position 0, so the file is "x" plus the original line, its CR
        // LF kept.
        QCOMPARE(ReadFile(root->Build("a.crv")), QByteArray("x    .db    7\r\n"));

        // Save As to b.crv moves both the caption and the editor's FileName to the new path and
        // writes the same bytes there.
        dialogs->Answer(root->Build("b.crv"));
        main->mnuFileSaveas->trigger();
        QCOMPARE(Caption(), root->Build("b.crv"));
        QCOMPARE(w->rtfText->FileName(), root->Build("b.crv"));
        QCOMPARE(ReadFile(root->Build("b.crv")), QByteArray("x    .db    7\r\n"));
        // No message box was shown anywhere along this path.
        QVERIFY(boxes->Boxes().empty());
    }

    // Another program changes the open file: a bar, no question, while the
    // window has nothing unsaved; Reload, Keep mine, Show the difference.
    void aChangeOnDiskShowsTheBar() {
        frmLevelSet* w = OpenBytes("a.crv", "one\r\n");
        // A separate QFile appending to the file acts as the other program; the window must notice
        // by itself, and the test waits up to 60 s for the bar.
        QFile other(root->Build("a.crv"));
        QVERIFY(other.open(QIODevice::Append));
        other.write("two\r\n");
        other.close();
        QTRY_VERIFY_WITH_TIMEOUT(!w->barDisk->isHidden(), 60000);
        QCOMPARE(w->barDisk->Text(), QString("Another program changed \"a.crv\" on disk."));
        QVERIFY(w->barDisk->cmdReload->isVisibleTo(w->barDisk) && w->barDisk->cmdDifference->isVisibleTo(w->barDisk));
        // The bar must sit wholly above the text, not over it.
        QVERIFY(w->barDisk->geometry().bottom() < w->rtfText->geometry().top());
        // With nothing unsaved, the change brings only the bar, never a choice.
        QVERIFY(choices->Requests().empty());
        w->barDisk->cmdDifference->click();
        auto* view = main->findChild<vantrel::DifferenceView*>();
        QVERIFY(view);
        // The disk side is the "-" side and the window the "+" side: "-1,2" covers the disk's
        // "one" and "two", "+1,1" the window's single "one", so "two" shows as removed.
        QCOMPARE(view->txtDifference->toPlainText(), QString("@@ -1,2 +1,1 @@\n one\n-two\n"));
        view->close();
        // Reload takes the disk's text, hides the bar and leaves the window unchanged.
        w->barDisk->cmdReload->click();
        QVERIFY(w->barDisk->isHidden());
        QCOMPARE(w->rtfText->toPlainText(), QString("one\ntwo\n"));
        QVERIFY(!w->IsChanged());

        // Keep mine: the window's text stays, counts as changed, and Save
        // writes it without asking again.
        WriteFile(root->Build("a.crv"), "theirs\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(!w->barDisk->isHidden(), 60000);
        // Keep mine keeps the window's text and marks it changed, so the caption becomes the full
        // path plus " *".
        w->barDisk->cmdKeep->click();
        QVERIFY(w->IsChanged());
        QCOMPARE(Caption(), root->Build("a.crv") + " *");
        main->mnuFileSave->trigger();
        // Save writes the window's "one" and "two" with CR LF over the disk's "theirs", and asks
        // nothing because Keep mine already answered that change.
        QCOMPARE(ReadFile(root->Build("a.crv")), QByteArray("one\r\ntwo\r\n"));
        QVERIFY(boxes->Boxes().empty());

        // Removed: the bar says Save writes it there again.
        QVERIFY(QFile::remove(root->Build("a.crv")));
        // Removing the file also brings the bar back, with a different text.
        QTRY_VERIFY_WITH_TIMEOUT(!w->barDisk->isHidden(), 60000);
        QVERIFY(w->barDisk->Text().startsWith("Another program removed \"a.crv\""));
    }

    // Over unsaved changes the change is a question; Save asks before
    // replacing another program's change it has not been shown.
    void aChangeOverUnsavedTextAsksAndSaveAsksFirst() {
        // Opening and then typing leaves the window changed, which turns the next change on disk
        // into a question instead of a bar.
        frmLevelSet* w = OpenBytes("a.crv", "one\r\n");
        Type("x");
        // The answer is set before the file changes, because the question comes from the window
        // noticing the change, not from a user action.
        choices->Answer(1); // Keep mine
        WriteFile(root->Build("a.crv"), "theirs\r\n");
        // Waits until exactly one choice has been asked.
        QTRY_COMPARE_WITH_TIMEOUT(choices->Requests().size(), size_t(1), 60000);
        const vantrel::ChoiceRequest& asked = choices->Requests()[0];
        QVERIFY(asked.text.startsWith("Another program changed \"a.crv\" on disk, and this window has changes"));
        QCOMPARE(asked.buttons, QStringList({"&Reload", "&Keep mine", "Show the &difference"}));
        // Default and escape are both Keep mine, so Enter or Escape keeps the window's text.
        QCOMPARE(asked.defaultButton, 1);
        QCOMPARE(asked.escapeButton, 1);
        QCOMPARE(w->rtfText->toPlainText(), QString("xone\n"));

        // A change Save meets before the window was told: asked, No keeps it.
        WriteFile(root->Build("a.crv"), "theirs again\r\n");
        // This second change is on disk before the window has asked about it, so Save itself asks;
        // No makes Save return false and leaves the disk's text.
        boxes->Answer(MsgAnswer::No);
        QVERIFY(!w->Save());
        QCOMPARE(BoxTexts(), QStringList{"Another program changed \"a.crv\" on disk since it was opened or saved here."
                                         "\n\nSave anyway, replacing that change with the text in this window?"});
        QCOMPARE(ReadFile(root->Build("a.crv")), QByteArray("theirs again\r\n"));
        // Yes writes the window's "xone" with CR LF over the other program's change.
        boxes->Answer(MsgAnswer::Yes);
        QVERIFY(w->Save());
        QCOMPARE(ReadFile(root->Build("a.crv")), QByteArray("xone\r\n"));
        // Reload from the question drops the window's changes.
        Type("y");
        // Index 0 is Reload, dropping the typed "y" for the disk's text and clearing the change
        // mark.
        choices->Answer(0);
        WriteFile(root->Build("a.crv"), "reloaded\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(w->rtfText->toPlainText(), QString("reloaded\n"), 60000);
        QVERIFY(!w->IsChanged());
    }

    // A large level set opens with a progress dialog; Cancel leaves no window.
    void aLargeLevelSetCanBeCancelled() {
        // About 3 MiB of one repeated line, large enough for the open to show its progress dialog.
        QByteArray bytes;
        while (bytes.size() < 3 * 1024 * 1024) bytes += "    .db    10,4,3\r\n";
        WriteFile(root->Build("big.crv"), bytes);
        // The zero-delay timer fires once the event loop runs inside OpenLevelSet, finds the
        // progress dialog by its object name "dlgOpening" and cancels it.
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->objectName() == "dlgOpening") d->cancel();
        });
        // A cancelled open returns false, leaves no window and shows no box.
        QVERIFY(!main->OpenLevelSet(root->Build("big.crv")));
        QVERIFY(!Window());
        QVERIFY(boxes->Boxes().empty());
        // The timer has already fired, so this second open runs to the end.
        QVERIFY(main->OpenLevelSet(root->Build("big.crv")));
        // The file ends with a line break, which leaves an empty last block, so blocks are one
        // more than the '\n' count; e.g. "a\r\n" gives 2 blocks.
        QCOMPARE(Window()->rtfText->blockCount(), int(bytes.count('\n')) + 1);
    }

    // File > Open of a pipe says what it is at once, and opens nothing.
    void aPipeIsRefusedWithoutWaiting() {
        // mkfifo makes a named pipe; reading one blocks until a writer appears, so Open must
        // reject it by type before reading, or this test would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(root->Build("pipe.crv")).constData(), 0600), 0);
        dialogs->Answer(root->Build("pipe.crv"));
        main->mnuFileOpen->trigger();
        QVERIFY(!Window());
        QCOMPARE(BoxTexts(),
                 QStringList{QString("The level set \"%1\" could not be opened.\n\nIt is a pipe (FIFO), not a "
                                     "regular file: only regular files are opened as level sets.")
                                 .arg(root->Build("pipe.crv"))});
    }

    // A file of another user: saving would make it the saver's, so Save
    // says so first (as root, acting as nobody).
    void aSaveThatCannotKeepTheOwnerAsksFirst() {
        // Changing the effective user needs root, so the test is skipped otherwise.
        if (::geteuid() != 0) QSKIP("acting as another user needs root");
        // 0x7777 sets every Qt permission bit (owner, user, group, other; read, write, execute) on
        // both folders, so the other user can make the new file there.
        QVERIFY(QFile::setPermissions(root->dir.path(), QFileDevice::Permissions(0x7777)));
        QVERIFY(QFile::setPermissions(modGloabals::BuildPath(), QFileDevice::Permissions(0x7777)));
        frmLevelSet* w = OpenBytes("a.crv", "old\r\n");
        // 0x6666 gives read and write to all, so the file itself is writable; only its owner would
        // change by saving.
        QVERIFY(QFile::setPermissions(root->Build("a.crv"), QFileDevice::Permissions(0x6666)));
        Type("x");
        // Save runs as the other user, and the user is switched back before any assertion, so a
        // failing check never leaves the process running as that user.
        QCOMPARE(::seteuid(65534), 0);
        boxes->Answer(MsgAnswer::No);
        const bool saved = w->Save();
        QCOMPARE(::seteuid(0), 0);
        QVERIFY(!saved);
        QCOMPARE(boxes->Boxes().size(), size_t(1));
        QVERIFY2(QString::fromStdString(boxes->Boxes()[0].text).startsWith("\"a.crv\" belongs to root (group root)."),
                 boxes->Boxes()[0].text.c_str());
        QCOMPARE(ReadFile(root->Build("a.crv")), QByteArray("old\r\n"));
    }

    // A read-only level set: Save asks first (No keeps the file as it was;
    // Yes saves, and the new file stays read-only). Root too: the file's
    // permissions say no one writes it.
    void aReadOnlyLevelSetAsksBeforeSaving() {
        frmLevelSet* w = OpenBytes("a.crv", "old\r\n");
        // 0x4444 gives read only, to owner, user, group and other alike, with no write bit
        // anywhere.
        QVERIFY(QFile::setPermissions(root->Build("a.crv"), QFileDevice::Permissions(0x4444)));
        Type("x");
        boxes->Answer(MsgAnswer::No);
        QVERIFY(!w->Save());
        QCOMPARE(BoxTexts(),
                 QStringList{"\"a.crv\" is read-only. Saving it writes a new file in its place, which stays "
                             "read-only.\n\nSave anyway?"});
        QCOMPARE(ReadFile(root->Build("a.crv")), QByteArray("old\r\n"));
        // Declining keeps the window's text and mark as well as the file.
        QVERIFY(w->IsChanged());
        boxes->Answer(MsgAnswer::Yes);
        QVERIFY(w->Save());
        QCOMPARE(ReadFile(root->Build("a.crv")), QByteArray("xold\r\n"));
        // Owner, group and others (the "user" bits are what this user may do).
        QCOMPARE(QFileInfo(root->Build("a.crv")).permissions() & 0x7077, QFileDevice::Permissions(0x4044));
    }

    void openingALongLevelSet() {
        // Opened at its start, with no undo of the load; lines are coloured as
        // they are painted, and again once changed.
        QByteArray bytes = ";top\r\n";
        // One ";top" line, 3000 data lines and the empty block after the last line end make the
        // 3002 blocks checked below.
        for (int i = 0; i < 3000; ++i) bytes += "    .db    " + QByteArray::number(i) + "\r\n";
        frmLevelSet* w = OpenBytes("long.crv", bytes);
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        LevelSetEdit* edit = w->rtfText;
        QCOMPARE(edit->blockCount(), 3002);
        QCOMPARE(edit->textCursor().position(), 0);
        // The load must not be an undo step, or Undo would empty the window.
        QVERIFY(!edit->document()->isUndoAvailable());
        QVERIFY(edit->verticalScrollBar()->isVisible());
        // Repaints, then compares the first block's format ranges with the spans given, each
        // turned into the highlighter's format for its token kind.
        auto colours = [edit](std::initializer_list<vantrel::TokenSpan> spans) {
            edit->viewport()->repaint();
            QList<QTextLayout::FormatRange> expected;
            for (const auto& s : spans)
                expected.append({s.start, s.length, vantrel::LevelSetHighlighter::Format(s.kind)});
            return edit->document()->firstBlock().layout()->formats() == expected;
        };
        using vantrel::Token;
        // ";top" is four characters, all comment.
        QVERIFY(colours({{0, 4, Token::Comment}}));
        Type("x");
        // After typing, "x;top" colours the "x" as a label and the comment moves to positions 1 to
        // 4.
        QVERIFY(colours({{0, 1, Token::Label}, {1, 4, Token::Comment}}));
        main->mnuEditUndo->trigger();
        QVERIFY(colours({{0, 4, Token::Comment}}));
        // Undo back to the opened text brings the short caption back.
        QCOMPARE(Caption(), QString("long.crv"));

        // A short one after it takes the scroll bar down again.
        OpenBytes("short.crv", "ab\r\n");
        // Lets the layout settle so the scroll bar reflects the new, short text.
        QCoreApplication::processEvents();
        // The same editor object holds the new file, so the pointer taken earlier still applies.
        QCOMPARE(edit->toPlainText(), QString("ab\n"));
        QVERIFY(!edit->verticalScrollBar()->isVisible());
        QVERIFY(boxes->Boxes().empty());
    }

    void dialogsArePreparedAsSpecified() {
        // Both prompts are cancelled; each Cancel is set before the menu item that prompts.
        dialogs->Cancel();
        main->mnuFileOpen->trigger();
        dialogs->Cancel();
        main->mnuFileSaveas->trigger();
        QVERIFY(!Window()); // a cancelled dialog does nothing, not even make a window
        QCOMPARE(dialogs->Requests().size(), size_t(2));
        const auto& open = dialogs->Requests()[0];
        const auto& save = dialogs->Requests()[1];
        QCOMPARE(open.kind, vantrel::FilePromptRequest::Kind::Open);
        QCOMPARE(save.kind, vantrel::FilePromptRequest::Kind::Save);
        for (const auto* r : {&open, &save}) {
            // Both prompts take the same pipe-separated list of description and pattern pairs, the
            // same default extension and the build folder.
            QCOMPARE(r->filter, QString("Corvane Source Files|*.crv|Asm Files|*.asm|All Files|*.*"));
            QCOMPARE(r->defaultExt, QString(".crv"));
            QCOMPARE(r->initialDir, modGloabals::BuildPath());
        }
        QCOMPARE(open.flags, 0);
        QCOMPARE(save.flags, 2);
        // QtNameFilters turns each description and pattern pair into Qt's "Description (pattern)"
        // form, "*.*" becoming "*".
        QCOMPARE(vantrel::QtNameFilters(open.filter),
                 QStringList({"Corvane Source Files (*.crv)", "Asm Files (*.asm)", "All Files (*)"}));
    }

    void saveWithoutChildWindowDoesNothing() {
        // With no child window, Save has nothing to save: it neither prompts nor makes a window.
        main->mnuFileSave->trigger();
        QVERIFY(dialogs->Requests().empty());
        QVERIFY(!Window());
    }

    void closingAsksOnlyWhenChanged() {
        main->mnuFileNew->trigger();
        // An unchanged new window closes without a question; the close may finish later, hence the
        // wait.
        Window()->Unload();
        QTRY_VERIFY_WITH_TIMEOUT(!Window(), 60000);
        QVERIFY(boxes->Boxes().empty());
    }

    // Rows: on an opened file Yes saves "xab", No drops the typing, Cancel keeps the window; on a
    // new window Yes leads to Save As, whose cancel or failed write keeps the window open.
    void saveQuestion_data() {
        QTest::addColumn<MsgAnswer>("answer");
        QTest::addColumn<QString>("saveAsName"); // "" cancels the Save As dialog
        QTest::addColumn<bool>("hasFile");
        QTest::addColumn<bool>("windowGoes");
        QTest::addColumn<QByteArray>("fileAfter");
        QTest::addColumn<QString>("writtenFile");
        QTest::newRow("yes saves") << MsgAnswer::Yes << "" << true << true << QByteArray("xab\r\n") << "a.crv";
        QTest::newRow("no drops") << MsgAnswer::No << "" << true << true << QByteArray("ab\r\n") << "a.crv";
        QTest::newRow("cancel keeps") << MsgAnswer::Cancel << "" << true << false << QByteArray("ab\r\n") << "a.crv";
        // A new window has only the typed "x", so that is all Save As writes, with no line end.
        QTest::newRow("yes, new, save as") << MsgAnswer::Yes << "n.crv" << false << true << QByteArray("x") << "n.crv";
        QTest::newRow("yes, new, save as cancelled")
            << MsgAnswer::Yes << "" << false << false << QByteArray() << "n.crv";
        QTest::newRow("yes, write fails")
            << MsgAnswer::Yes << "no/such/folder/n.crv" << false << false << QByteArray() << "n.crv";
    }
    void saveQuestion() {
        QFETCH(MsgAnswer, answer);
        QFETCH(QString, saveAsName);
        QFETCH(bool, hasFile);
        QFETCH(bool, windowGoes);
        QFETCH(QByteArray, fileAfter);
        QFETCH(QString, writtenFile);
        if (hasFile)
            OpenBytes("a.crv", "ab\r\n");
        else
            main->mnuFileNew->trigger();
        Type("x");
        boxes->Answer(answer);
        // An empty QString makes the prompt return nothing, which the window takes as a cancelled
        // Save As.
        dialogs->Answer(saveAsName.isEmpty() ? QString() : root->Build(saveAsName));

        Window()->Unload(); // its close box
        // Whatever follows, the first box is always the save question, with this title, a question
        // icon and Yes, No and Cancel.
        QCOMPARE(boxes->Boxes().front().text, std::string(kQuestion));
        QCOMPARE(boxes->Boxes().front().title, std::string("Corvane Level Editor"));
        QCOMPARE(boxes->Boxes().front().icon, MsgIcon::Question);
        QCOMPARE(boxes->Boxes().front().buttons, MsgButtons::YesNoCancel);
        if (windowGoes) {
            QTRY_VERIFY_WITH_TIMEOUT(!Window(), 60000);
        } else {
            // When the window stays there is nothing to wait for; one round of events is enough to
            // show it did not close.
            QCoreApplication::processEvents();
            QVERIFY(Window());
            QVERIFY(Window()->IsChanged());
            QVERIFY(Caption().endsWith(" *"));
            QCOMPARE(Window()->rtfText->toPlainText().left(1), QString("x"));
        }
        QCOMPARE(ReadFile(root->Build(writtenFile)), fileAfter);
    }

    void exitAsksOnceAndCancelKeepsEverything() {
        // The wizard is open too, to show that a cancelled exit closes neither window.
        main->mnuFileWizard->trigger();
        OpenBytes("a.crv", "ab\r\n");
        Type("x");
        boxes->Answer(MsgAnswer::Cancel);
        main->mnuFileExit->trigger();
        // Exit asks once, for the one changed window.
        QCOMPARE(boxes->Boxes().size(), size_t(1));
        QVERIFY(main->isVisible());
        QVERIFY(Window() && modGloabals::LoadedForm<frmWizard>()); // nothing closed
        boxes->Answer(MsgAnswer::No);
        main->mnuFileExit->trigger();
        QCOMPARE(boxes->Boxes().size(), size_t(2));
        // No lets the exit go on, hiding the main window without writing the typed text.
        QVERIFY(!main->isVisible());
        QCOMPARE(ReadFile(root->Build("a.crv")), QByteArray("ab\r\n"));
    }

    void openOverChangedTextAsksFirst_data() {
        QTest::addColumn<MsgAnswer>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<QByteArray>("oldFileAfter");
        // Yes saves the old file before opening, No drops its typing, Cancel stops the open.
        QTest::newRow("yes") << MsgAnswer::Yes << true << QByteArray("xold\r\n");
        QTest::newRow("no") << MsgAnswer::No << true << QByteArray("old\r\n");
        QTest::newRow("cancel") << MsgAnswer::Cancel << false << QByteArray("old\r\n");
    }
    void openOverChangedTextAsksFirst() {
        QFETCH(MsgAnswer, answer);
        QFETCH(bool, replaced);
        QFETCH(QByteArray, oldFileAfter);
        OpenBytes("old.crv", "old\r\n");
        Type("x");
        WriteFile(root->Build("new.crv"), "new\r\n");
        boxes->Answer(answer);
        dialogs->Answer(root->Build("new.crv"));
        main->mnuFileOpen->trigger();
        QCOMPARE(BoxTexts(), QStringList{kQuestion});
        // OpenBytes already used one prompt; Yes and No go on to the Open prompt for a second,
        // Cancel ends before it.
        QCOMPARE(dialogs->Requests().size(), size_t(replaced ? 2 : 1)); // Cancel: no dialog at all
        QCOMPARE(Window()->rtfText->toPlainText(), QString(replaced ? "new\n" : "xold\n"));
        QCOMPARE(Caption(), replaced ? QString("new.crv") : root->Build("old.crv") + " *");
        QCOMPARE(ReadFile(root->Build("old.crv")), oldFileAfter);
    }

    // Start and length select within "ab\ncd" (5 characters): cut at 1,3 takes "b\nc" and leaves
    // "ad"; paste at 3,2 replaces "cd" with "Z"; with nothing selected cut and copy leave the
    // clipboard "Z", and paste inserts nothing.
    void editCommands_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clipboard");
        // Text "ab\ncd", clipboard "Z" before each command.
        QTest::newRow("cut") << "cut" << 1 << 3 << "ad"
                             << "b\nc";
        QTest::newRow("cut, nothing selected") << "cut" << 1 << 0 << "ab\ncd"
                                               << "Z";
        QTest::newRow("copy") << "copy" << 0 << 2 << "ab\ncd"
                              << "ab";
        QTest::newRow("copy, nothing selected") << "copy" << 2 << 0 << "ab\ncd"
                                                << "Z";
        QTest::newRow("paste over a selection") << "paste" << 3 << 2 << "ab\nZ"
                                                << "Z";
        QTest::newRow("paste, nothing selected") << "paste" << 1 << 0 << "ab\ncd"
                                                 << "Z";
        QTest::newRow("select all, cut") << "selectall+cut" << 1 << 0 << ""
                                         << "ab\ncd";
    }
    void editCommands() {
        QFETCH(QString, command);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, text);
        QFETCH(QString, clipboard);
        // The first Edit command makes the window it works on.
        QGuiApplication::clipboard()->setText("Z");
        main->mnuEditDSelectAll->trigger();
        frmLevelSet* w = Window();
        QVERIFY(w);
        // The text is set directly, so each row starts from the same "ab\ncd".
        w->rtfText->setPlainText("ab\ncd");
        w->rtfText->SetSelection(start, length);
        if (command == "cut") main->mnuEditCut->trigger();
        if (command == "copy") main->mnuEditCopy->trigger();
        if (command == "paste") main->mnuEditPaste->trigger();
        if (command == "selectall+cut") {
            main->mnuEditDSelectAll->trigger();
            QCOMPARE(w->rtfText->SelStart(), 0);
            // The whole of "ab\ncd" is five characters.
            QCOMPARE(w->rtfText->SelLength(), 5);
            main->mnuEditCut->trigger();
        }
        QCOMPARE(w->rtfText->toPlainText(), text);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    }

    void unchangedFilesGoBackByteForByte_data() {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray every;
        // All 256 byte values, so no byte may be lost or altered on the way through the editor.
        for (int b = 0; b < 256; ++b) every += char(b);
        // Rows cover each line-end style, a file with no last line end, a mixture, an empty file
        // and every byte value.
        QTest::newRow("CR LF") << QByteArray(";a\r\n    .db    %00011000\r\n\r\n");
        QTest::newRow("LF") << QByteArray("a\nb\n");
        QTest::newRow("CR") << QByteArray("a\rb\r");
        QTest::newRow("no last line end") << QByteArray("a\r\nb");
        QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd\r\n\n");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("every byte value") << every + "\r\n" + every;
    }
    void unchangedFilesGoBackByteForByte() {
        QFETCH(QByteArray, bytes);
        frmLevelSet* w = OpenBytes("r.crv", bytes);
        dialogs->Answer(root->Build("copy.crv"));
        // Save As writes the copy; Save then writes copy.crv again, because the window now follows
        // that path.
        main->mnuFileSaveas->trigger();
        QCOMPARE(ReadFile(root->Build("copy.crv")), bytes);
        main->mnuFileSave->trigger(); // and again, through Save
        QCOMPARE(ReadFile(root->Build("copy.crv")), bytes);
        QVERIFY(boxes->Boxes().empty());
        // Neither save found a reason to ask, and the window stays unchanged after both.
        QVERIFY(!w->IsChanged());
    }

    void changedFilesKeepTheirLineEnds_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("saved");
        // An unmixed file keeps its line ends, and a missing last line end stays missing.
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QByteArray("xa\r\nb\r\n");
        QTest::newRow("LF") << QByteArray("a\nb") << QByteArray("xa\nb");
        // A mixed file, once changed, takes its most frequent style throughout.
        QTest::newRow("mixed, mostly LF") << QByteArray("a\r\nb\nc\nd\r") << QByteArray("xa\nb\nc\nd\n");
        // One LF against one CR LF is a tie, and the tie goes to CR LF.
        QTest::newRow("mixed, a tie") << QByteArray("a\nb\r\n") << QByteArray("xa\r\nb\r\n");
    }
    void changedFilesKeepTheirLineEnds() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, saved);
        OpenBytes("r.crv", bytes);
        // The typed "x" makes the text changed, so Save writes it out again instead of the
        // original bytes.
        Type("x");
        main->mnuFileSave->trigger();
        QCOMPARE(ReadFile(root->Build("r.crv")), saved);
    }

    void readFailureLosesNothing() {
        // With no window open, a failed open leaves none behind.
        dialogs->Answer(root->Build("missing.crv"));
        main->mnuFileOpen->trigger();
        // A missing file gives one box, with the program's title and the path in its text.
        QCOMPARE(boxes->Boxes().size(), size_t(1));
        QCOMPARE(boxes->Boxes()[0].title, std::string("Corvane Level Editor"));
        QVERIFY(BoxTexts()[0].contains(root->Build("missing.crv")));
        QTRY_VERIFY_WITH_TIMEOUT(!Window(), 60000);

        // An open window keeps its text, its file and its mark.
        OpenBytes("a.crv", "ab\r\n");
        Type("x");
        boxes->Answer(MsgAnswer::No);
        // Opening a folder: No answers the save question, then the failed open shows its own box,
        // the third in all.
        dialogs->Answer(modGloabals::BuildPath()); // a folder
        main->mnuFileOpen->trigger();
        QCOMPARE(boxes->Boxes().size(), size_t(3));
        // The failed open leaves the window's text, file name and mark as they were.
        QCOMPARE(Window()->rtfText->toPlainText(), QString("xab\n"));
        QCOMPARE(Window()->rtfText->FileName(), root->Build("a.crv"));
        QCOMPARE(Caption(), root->Build("a.crv") + " *");
    }

    void writeFailureLosesNothing_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("badFolder");
        QTest::newRow("folder cannot be written") << "x" << true;
        // The second row types a character the save cannot put in one byte, so the write fails
        // without touching the folder.
        QTest::newRow("character beyond single bytes") << QString::fromUtf8("€") << false;
    }
    void writeFailureLosesNothing() {
        QFETCH(QString, typed);
        QFETCH(bool, badFolder);
        frmLevelSet* w = OpenBytes("a.crv", "ab\r\n");
        Type(typed);
        if (badFolder) {
            // A file where its folder should be: nothing can be written there.
            WriteFile(root->Build("plain"), "");
            // A path through a regular file named "plain", so the folder part cannot exist.
            dialogs->Answer(root->Build("plain/a.crv"));
            main->mnuFileSaveas->trigger();
        } else {
            main->mnuFileSave->trigger();
        }
        QCOMPARE(boxes->Boxes().size(), size_t(1));
        QCOMPARE(boxes->Boxes()[0].title, std::string("Corvane Level Editor"));
        QCOMPARE(ReadFile(root->Build("a.crv")), QByteArray("ab\r\n"));
        // The typed text stays at the front of the window's text.
        QCOMPARE(w->rtfText->toPlainText(), typed + "ab\n");
        QCOMPARE(w->rtfText->FileName(), root->Build("a.crv"));
        QVERIFY(w->IsChanged());
        // No half-written or temporary file is left anywhere.
        QStringList files{"a.crv"};
        if (badFolder) files << "plain";
        // QDir::Hidden includes dot files, so a hidden temporary file would show; the list is
        // sorted by name.
        QCOMPARE(QDir(modGloabals::BuildPath()).entryList(QDir::Files | QDir::Hidden), files);
    }

    void aSaveNeverWritesThroughALinkAtTheFile() {
        // A link planted where the level set is saved is replaced by the
        // level set; what it led to stays as it was.
        const QString victim = root->dir.filePath("victim.txt");
        WriteFile(victim, "precious");
        // a.crv is made a symbolic link to the file outside the build folder before the save.
        QVERIFY(QFile::link(victim, root->Build("a.crv")));
        main->mnuFileNew->trigger();
        Type("x");
        dialogs->Answer(root->Build("a.crv"));
        main->mnuFileSaveas->trigger();
        QVERIFY(boxes->Boxes().empty());
        // After the save, a.crv is a regular file holding the level set, no longer a link.
        QVERIFY(!QFileInfo(root->Build("a.crv")).isSymLink());
        QCOMPARE(ReadFile(root->Build("a.crv")), QByteArray("x"));
        QCOMPARE(ReadFile(victim), QByteArray("precious"));
    }

    void aSaveTheDiskRefusesIsSaidAndKeepsTheOldFile_data() {
        // Each row fails one step of the save, from opening the new file to moving it into place.
        QTest::addColumn<int>("op");
        QTest::newRow("open") << int(platform::faults::Op::Open);
        QTest::newRow("write") << int(platform::faults::Op::Write);
        QTest::newRow("flush") << int(platform::faults::Op::Flush);
        QTest::newRow("close") << int(platform::faults::Op::Close);
        QTest::newRow("rename") << int(platform::faults::Op::Rename);
    }
    void aSaveTheDiskRefusesIsSaidAndKeepsTheOldFile() {
        QFETCH(int, op);
        frmLevelSet* w = OpenBytes("a.crv", "old\r\n");
        Type("x");
        platform::faults::Scope faults;
        // The first call of the chosen step fails with ENOSPC, which the box words as "Disk full."
        platform::faults::FailAt(platform::faults::Op(op), 1, ENOSPC);
        main->mnuFileSave->trigger();
        // Exactly one fault fired, so the save did reach the chosen step.
        QCOMPARE(platform::faults::Fired(), 1L);
        QCOMPARE(BoxTexts(), QStringList{"The level set could not be saved as \"" + root->Build("a.crv") +
                                         "\".\n\nDisk full.\n\nThe file was left as it was, and the text stays in "
                                         "the window."});
        QCOMPARE(ReadFile(root->Build("a.crv")), QByteArray("old\r\n"));
        // No temporary file is left beside a.crv, whichever step failed.
        QCOMPARE(QDir(modGloabals::BuildPath()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.crv"});
        QVERIFY(w->IsChanged());
        QCOMPARE(Caption(), root->Build("a.crv") + " *");
        // Once the disk takes it, the same Save writes it whole.
        platform::faults::Reset();
        // The same window and the same menu item now save, and the mark goes.
        main->mnuFileSave->trigger();
        QCOMPARE(ReadFile(root->Build("a.crv")), QByteArray("xold\r\n"));
        QCOMPARE(Caption(), root->Build("a.crv"));
    }

    void aSaveOnAFullDiskIsSaidAndKeepsTheOldFile() {
        // A small mounted disk of its own; where one cannot be made, the test is skipped with the
        // reason.
        SmallDisk disk(root->dir.filePath("disk").toStdString(), "64k");
        if (!disk.Mounted()) QSKIP(disk.WhyNot().c_str());
        const QString folder = QString::fromStdString(disk.Folder());
        const QString path = folder + "/a.crv";
        WriteFile(path, "old\r\n");
        dialogs->Answer(path);
        main->mnuFileOpen->trigger();
        // A new text the disk has no room for. (The old save, through
        // QSaveFile, said nothing here and left an empty file.)
        Window()->rtfText->setPlainText(QString(16 * 1024, QLatin1Char('x')));
        // Fills the disk's free space so the 16 Ki characters set above cannot be written.
        SmallDisk::FillFile((folder + "/filler").toStdString());
        main->mnuFileSave->trigger();
        QCOMPARE(BoxTexts().size(), 1);
        QVERIFY2(BoxTexts()[0].contains("\n\nDisk full.\n\n"), qPrintable(BoxTexts()[0]));
        QCOMPARE(ReadFile(path), QByteArray("old\r\n"));
        // Only the old file and the filler are left; no partial or temporary file.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({"a.crv", "filler"}));
    }

    void menuShortcutsReachTheMenusFromTheText() {
        // Ctrl+W is File > Wizard... even inside a child window, whose own
        // Close keeps Ctrl+F4.
        OpenBytes("a.crv", "ab\r\n");
        // Shortcuts reach the menus only while the main window is active, so the test waits for
        // that.
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        Window()->rtfText->setFocus();
        // Ctrl+W opens the wizard and leaves the level-set window open.
        QTest::keyClick(Window()->rtfText, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(modGloabals::LoadedForm<frmWizard>());
        QVERIFY(Window());
        // Keys typed in the text edit it as text editors do: Ctrl+V pastes
        // at the cursor, Ctrl+Z undoes.
        QGuiApplication::clipboard()->setText("Z");
        // Cursor after "a", nothing selected, so the paste goes between "a" and "b".
        Window()->rtfText->SetSelection(1, 0);
        QTest::keyClick(Window()->rtfText, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Window()->rtfText->toPlainText(), QString("aZb\n"));
        // Ctrl+Z undoes only the paste, back to the opened text.
        QTest::keyClick(Window()->rtfText, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Window()->rtfText->toPlainText(), QString("ab\n"));
    }

    void textFillsTheWindowUntilItIsTooSmall() {
        // Shown on its own rather than in the MDI area, so resize sets the size the text follows.
        frmLevelSet w; // on its own: its outer size is its own size
        w.resize(400, 300);
        w.show();
        QCOMPARE(w.rtfText->size(), QSize(400, 300));
        // twips::ToPixels turns twips into pixels; below 100 twips wide the text keeps its last
        // size instead of shrinking.
        w.resize(twips::ToPixels(90), 300); // under 100 twips wide
        QCOMPARE(w.rtfText->size(), QSize(400, 300));
        // The same holds for heights below 400 twips.
        w.resize(300, twips::ToPixels(390)); // under 400 twips high
        QCOMPARE(w.rtfText->size(), QSize(400, 300));
    }
};

// QTEST_MAIN supplies main(), which makes the application and runs each private slot as a test.
QTEST_MAIN(LevelSetWindow)
#include "level_set_test.moc"
