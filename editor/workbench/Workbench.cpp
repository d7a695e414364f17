#include "workbench/Workbench.h"

#include "compile/frmCompile.h"
#include "compile/frmFinished.h"
#include "levelset/LevelSetDocument.h"
#include "levelset/frmLevelSet.h"
#include "platform/msgbox.h"
#include "ui/modGloabals.h"
#include "workbench/CompileMessages.h"
#include "workbench/DiagnosticsPanel.h"
#include "workbench/FileDrops.h"
#include "workbench/LabelActions.h"
#include "workbench/LevelSetOutline.h"
#include "workbench/LevelsDocks.h"
#include "workbench/LevelsPanel.h"
#include "workbench/LineNumberGutter.h"
#include "workbench/LiveProblems.h"
#include "workbench/PanelFocusMark.h"
#include "workbench/RecentFilesMenu.h"
#include "workbench/StartPage.h"
#include "workbench/WorkbenchBars.h"
#include "workbench/WorkbenchDocks.h"
#include "workbench/WorkbenchLayout.h"
#include "workbench/WorkbenchMenus.h"
#include "workbench/WorkbenchStatus.h"

#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTextBlock>
#include <QTreeWidget>

namespace vantrel {
namespace {

bool g_attach = true;
bool g_problems = true;

} // namespace

void Workbench::SetAttachToNewWindows(bool on) { g_attach = on; }

void Workbench::SetProblemsForNewWindows(bool on) { g_problems = on; }

void Workbench::Tell(const QString& text) {
    platform::MessageBox(text.toStdString(), platform::MsgButtons::OK, platform::MsgIcon::Information,
                         modGloabals::AppTitle);
}

Workbench::Workbench(WorkbenchHost* host) : QObject(host->MainWindow()), host_(host) {
    setObjectName(QStringLiteral("workbench"));
    QMainWindow* main = host->MainWindow();
    // The panels and the bars first, then the menus that show them.
    docks_ = new WorkbenchDocks(*this, main);
    levels_ = new LevelsDocks(*this, *docks_, main);
    bars_ = new WorkbenchBars(*this, main);
    compiles_ = new CompileMessages(*this, host);
    recent_ = new RecentFilesMenu(host, this);
    live_ = new LiveProblems(this);
    status_ = new WorkbenchStatus(main, live_, this);
    labels_ = new LabelActions(main, docks_, live_, status_, this);
    menus_ = new WorkbenchMenus(*this, main, host->MenuAfterTheNewOnes());
    connect(compiles_, &CompileMessages::MessagesChanged, this, &Workbench::UpdateActions);
    // F4 goes through the text's problems as well as the kit's messages.
    connect(docks_->Diagnostics(), &DiagnosticsPanel::RowsChanged, this, &Workbench::UpdateActions);
    connect(status_, &WorkbenchStatus::ProblemsChosen, docks_, [this] {
        docks_->ShowDiagnostics();
        docks_->Diagnostics()->List()->setFocus(Qt::OtherFocusReason);
    });
    drops_ = new FileDrops(host, this);
    focusMark_ = new PanelFocusMark(main);
    WorkbenchLayout::Restore(*this, main);
    start_ = new StartPage(host->WorkArea(), recent_);
    UpdateActions();
}

Workbench::~Workbench() = default;

frmLevelSet* Workbench::Window() const { return window_; }
LevelSetOutline* Workbench::Outline() const { return outline_; }
StartPage* Workbench::Start() const { return start_; }
LineNumberGutter* Workbench::Gutter() const { return gutter_; }

void Workbench::SaveState() { WorkbenchLayout::Save(*this, host_->MainWindow()); }

void Workbench::UpdateActions() {
    if (!menus_) return;
    menus_->Update(!window_.isNull(), compiles_->HasMessages() || docks_->Diagnostics()->RowCount() > 0);
}

// ---- the level-set window ------------------------------------------------------------

void Workbench::FormLoaded(Form* form) {
    if (auto* window = qobject_cast<frmLevelSet*>(form)) {
        Attach(window);
        // Opened or saved: the file goes to the top of the recent files.
        connect(window->Document(), &LevelSetDocument::Loaded, recent_, &RecentFilesMenu::Note);
        connect(window->Document(), &LevelSetDocument::Saved, recent_, &RecentFilesMenu::Note);
        // Changed after a compile that finished: that compile's report goes.
        connect(window->Document(), &LevelSetDocument::ModifiedChanged, compiles_, [this, window](bool modified) {
            if (modified) compiles_->TextChanged(window->rtfText->FileName());
        });
    } else if (auto* compile = qobject_cast<frmCompile*>(form)) {
        compiles_->Listen(compile);
    } else if (auto* finished = qobject_cast<frmFinished*>(form)) {
        connect(finished, &frmFinished::OpenInEditorRequested, this,
                [this, finished](const QString& path) { OpenInEditor(path, finished); });
    }
}

void Workbench::OpenInEditor(const QString& path, Form* from) {
    // As File > Open: a changed level set asks first.
    if (!modGloabals::ConfirmCloseLevelSet()) return;
    // Its levels, at once: the Levels panel shown (as View > Levels shows
    // it) before the level set opens, so the text's window takes the room
    // left beside it; the keyboard goes into the panel's table.
    QDockWidget* dock = levels_->LevelsDock();
    const bool shown = dock->isVisible();
    if (!shown) dock->toggleViewAction()->trigger();
    if (!host_->OpenLevelSetFile(path)) {
        if (!shown) dock->toggleViewAction()->trigger();
        return;
    }
    dock->raise();
    if (from) from->Unload();
    ActivateWindow();
    levels_->Levels()->Table()->setFocus(Qt::OtherFocusReason);
}

void Workbench::Attach(frmLevelSet* window) {
    Detach(true);
    window_ = window;
    attached_ << connect(window, &Form::Unloaded, this, [this] { Detach(true); });
    // A window destroyed without closing (the main window going): its text control is gone already.
    attached_ << connect(window, &QObject::destroyed, this, [this] { Detach(false); });
    if (g_attach) {
        LevelSetEdit* edit = window->rtfText;
        gutter_ = new LineNumberGutter(edit, [edit](int px) { edit->SetViewportLeftMargin(px); });
        attached_ << connect(window->Document(), &LevelSetDocument::TextAboutToBeReplaced, gutter_,
                             &LineNumberGutter::ReserveLines);
        outline_ = new LevelSetOutline(edit->document(), window);
        docks_->Attach(edit, outline_);
        bars_->Attach(edit);
        // The text takes dropped files too, rather than typing their address.
        drops_->Watch(edit->viewport());
        attached_ << connect(edit, &QPlainTextEdit::cursorPositionChanged, docks_, &WorkbenchDocks::SyncOutline);
        // Entries come in pieces while a file is read: once per turn of the event loop.
        attached_ << connect(outline_, &LevelSetOutline::Updated, docks_, &WorkbenchDocks::SyncOutlineSoon);
        levels_->Attach(window);
        if (g_problems) {
            live_->Attach(edit, window->Document(), gutter_, docks_->Diagnostics());
            labels_->Attach(edit, window->Document());
            edit->addActions(menus_->TextActions());
        }
        status_->Attach(edit);
    }
    if (start_) start_->SetShown(false);
    UpdateActions();
}

void Workbench::Detach(bool windowAlive) {
    for (const auto& c : attached_) disconnect(c);
    attached_.clear();
    // These hold the text control by guarded pointers only: a window being
    // destroyed has let them go already.
    labels_->Detach();
    live_->Detach();
    status_->Detach();
    if (windowAlive && window_) {
        drops_->Unwatch(window_->rtfText->viewport());
        for (QAction* a : menus_->TextActions()) window_->rtfText->removeAction(a);
        if (gutter_) {
            gutter_->Release();
            delete gutter_;
        }
        delete outline_;
    }
    docks_->Detach();
    levels_->Detach(windowAlive);
    bars_->Detach();
    window_ = nullptr;
    if (start_) start_->SetShown(true);
    UpdateActions();
}

void Workbench::ActivateWindow() {
    if (!window_) return;
    if (QMdiSubWindow* sub = window_->SubWindow()) host_->WorkArea()->setActiveSubWindow(sub);
}

void Workbench::FocusText() {
    if (window_) window_->rtfText->setFocus(Qt::OtherFocusReason);
}

void Workbench::MoveCursorToPlace(int line, int column, bool focusText) {
    MoveCursorToLine(line, focusText);
    if (!window_) return;
    LevelSetEdit* edit = window_->rtfText;
    QTextCursor c = edit->textCursor();
    c.setPosition(c.block().position() + std::clamp(column, 0, c.block().length() - 1));
    edit->setTextCursor(c);
}

void Workbench::MoveCursorToLine(int line, bool focusText) {
    if (!window_) return;
    LevelSetEdit* edit = window_->rtfText;
    QTextBlock block = edit->document()->findBlockByNumber(line);
    if (!block.isValid()) block = edit->document()->lastBlock();
    edit->setTextCursor(QTextCursor(block));
    edit->centerCursor();
    ActivateWindow();
    if (focusText) edit->setFocus(Qt::OtherFocusReason);
}

} // namespace vantrel
