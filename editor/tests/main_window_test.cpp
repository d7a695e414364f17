// The main window: its menus, maximised start, ShowForm and CenterForm, Exit,
// and the message-box handler.
#include "TestSupport.h"

#include "app/frmAbout.h"
#include "app/frmMain.h"
#include "compile/frmFinished.h"
#include "compile/frmMenuCompile.h"
#include "levelset/frmLevelSet.h"
#include "platform/msgbox.h"
#include "ui/FilePrompt.h"
#include "ui/Icons.h"
#include "ui/QtMessageBox.h"
#include "ui/twips.h"

#include <QAbstractButton>
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QtTest>
#include <memory>

namespace {
// A small dialog-like form to place.
class SmallForm : public Form {
public:
    // SmallForm calls itself dialog-like, so the tests expect it to open like the real fixed
    // dialogs. Its load step sets a 3000 by 2000 twip outer size before calling CenterForm,
    // because the centring uses the form's own size.
    bool IsDialogLike() const override { return true; }
    void Form_Load() override {
        SetOuterSizeTwips(3000, 2000);
        modGloabals::CenterForm(this);
    }
};
// A form whose own place lies partly outside the work area.
class StrayForm : public SmallForm {
public:
    // StrayForm keeps the dialog-like flag but skips CenterForm. It moves itself to 20000, 15000
    // twips, far right of and below the main window's middle, so the test can check that opening
    // pulls it back into view.
    void Form_Load() override {
        SetOuterSizeTwips(3000, 2000);
        MoveOuterTwips(20000, 15000);
    }
};
} // namespace

class MainWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<TestRoot> root;
    std::unique_ptr<frmMain> main;

private slots:
    // Each test slot gets a fresh TestRoot and main window, so no test sees forms or files left by
    // another.
    void init() {
        root = std::make_unique<TestRoot>();
        main = std::make_unique<frmMain>();
    }
    // Teardown runs in reverse of init: the main window and its forms go first, then the wizard's
    // temp file is closed, and only then is the test root released.
    void cleanup() {
        main.reset();
        modWizard::CloseTempFile();
        root.reset();
    }

    // QTRY_VERIFY polls because the window system applies maximising later, not inside
    // showMaximized.
    void startsMaximisedAndEmpty() {
        main->showMaximized();
        QTRY_VERIFY(main->isMaximized());
        QCOMPARE(main->windowTitle(), QString("Corvane Level Editor"));
        QVERIFY(main->mdiArea->subWindowList().isEmpty());
    }

    void menusAsTheUserSeesThem() {
        // Each row pairs an action with its caption, its shortcut in QKeySequence text form (empty
        // when there is none) and its enabled state. The ampersand in a caption marks the access
        // key.
        struct Item {
            QAction* action;
            const char* caption;
            const char* shortcut;
            bool enabled;
        };
        const Item items[] = {
            {main->mnuFile->menuAction(), "&File", "", true},
            {main->mnuFileNew, "&New", "Ctrl+N", true},
            {main->mnuFileOpen, "&Open", "Ctrl+O", true},
            {main->mnuFileSave, "&Save", "Ctrl+S", true},
            {main->mnuFileSaveas, "Save &As...", "", true},
            {main->mnuFileCompile, "&Compile...", "Ctrl+M", true},
            {main->mnuFileWizard, "&Wizard...", "Ctrl+W", true},
            {main->mnuFileExit, "E&xit", "", true},
            {main->mnuEdit->menuAction(), "&Edit", "", true},
            {main->mnuEditCut, "Cu&t", "Ctrl+X", true},
            {main->mnuEditCopy, "&Copy", "Ctrl+C", true},
            {main->mnuEditPaste, "&Paste", "Ctrl+V", true},
            {main->mnuEditDSelectAll, "Select &All", "Ctrl+A", true},
            {main->mnuHelp->menuAction(), "&Help", "", true},
            {main->mnuHelpAbout, "&About...", "", true},
        };
        for (const Item& item : items) {
            QCOMPARE(item.action->text(), QString(item.caption));
            QCOMPARE(item.action->shortcut().toString(), QString(item.shortcut));
            QCOMPARE(item.action->isEnabled(), item.enabled);
        }
        // The File menu holds 9 actions: 7 items and two separators. The separators sit at index
        // 4, after Save As, and at index 7, before Exit.
        const auto file = main->mnuFile->actions();
        QCOMPARE(file.size(), 9);
        QVERIFY(file[4]->isSeparator() && file[4] == main->mnuFileBar1);
        QVERIFY(file[7]->isSeparator() && file[7] == main->mnuFileBar2);
        // Only the Edit menu's separator at index 6 is checked by position.
        QVERIFY(main->mnuEdit->actions()[6]->isSeparator() && main->mnuEdit->actions()[6] == main->mnuEditBar2);
    }

    // A second Wizard trigger must reuse the loaded form, not build a new one. It stays on page 2,
    // where NextTo left it, it is still the only subwindow, and it becomes the current one.
    void wizardOpensOnceAndComesToTheFront() {
        main->show();
        main->mnuFileWizard->trigger();
        auto* w = modGloabals::LoadedForm<frmWizard>();
        QVERIFY(w);
        FillValid(w);
        QVERIFY(NextTo(w, 2));
        main->mnuFileWizard->trigger();
        QCOMPARE(modGloabals::LoadedForm<frmWizard>(), w);
        QCOMPARE(main->mdiArea->subWindowList().size(), 1);
        QCOMPARE(main->mdiArea->currentSubWindow(), w->SubWindow());
        QCOMPARE(w->PageShown(), 2);
        // QIcon has no equality, so both icons are rendered at 32 pixels and their images are
        // compared.
        QCOMPARE(w->SubWindow()->windowIcon().pixmap(32).toImage(), vantrel::ResourceIcon(104).pixmap(32).toImage());
        // A fixed dialog border: no minimise or maximise box, no resizing.
        const auto flags = w->SubWindow()->windowFlags();
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint) && !(flags & Qt::WindowMaximizeButtonHint));
        // In Qt, a fixed border shows up as equal minimum and maximum sizes, which leaves nothing
        // to drag.
        QCOMPARE(w->SubWindow()->minimumSize(), w->SubWindow()->maximumSize());
    }

    void centerFormPlacesAboveTheMiddle() {
        main->resize(900, 700);
        main->show();
        auto* form = modGloabals::ShowForm<SmallForm>();
        const QSize mainTw = twips::FromPixels(main->frameGeometry().size());
        const QSize formTw = form->OuterSizeTwips();
        // The expected place is worked out in twips from the main frame and the form's outer size,
        // 500 twips above true centre, then converted to pixels. For a 13500 by 10500 twip frame
        // and the 3000 by 2000 form: 6750 − 1500 = 5250 and 5250 − 1000 − 500 = 3750.
        const QPoint expected = twips::ToPixels(QPoint(qRound(mainTw.width() / 2.0 - formTw.width() / 2.0),
                                                       qRound(mainTw.height() / 2.0 - formTw.height() / 2.0 - 500)));
        QCOMPARE(form->SubWindow()->pos(), expected);
    }

    void newWindowsStayInView() {
        main->resize(900, 700);
        main->show();
        auto* form = modGloabals::ShowForm<StrayForm>();
        const QRect area = main->mdiArea->viewport()->rect();
        // The subwindow's whole geometry, not just its corner, must fit inside the viewport
        // rectangle.
        QVERIFY2(area.contains(form->SubWindow()->geometry()), "the whole window is in view");
    }

    void fixedWindowsNeverTakeTheMaximisedState() {
        main->resize(1000, 800);
        main->show();
        auto* levelSet = modGloabals::ShowForm<frmLevelSet>();
        levelSet->SubWindow()->showMaximized();
        QTRY_VERIFY(levelSet->SubWindow()->isMaximized());

        struct Opened {
            const char* name;
            Form* form;
        };
        // Each opens over the maximised level set, in front and active.
        auto onTop = [this](Form* form) {
            QCoreApplication::processEvents();
            const auto stack = main->mdiArea->subWindowList(QMdiArea::StackingOrder);
            return form && form->SubWindow() == stack.last() && main->mdiArea->activeSubWindow() == stack.last();
        };
        // Each entry's name doubles as the failure message in the checks below.
        std::vector<Opened> fixed;
        main->mnuFileWizard->trigger();
        fixed.push_back({"wizard", modGloabals::LoadedForm<frmWizard>()});
        QVERIFY(onTop(fixed.back().form));
        main->mnuFileCompile->trigger();
        fixed.push_back({"chooser", modGloabals::LoadedForm<frmMenuCompile>()});
        QVERIFY(onTop(fixed.back().form));
        fixed.push_back({"finish", modGloabals::ShowForm<frmFinished>()});
        QVERIFY(onTop(fixed.back().form));
        main->mnuHelpAbout->trigger();
        fixed.push_back({"about", modGloabals::LoadedForm<frmAbout>()});
        QVERIFY(onTop(fixed.back().form));
        fixed.push_back({"dialog-like", modGloabals::ShowForm<SmallForm>()});
        QVERIFY(onTop(fixed.back().form));
        // Also when it opens right as another window closes, in the same
        // pass of the event loop (a quick Esc and Ctrl+M).
        fixed[1].form->Unload();
        fixed[3].form->Unload();
        main->mnuFileCompile->trigger();
        fixed[1].form = modGloabals::LoadedForm<frmMenuCompile>();
        QVERIFY(onTop(fixed[1].form));
        main->mnuHelpAbout->trigger();
        fixed[3].form = modGloabals::LoadedForm<frmAbout>();
        // Also after the level set had the focus again.
        fixed[1].form->Unload();
        // Activating the level set and focusing its text box checks that opening still goes on top
        // after focus has moved back to the maximised window.
        main->mdiArea->setActiveSubWindow(levelSet->SubWindow());
        levelSet->rtfText->setFocus();
        main->mnuFileCompile->trigger();
        fixed[1].form = modGloabals::LoadedForm<frmMenuCompile>();
        QVERIFY(onTop(fixed[1].form));
        // Every fixed form must be unmaximised, pinned to its own size, narrower than the work
        // area, and left the level set maximised behind it.
        for (const Opened& o : fixed) {
            QVERIFY2(o.form, o.name);
            QMdiSubWindow* sub = o.form->SubWindow();
            QVERIFY2(!sub->isMaximized(), o.name);
            // At its own size: the fixed size its load step gave it.
            QVERIFY2(sub->size() == sub->minimumSize() && sub->size() == sub->maximumSize(), o.name);
            QVERIFY2(sub->width() < main->mdiArea->viewport()->width(), o.name);
            QVERIFY2(levelSet->SubWindow()->isMaximized(), o.name);
        }
        // The About box is centred over the main window, 500 twips above the middle.
        auto* about = modGloabals::LoadedForm<frmAbout>();
        const QSize mainTw = twips::FromPixels(main->frameGeometry().size());
        const QSize aboutTw = about->OuterSizeTwips();
        QCOMPARE(about->SubWindow()->pos(),
                 twips::ToPixels(QPoint(qRound(mainTw.width() / 2.0 - aboutTw.width() / 2.0),
                                        qRound(mainTw.height() / 2.0 - aboutTw.height() / 2.0 - 500))));
        // Going back to the level set finds it as it was.
        main->mdiArea->setActiveSubWindow(levelSet->SubWindow());
        QVERIFY(levelSet->SubWindow()->isMaximized());
        QVERIFY(!about->SubWindow()->isMaximized());
    }

    void theWorkAreaScrollsToAWindowLargerThanIt() {
        // At this size the wizard does not fit, so both scroll bars must appear and the vertical
        // one must have room to move.
        main->resize(twips::ToPixels(QSize(6330, 4680))); // the main window's design size
        main->show();
        main->mnuFileWizard->trigger();
        auto* w = modGloabals::LoadedForm<frmWizard>();
        QScrollBar* down = main->mdiArea->verticalScrollBar();
        QTRY_VERIFY(down->isVisible());
        QVERIFY(down->maximum() > 0);
        QTRY_VERIFY(main->mdiArea->horizontalScrollBar()->isVisible());
        // Scrolled to the end, Next and Cancel are in reach.
        down->setValue(down->maximum());
        main->mdiArea->horizontalScrollBar()->setValue(main->mdiArea->horizontalScrollBar()->maximum());
        QWidget* viewport = main->mdiArea->viewport();
        for (QPushButton* button : {w->cmdNext, w->cmdCancel}) {
            // The button's rectangle is mapped into viewport coordinates. With both scroll bars at
            // their maximum, it must lie wholly inside the visible viewport.
            const QRect shown(button->mapTo(viewport, QPoint(0, 0)), button->size());
            QTRY_VERIFY2(viewport->rect().contains(shown), qPrintable(button->text()));
        }
    }

    void theLevelSetWindowOpensAtOneSize() {
        const QString path = root->Build("SIZE.crv");
        // A one-line file is enough for File > Open to load a level set.
        WriteFile(path, "    .db \"SIZE    \"\r\n");
        vantrel::FilePromptRecorder dialogs;

        // File > Open in a main window at its full size ...
        main->resize(1000, 800);
        main->show();
        QTRY_VERIFY(main->mdiArea->viewport()->width() > 900);
        // The recorder answers the next file prompt with this path, so no dialog waits for a user.
        dialogs.Answer(path);
        main->mnuFileOpen->trigger();
        auto* window = modGloabals::LoadedForm<frmLevelSet>();
        QVERIFY(window);
        const QSize fromMenu = window->SubWindow()->size();
        // From the menu, the level set opens at three quarters of the viewport in each direction.
        // For example, a 960 by 720 viewport gives 720 by 540.
        QCOMPARE(fromMenu, main->mdiArea->viewport()->size() * 3 / 4);
        window->Unload();
        QTRY_VERIFY(!modGloabals::LoadedForm<frmLevelSet>());

        // ... and from the command line, where the file may open before the
        // window manager has maximised the main window.
        main->resize(500, 400);
        QTRY_VERIFY(main->mdiArea->viewport()->width() <= 500);
        QVERIFY(main->OpenLevelSet(path));
        window = modGloabals::LoadedForm<frmLevelSet>();
        main->resize(1000, 800);
        QTRY_COMPARE(window->SubWindow()->size(), fromMenu);

        // A size the user gave it is the user's.
        window->SubWindow()->resize(420, 300);
        main->resize(900, 700);
        QTRY_VERIFY(main->mdiArea->viewport()->width() <= 900);
        QCOMPARE(window->SubWindow()->size(), QSize(420, 300));
    }

    void exitClosesTheChildrenFirst() {
        main->show();
        main->mnuFileWizard->trigger();
        auto* w = modGloabals::LoadedForm<frmWizard>();
        // Exit must unload the open wizard and hide the main window.
        main->mnuFileExit->trigger();
        QVERIFY(w->IsUnloaded());
        QVERIFY(!main->isVisible());
    }

    void messageBoxesShowAsQtBoxes() {
        // InstallQtMessageBox routes platform::MessageBox through a QMessageBox. The zero-delay
        // timer fires inside that box's modal loop, records what it shows and clicks Yes, so the
        // call returns.
        vantrel::InstallQtMessageBox();
        main->show();
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->button(QMessageBox::Yes)->click();
        });
        const auto answer = platform::MessageBox("Sure?", platform::MsgButtons::YesNo, platform::MsgIcon::Stop, "T");
        // The handler is cleared straight after the call, before any check can end the test early.
        platform::SetMessageBoxHandler({});
        QCOMPARE(answer, platform::MsgAnswer::Yes);
        QCOMPARE(title, QString("T"));
        QCOMPARE(text, QString("Sure?"));
        // The Stop icon is expected to appear as QMessageBox::Critical.
        QCOMPARE(icon, QMessageBox::Critical);
    }
};

// QTEST_MAIN builds the application and runs each private slot in turn, with init before it and
// cleanup after it.
QTEST_MAIN(MainWindow)
#include "main_window_test.moc"
