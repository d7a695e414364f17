#include "app/frmMain.h"

#include "app/WindowKeys.h"
#include "app/frmAbout.h"
#include "compile/frmMenuCompile.h"
#include "levelset/frmLevelSet.h"
#include "ui/Icons.h"
#include "ui/modGloabals.h"
#include "ui/twips.h"
#include "wizard/frmWizard.h"
#include "workbench/StartPage.h"
#include "workbench/Workbench.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

namespace vantrel {

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
    SetHost(this);
    setWindowTitle(QString::fromLatin1(modGloabals::AppTitle));
    setWindowIcon(ResourceIcon(101));

    mdiArea = new QMdiArea(this);
    // The work area takes the desktop's application-workspace colour.
    mdiArea->setBackground(palette().brush(QPalette::Dark));
    // A child window larger than the work area (the wizard in a small main window)
    // can be scrolled into reach.
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Only the level-set window can be maximised. Qt would maximise every
    // window activated over a maximised one, our fixed-size dialogs too
    // (their title bars then merge into the menu bar); they keep their size.
    mdiArea->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    mdiArea->viewport()->installEventFilter(this);
    setCentralWidget(mdiArea);

    CreateMenus();
    // Size used when the user restores the maximised window.
    resize(twips::ToPixels(QSize(6330, 4680)));
    workbench = new Workbench(this);
    connect(this, &frmMain::FormLoaded, workbench, &Workbench::FormLoaded);
    // Ctrl+F4, Ctrl+Tab and Ctrl+Shift+Tab for the child windows.
    new WindowKeys(this, mdiArea);
    // The start page's first two items are File > Wizard... and File > Open.
    workbench->Start()->SetActions(mnuFileWizard, mnuFileOpen);
    // With nothing open the keyboard starts on the start page's first item
    // (the main window hands it there), not in the first of the (empty)
    // panels; Tab goes on from there.
    setFocus(Qt::OtherFocusReason);
}

QAction* frmMain::MenuAfterTheNewOnes() { return mnuHelp->menuAction(); }

frmMain::~frmMain() {
    if (IsHost(this)) SetHost(nullptr);
}

void frmMain::CreateMenus() {
    auto item = [](QMenu* menu, const char* caption, QKeySequence shortcut) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        if (!shortcut.isEmpty()) a->setShortcut(shortcut);
        return a;
    };

    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFileNew = item(mnuFile, "&New", QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuFileOpen = item(mnuFile, "&Open", QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuFileSave = item(mnuFile, "&Save", QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuFileSaveas = item(mnuFile, "Save &As...", {});
    mnuFileBar1 = mnuFile->addSeparator();
    mnuFileCompile = item(mnuFile, "&Compile...", QKeySequence(Qt::CTRL | Qt::Key_M));
    mnuFileWizard = item(mnuFile, "&Wizard...", QKeySequence(Qt::CTRL | Qt::Key_W));
    mnuFileBar2 = mnuFile->addSeparator();
    mnuFileExit = item(mnuFile, "E&xit", {});

    mnuEdit = menuBar()->addMenu(QStringLiteral("&Edit"));
    mnuEditUndo = item(mnuEdit, "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z));
    mnuEditRedo = item(mnuEdit, "&Redo", QKeySequence(Qt::CTRL | Qt::Key_Y));
    mnuEditBar1 = mnuEdit->addSeparator();
    mnuEditCut = item(mnuEdit, "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X));
    mnuEditCopy = item(mnuEdit, "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuEditPaste = item(mnuEdit, "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V));
    mnuEditBar2 = mnuEdit->addSeparator();
    mnuEditDSelectAll = item(mnuEdit, "Select &All", QKeySequence(Qt::CTRL | Qt::Key_A));

    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelpAbout = item(mnuHelp, "&About...", {});

    connect(mnuFileWizard, &QAction::triggered, this, [] { modGloabals::ShowForm<frmWizard>(); });
    connect(mnuFileCompile, &QAction::triggered, this, [] { modGloabals::ShowForm<frmMenuCompile>(); });
    connect(mnuFileExit, &QAction::triggered, this, &QWidget::close);

    connect(mnuFileNew, &QAction::triggered, this, &frmMain::mnuFileNew_Click);
    connect(mnuFileOpen, &QAction::triggered, this, &frmMain::mnuFileOpen_Click);
    connect(mnuFileSave, &QAction::triggered, this, &frmMain::mnuFileSave_Click);
    connect(mnuFileSaveas, &QAction::triggered, this, &frmMain::mnuFileSaveas_Click);
    connect(mnuEditUndo, &QAction::triggered, this, &frmMain::mnuEditUndo_Click);
    connect(mnuEditRedo, &QAction::triggered, this, &frmMain::mnuEditRedo_Click);
    connect(mnuEditCut, &QAction::triggered, this, &frmMain::mnuEditCut_Click);
    connect(mnuEditCopy, &QAction::triggered, this, &frmMain::mnuEditCopy_Click);
    connect(mnuEditPaste, &QAction::triggered, this, &frmMain::mnuEditPaste_Click);
    connect(mnuEditDSelectAll, &QAction::triggered, this, &frmMain::mnuEditDSelectAll_Click);
    connect(mnuHelpAbout, &QAction::triggered, this, &frmMain::mnuHelpAbout_Click);
}

// ---- the level-set window's commands --------------------------------------
// Each works on the one level-set window, found through the loaded forms
// (not activeSubWindow(), which is null while the main window is inactive). When
// none is open, an empty one is made where the command first needs it.

frmLevelSet* frmMain::LevelSetWindow() {
    if (auto* window = modGloabals::LoadedForm<frmLevelSet>()) return window;
    return modGloabals::ShowForm<frmLevelSet>();
}

void frmMain::mnuFileNew_Click() { modGloabals::ShowForm<frmLevelSet>(); }

bool frmMain::OpenLevelSet(const QString& path) {
    const bool existed = modGloabals::LoadedForm<frmLevelSet>() != nullptr;
    frmLevelSet* window = LevelSetWindow();
    if (window->OpenLevel(path)) return true;
    if (!existed) window->Unload(); // no empty window is left behind by a failed open
    return false;
}

void frmMain::mnuFileOpen_Click() {
    // Changes are never dropped silently: a changed level set asks first.
    if (!modGloabals::ConfirmCloseLevelSet()) return;
    const QString path = frmLevelSet::AskOpenName();
    if (!path.isEmpty()) OpenLevelSet(path);
}

void frmMain::mnuFileSave_Click() {
    frmLevelSet* window = modGloabals::LoadedForm<frmLevelSet>();
    if (!window) {
        if (!mdiArea->currentSubWindow()) return; // no child window at all
        window = LevelSetWindow();
    }
    window->Save();
}

void frmMain::mnuFileSaveas_Click() {
    const QString path = frmLevelSet::AskSaveAsName();
    if (!path.isEmpty()) LevelSetWindow()->SaveTo(path);
}

void frmMain::mnuEditUndo_Click() {
    if (auto* window = modGloabals::LoadedForm<frmLevelSet>()) window->Undo();
}

void frmMain::mnuEditRedo_Click() {
    if (auto* window = modGloabals::LoadedForm<frmLevelSet>()) window->Redo();
}

void frmMain::mnuEditCut_Click() { LevelSetWindow()->Cut(); }
void frmMain::mnuEditCopy_Click() { LevelSetWindow()->Copy(); }
void frmMain::mnuEditPaste_Click() { LevelSetWindow()->Paste(); }
void frmMain::mnuEditDSelectAll_Click() { LevelSetWindow()->SelectAll(); }
void frmMain::mnuHelpAbout_Click() { modGloabals::ShowForm<frmAbout>(); }

QSize frmMain::MainWindowSize() const { return frameGeometry().size(); }

QWidget* frmMain::DialogParent() const { return const_cast<frmMain*>(this); }

CommonDialog& frmMain::Dialog() { return cdlMain; }

Form* frmMain::LoadedForm(std::type_index kind) const {
    auto it = forms_.find(kind);
    if (it == forms_.end() || !it->second || it->second->IsUnloaded()) return nullptr;
    return it->second.data();
}

// Qt puts a new child window where the others leave room, which can be partly
// outside the work area (beside a large level-set window, say): move it back so
// that as much of it as fits is in view, its title bar first.
void frmMain::KeepInView(QMdiSubWindow* sub) const {
    const QRect area = mdiArea->viewport()->rect();
    QPoint at = sub->pos();
    at.setX(std::max(0, std::min(at.x(), area.width() - sub->width())));
    at.setY(std::max(0, std::min(at.y(), area.height() - sub->height())));
    if (at != sub->pos()) sub->move(at);
}

Form* frmMain::ShowForm(std::type_index kind, const std::function<Form*()>& make) {
    if (Form* form = LoadedForm(kind)) {
        QMdiSubWindow* sub = form->SubWindow();
        if (sub->isMinimized()) sub->showNormal();
        sub->show();
        sub->raise();
        mdiArea->setActiveSubWindow(sub);
        return form;
    }

    Form* form = make();
    auto* sub = new QMdiSubWindow;
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWidget(form);
    if (form->IsDialogLike())
        sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint);
    mdiArea->addSubWindow(sub);
    // Ctrl+W is File > Wizard...: a child window's own Close keeps only
    // Ctrl+F4, or the two would cancel each other out. Ctrl+F4 itself is the
    // main window's (WindowKeys), for the active child window: one Close per
    // child window would make it ambiguous, so none closes. The menu still
    // shows the key.
    if (QMenu* system = sub->systemMenu())
        for (QAction* a : system->actions()) {
            QList<QKeySequence> keys = a->shortcuts();
            const bool closes = keys.removeAll(QKeySequence(Qt::CTRL | Qt::Key_F4)) > 0;
            if (keys.removeAll(QKeySequence(Qt::CTRL | Qt::Key_W)) || closes) a->setShortcuts(keys);
            if (closes) a->setText(a->text() + QStringLiteral("\tCtrl+F4"));
        }
    forms_[kind] = form;

    form->Form_Load();
    // The child window shows the icon the load step gave the form.
    if (form->testAttribute(Qt::WA_SetWindowIcon)) sub->setWindowIcon(form->windowIcon());
    sub->show();
    KeepInView(sub);
    mdiArea->setActiveSubWindow(sub);
    emit FormLoaded(form);
    return form;
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mdiArea->viewport() && event->type() == QEvent::Resize)
        if (auto* levelSet = qobject_cast<frmLevelSet*>(LoadedForm(typeid(frmLevelSet)))) levelSet->FitToWorkArea();
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::closeEvent(QCloseEvent* event) {
    // The level-set window goes first: Cancel on its save question (or a
    // save that fails) keeps the editor open with every window as it was.
    if (Form* levelSet = LoadedForm(typeid(frmLevelSet)); levelSet && !levelSet->SubWindow()->close()) {
        event->ignore();
        return;
    }
    mdiArea->closeAllSubWindows();
    for (QMdiSubWindow* sub : mdiArea->subWindowList()) {
        auto* form = qobject_cast<Form*>(sub->widget());
        if (form && !form->IsUnloaded()) {
            event->ignore();
            return;
        }
    }
    workbench->SaveState();
    event->accept();
}

} // namespace vantrel
