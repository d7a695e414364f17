#include "workbench/Workbench.h"

#include "compiler/frmCompile.h"
#include "core/modCompiler.h"
#include "core/modGloabals.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "shell/LevelSetDocument.h"
#include "shell/frmLevelSet.h"
#include "shell/modGloabals.h"
#include "workbench/FindBar.h"
#include "workbench/LevelSetOutline.h"
#include "workbench/LineNumberGutter.h"
#include "workbench/SpriteEditor.h"
#include "workbench/WorkbenchSettings.h"
#include "workbench/frmSend.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>

namespace vantrel {
namespace {

bool g_attach = true;

const char* const kGeometry = "window/geometry";
const char* const kState = "window/state";
const char* const kRecent = "recentFiles";
const char* const kSideBySide = "spriteEditor/sideBySide";
const char* const kMatchCase = "find/matchCase";
const char* const kWholeWord = "find/wholeWord";
// Bumped when the panels change, so an old layout is not forced on new ones.
constexpr int kStateVersion = 1;

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

void Tell(const QString& text) {
    platform::MessageBox(text.toStdString(), platform::MsgButtons::OK, platform::MsgIcon::Information,
                         modGloabals::AppTitle);
}

} // namespace

void Workbench::SetAttachToNewWindows(bool on) { g_attach = on; }

Workbench::Workbench(WorkbenchFrame* frame)
    : QObject(frame->FrameWindow()), frame_(frame), main_(frame->FrameWindow()) {
    setObjectName(QStringLiteral("workbench"));
    CreatePanels();
    CreateMenus();
    // Level sets dropped anywhere on the window open (the text itself takes
    // dropped files too: see eventFilter).
    main_->setAcceptDrops(true);
    main_->installEventFilter(this);
    RestoreState();
    UpdateActions();
}

Workbench::~Workbench() = default;

LevelSetOutline* Workbench::Outline() const { return outline_; }
LineNumberGutter* Workbench::Gutter() const { return gutter_; }

// ---- panels, bars and menus ------------------------------------------------------

void Workbench::CreatePanels() {
    sync_ = new QTimer(this);
    sync_->setSingleShot(true);
    sync_->setInterval(0);
    connect(sync_, &QTimer::timeout, this, &Workbench::SyncOutline);

    spriteEditor = new SpriteEditor;
    dockSpriteEditor = new QDockWidget(QStringLiteral("Sprite Editor"), main_);
    dockSpriteEditor->setObjectName(QStringLiteral("SpriteEditorDock"));
    dockSpriteEditor->setWidget(spriteEditor);
    main_->addDockWidget(Qt::RightDockWidgetArea, dockSpriteEditor);

    outlineView = new QTreeView;
    outlineView->setObjectName(QStringLiteral("outline"));
    outlineView->setRootIsDecorated(false);
    outlineView->setUniformRowHeights(true);
    outlineView->setAllColumnsShowFocus(true);
    outlineView->setSelectionBehavior(QAbstractItemView::SelectRows);
    outlineView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dockOutline = new QDockWidget(QStringLiteral("Outline"), main_);
    dockOutline->setObjectName(QStringLiteral("OutlineDock"));
    dockOutline->setWidget(outlineView);
    main_->addDockWidget(Qt::RightDockWidgetArea, dockOutline);
    main_->splitDockWidget(dockSpriteEditor, dockOutline, Qt::Vertical);
    // A click on an entry moves the text cursor there; Enter (or a
    // double-click) also puts the focus in the text.
    connect(outlineView, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        if (outline_ && index.isValid() && index.row() < int(outline_->Entries().size()))
            MoveCursorToLine(outline_->Entries()[index.row()].line, false);
    });
    connect(outlineView, &QTreeView::activated, this, [this](const QModelIndex& index) {
        if (outline_ && index.isValid() && index.row() < int(outline_->Entries().size()))
            MoveCursorToLine(outline_->Entries()[index.row()].line, true);
    });

    diagnostics = new DiagnosticsPanel;
    dockDiagnostics = new QDockWidget(QStringLiteral("Diagnostics"), main_);
    dockDiagnostics->setObjectName(QStringLiteral("DiagnosticsDock"));
    dockDiagnostics->setWidget(diagnostics);
    main_->addDockWidget(Qt::BottomDockWidgetArea, dockDiagnostics);
    // It comes up by itself when a compile fails with messages.
    dockDiagnostics->hide();
    connect(diagnostics, &DiagnosticsPanel::Activated, this, [this](const Diagnostic& d) { GoToDiagnostic(d); });
    // The outline shown again picks up the cursor's entry.
    connect(dockOutline, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        if (shown) SyncOutline();
    });
    // Esc in a panel goes back to the text.
    for (QWidget* w : {static_cast<QWidget*>(spriteEditor->grid), static_cast<QWidget*>(outlineView),
                       static_cast<QWidget*>(diagnostics->lstMessages)})
        w->installEventFilter(this);

    findBar = new FindBar;
    findToolBar = new QToolBar(QStringLiteral("Find"), main_);
    findToolBar->setObjectName(QStringLiteral("FindBar"));
    goToLineBar = new GoToLineBar;
    goToLineToolBar = new QToolBar(QStringLiteral("Go to Line"), main_);
    goToLineToolBar->setObjectName(QStringLiteral("GoToLineBar"));
    for (auto [bar, widget] : {std::pair<QToolBar*, QWidget*>{findToolBar, findBar}, {goToLineToolBar, goToLineBar}}) {
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->addWidget(widget);
        bar->toggleViewAction()->setVisible(false); // not one of the panels of the View menu
        main_->addToolBar(Qt::BottomToolBarArea, bar);
        bar->hide();
    }
    connect(findBar, &FindBar::CloseRequested, this, &Workbench::CloseBars);
    connect(goToLineBar, &GoToLineBar::CloseRequested, this, &Workbench::CloseBars);
}

void Workbench::CreateMenus() {
    QMenuBar* bar = main_->menuBar();
    QAction* help = frame_->MenuAfterTheNewOnes();
    auto item = [this](QMenu* menu, const char* caption, QKeySequence shortcut) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        if (!shortcut.isEmpty()) a->setShortcut(shortcut);
        return a;
    };

    mnuSearch = new QMenu(QStringLiteral("&Search"), main_);
    bar->insertMenu(help, mnuSearch);
    mnuSearchFind = item(mnuSearch, "&Find...", QKeySequence(Qt::CTRL | Qt::Key_F));
    mnuSearchFindNext = item(mnuSearch, "Find &Next", QKeySequence(Qt::Key_F3));
    mnuSearchFindPrevious = item(mnuSearch, "Find &Previous", QKeySequence(Qt::SHIFT | Qt::Key_F3));
    mnuSearchReplace = item(mnuSearch, "&Replace...", QKeySequence(Qt::CTRL | Qt::Key_H));
    mnuSearch->addSeparator();
    mnuSearchGoToLine = item(mnuSearch, "&Go to Line...", QKeySequence(Qt::CTRL | Qt::Key_G));

    mnuView = new QMenu(QStringLiteral("&View"), main_);
    bar->insertMenu(help, mnuView);
    mnuViewSpriteEditor = dockSpriteEditor->toggleViewAction();
    mnuViewSpriteEditor->setText(QStringLiteral("&Sprite Editor"));
    mnuViewOutline = dockOutline->toggleViewAction();
    mnuViewOutline->setText(QStringLiteral("&Outline"));
    mnuViewDiagnostics = dockDiagnostics->toggleViewAction();
    mnuViewDiagnostics->setText(QStringLiteral("&Diagnostics"));
    mnuView->addActions({mnuViewSpriteEditor, mnuViewOutline, mnuViewDiagnostics});
    mnuView->addSeparator();
    mnuViewNextPanel = item(mnuView, "Next &Panel", QKeySequence(Qt::Key_F6));
    mnuViewPreviousPanel = item(mnuView, "Pre&vious Panel", QKeySequence(Qt::SHIFT | Qt::Key_F6));
    connect(mnuViewNextPanel, &QAction::triggered, this, [this] { CyclePanels(+1); });
    connect(mnuViewPreviousPanel, &QAction::triggered, this, [this] { CyclePanels(-1); });

    mnuBuild = new QMenu(QStringLiteral("&Build"), main_);
    bar->insertMenu(help, mnuBuild);
    mnuBuildCompile = item(mnuBuild, "Compile &This Level Set", QKeySequence(Qt::CTRL | Qt::Key_B));
    mnuBuild->addSeparator();
    mnuBuildNextMessage = item(mnuBuild, "&Next Message", QKeySequence(Qt::Key_F4));
    mnuBuildPreviousMessage = item(mnuBuild, "&Previous Message", QKeySequence(Qt::SHIFT | Qt::Key_F4));
    mnuBuild->addSeparator();
    mnuBuildSend = item(mnuBuild, "Send to &Calculator...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));

    connect(mnuSearchFind, &QAction::triggered, this, [this] {
        ShowBar(findToolBar);
        findBar->StartFind();
    });
    connect(mnuSearchReplace, &QAction::triggered, this, [this] {
        ShowBar(findToolBar);
        findBar->StartReplace();
    });
    // F3 with nothing to find yet opens the bar to ask for it.
    connect(mnuSearchFindNext, &QAction::triggered, this, [this] {
        if (findBar->txtFind->text().isEmpty()) return mnuSearchFind->trigger();
        findBar->FindNext();
    });
    connect(mnuSearchFindPrevious, &QAction::triggered, this, [this] {
        if (findBar->txtFind->text().isEmpty()) return mnuSearchFind->trigger();
        findBar->FindPrevious();
    });
    connect(mnuSearchGoToLine, &QAction::triggered, this, [this] {
        ShowBar(goToLineToolBar);
        goToLineBar->Start();
    });
    connect(mnuBuildCompile, &QAction::triggered, this, &Workbench::CompileThisLevelSet);
    connect(mnuBuildNextMessage, &QAction::triggered, diagnostics, &DiagnosticsPanel::Next);
    connect(mnuBuildPreviousMessage, &QAction::triggered, diagnostics, &DiagnosticsPanel::Previous);
    connect(mnuBuildSend, &QAction::triggered, this, &Workbench::SendThisLevelSet);
}

void Workbench::ShowBar(QToolBar* bar) {
    for (QToolBar* b : {findToolBar, goToLineToolBar})
        if (b != bar) b->hide();
    bar->show();
}

void Workbench::CloseBars() {
    const bool hadFocus = findToolBar->isAncestorOf(QApplication::focusWidget()) ||
                          goToLineToolBar->isAncestorOf(QApplication::focusWidget());
    findToolBar->hide();
    goToLineToolBar->hide();
    if (window_ && (hadFocus || !QApplication::focusWidget())) window_->rtfText->setFocus(Qt::OtherFocusReason);
}

void Workbench::UpdateActions() {
    const bool open = !window_.isNull();
    for (QAction* a : {mnuSearchFind, mnuSearchFindNext, mnuSearchFindPrevious, mnuSearchReplace, mnuSearchGoToLine,
                       mnuBuildCompile, mnuBuildSend})
        a->setEnabled(open);
    const bool messages = !diagnostics->Messages().isEmpty();
    mnuBuildNextMessage->setEnabled(messages);
    mnuBuildPreviousMessage->setEnabled(messages);
}

// ---- the level-set window ------------------------------------------------------------

void Workbench::FormLoaded(Form* form) {
    if (auto* window = qobject_cast<frmLevelSet*>(form)) {
        Attach(window);
        // Opened or saved: the file goes to the top of the recent files.
        connect(window->Document(), &LevelSetDocument::Loaded, this, &Workbench::NoteFile);
        connect(window->Document(), &LevelSetDocument::Saved, this, &Workbench::NoteFile);
    } else if (auto* compile = qobject_cast<frmCompile*>(form)) {
        connect(compile, &frmCompile::CompileEnded, this, [this, compile] { CompileEnded(compile); });
        // Its Send button, shown after a compile that finished.
        connect(compile, &frmCompile::SendRequested, this,
                [this, compile] { ShowSendWindow(Q(compile->CompiledLevel().Address)); });
    }
}

void Workbench::Attach(frmLevelSet* window) {
    Detach(true);
    window_ = window;
    attached_ << connect(window, &Form::Unloaded, this, [this] { Detach(true); });
    // A window destroyed without closing (the frame going): its text control is gone already.
    attached_ << connect(window, &QObject::destroyed, this, [this] { Detach(false); });
    if (g_attach) {
        LevelSetEdit* edit = window->rtfText;
        gutter_ = new LineNumberGutter(edit, [edit](int px) { edit->SetViewportLeftMargin(px); });
        attached_ << connect(window->Document(), &LevelSetDocument::TextAboutToBeReplaced, gutter_,
                             &LineNumberGutter::ReserveLines);
        outline_ = new LevelSetOutline(edit->document(), window);
        outlineView->setModel(outline_);
        outlineView->header()->setSectionResizeMode(LevelSetOutline::NameColumn, QHeaderView::Stretch);
        outlineView->header()->setSectionResizeMode(LevelSetOutline::LineColumn, QHeaderView::ResizeToContents);
        outlineView->header()->setStretchLastSection(false);
        spriteEditor->SetEditor(edit, outline_);
        findBar->SetEditor(edit);
        goToLineBar->SetEditor(edit);
        edit->viewport()->installEventFilter(this);
        attached_ << connect(edit, &QPlainTextEdit::cursorPositionChanged, this, &Workbench::SyncOutline);
        // Entries come in pieces while a file is read: once per turn of the event loop.
        attached_ << connect(outline_, &LevelSetOutline::Updated, sync_, qOverload<>(&QTimer::start));
    }
    UpdateActions();
}

void Workbench::Detach(bool windowAlive) {
    for (const auto& c : attached_) disconnect(c);
    attached_.clear();
    if (windowAlive && window_) {
        window_->rtfText->viewport()->removeEventFilter(this);
        if (gutter_) {
            gutter_->Release();
            delete gutter_;
        }
        delete outline_;
    }
    outlineView->setModel(nullptr);
    spriteEditor->SetEditor(nullptr, nullptr);
    findBar->SetEditor(nullptr);
    goToLineBar->SetEditor(nullptr);
    findToolBar->hide();
    goToLineToolBar->hide();
    window_ = nullptr;
    UpdateActions();
}

void Workbench::SyncOutline() {
    // The outline's current row is the entry the text cursor is in.
    if (!outline_ || !window_ || !dockOutline->isVisible()) return;
    const int line = window_->rtfText->textCursor().blockNumber();
    if (line >= outline_->LinesRead()) return; // not read yet: once it is, Updated comes
    const int row = outline_->RowAt(line);
    const QModelIndex current = outlineView->currentIndex();
    if (row < 0) {
        if (current.isValid()) outlineView->setCurrentIndex(QModelIndex());
        return;
    }
    if (current.isValid() && current.row() == row) return;
    const QModelIndex index = outline_->index(row, 0);
    outlineView->selectionModel()->setCurrentIndex(index,
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    outlineView->scrollTo(index);
}

void Workbench::MoveCursorToLine(int line, bool focusText) {
    if (!window_) return;
    LevelSetEdit* edit = window_->rtfText;
    QTextBlock block = edit->document()->findBlockByNumber(line);
    if (!block.isValid()) block = edit->document()->lastBlock();
    edit->setTextCursor(QTextCursor(block));
    edit->centerCursor();
    if (QMdiSubWindow* sub = window_->SubWindow()) frame_->WorkArea()->setActiveSubWindow(sub);
    if (focusText) edit->setFocus(Qt::OtherFocusReason);
}

// ---- compiling and diagnostics ---------------------------------------------------------

void Workbench::CompileThisLevelSet() {
    frmLevelSet* window = modGloabals::LoadedForm<frmLevelSet>();
    if (!window) return;
    // Saved first, asking for a name as Save does; a cancelled or failed
    // save compiles nothing.
    if ((window->IsChanged() || window->rtfText->FileName().isEmpty()) && !window->Save()) return;
    const QFileInfo file(window->rtfText->FileName());
    const kestrix::FileData level = modCompiler::LevelRecord(file.absolutePath(), file.fileName());
    frmCompile* compile = modGloabals::LoadedForm<frmCompile>();
    if (!compile) compile = new frmCompile; // loaded by RemoteCompile
    compile->Remote = true;
    compile->RemoteCompile(level);
    // A compile window already open behind the text comes to the front to
    // show this compile; the keyboard stays where it was.
    if (QMdiSubWindow* sub = compile->SubWindow()) sub->raise();
}

void Workbench::SendThisLevelSet() {
    frmLevelSet* window = modGloabals::LoadedForm<frmLevelSet>();
    if (!window) return;
    // Saved first, as for Compile This Level Set: what is sent is what the
    // text says.
    if ((window->IsChanged() || window->rtfText->FileName().isEmpty()) && !window->Save()) return;
    ShowSendWindow(QFileInfo(window->rtfText->FileName()).absoluteFilePath());
}

void Workbench::ShowSendWindow(const QString& levelSet) {
    frmSend* send = modGloabals::ShowForm<frmSend>();
    if (!send->IsBusy()) send->SetLevelSet(levelSet);
}

QString Workbench::DiagnosticPath(const QString& file, const QString& levelFolder, const QString& levelPath) const {
    if (QFileInfo(levelPath).fileName() == file) return levelPath;
    // Another file the level set reads: beside it, or in the program folder.
    QString path = QDir(levelFolder).filePath(file);
    for (const QString& folder : {levelFolder, modGloabals::AppPath()}) {
        const QString candidate = QDir(folder).filePath(file);
        if (QFileInfo(candidate).isFile()) {
            path = candidate;
            break;
        }
    }
    // The kit reads nothing outside the program folder but the level set
    // itself: a message naming another file is shown, never opened (its
    // name could lead anywhere, "../outside/file").
    if (SameFile(path, levelPath)) return levelPath;
    const QString root = QFileInfo(modGloabals::AppPath()).canonicalFilePath();
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString cleanRoot = QDir::cleanPath(QFileInfo(modGloabals::AppPath()).absoluteFilePath());
    const bool inside = real.isEmpty() ? clean.startsWith(cleanRoot + QLatin1Char('/'))
                                       : !root.isEmpty() && real.startsWith(root + QLatin1Char('/'));
    return inside ? path : QString();
}

void Workbench::CompileEnded(frmCompile* compile) {
    const kestrix::FileData level = compile->CompiledLevel();
    const modCompiler::Outcome& outcome = compile->LastOutcome();
    QList<Diagnostic> messages = ParseKitMessages(outcome.kitMessages);
    for (Diagnostic& d : messages) d.path = DiagnosticPath(d.file, Q(level.Path), Q(level.Address));
    diagnostics->ShowCompile(Q(level.Name), outcome.Succeeded(), messages);
    if (gutter_) gutter_->SetMarkedLine(QTextCursor()); // an earlier compile's mark
    if (!outcome.Succeeded() && !messages.isEmpty()) {
        const bool wasHidden = dockDiagnostics->isHidden();
        dockDiagnostics->show();
        dockDiagnostics->raise();
        // A few lines' height, not half the window.
        if (wasHidden && !dockDiagnostics->isFloating())
            main_->resizeDocks({dockDiagnostics}, {diagnostics->fontMetrics().height() * 9}, Qt::Vertical);
    }
    UpdateActions();
}

bool Workbench::GoToDiagnostic(const Diagnostic& diagnostic) {
    const QString path = diagnostic.path;
    if (path.isEmpty()) {
        Tell(QStringLiteral("The build kit's message names \"%1\", which is not in the program folder: it is not "
                            "opened.")
                 .arg(diagnostic.file));
        return false;
    }
    frmLevelSet* window = modGloabals::LoadedForm<frmLevelSet>();
    if (!window || !SameFile(window->rtfText->FileName(), path)) {
        if (!QFileInfo(path).isFile()) {
            Tell(QStringLiteral("The file \"%1\" is not there any more.").arg(path));
            return false;
        }
        // As File > Open: a changed level set asks first.
        if (!modGloabals::ConfirmCloseLevelSet() || !frame_->OpenLevelSetFile(path)) return false;
        window = modGloabals::LoadedForm<frmLevelSet>();
        if (!window) return false;
    }
    MoveCursorToLine(diagnostic.line - 1, true);
    if (gutter_ && window == window_) gutter_->SetMarkedLine(window->rtfText->textCursor());
    return true;
}

// ---- recent files and dropped files ------------------------------------------------------

void Workbench::NoteFile(const QString& path) {
    // Another editor may have added files since: the list as it is kept now.
    if (auto settings = WorkbenchSettings::Open())
        recent_.SetPaths(settings->value(QLatin1String(kRecent)).toStringList());
    recent_.Add(path);
    SaveRecent();
    UpdateRecentMenu();
}

void Workbench::SaveRecent() {
    if (auto settings = WorkbenchSettings::Open()) settings->setValue(QLatin1String(kRecent), recent_.Paths());
}

void Workbench::UpdateRecentMenu() {
    QMenu* file = frame_->FileMenu();
    for (QAction* a : mnuFileRecent) {
        file->removeAction(a);
        a->deleteLater();
    }
    mnuFileRecent.clear();
    if (recentBar_) {
        file->removeAction(recentBar_);
        recentBar_->deleteLater();
        recentBar_ = nullptr;
    }
    // After Exit, and only when there are any: the File menu is as it was
    // until the first level set is opened.
    if (recent_.Paths().isEmpty()) return;
    recentBar_ = file->addSeparator();
    for (int i = 0; i < recent_.Paths().size(); ++i) {
        const QString path = recent_.Paths()[i];
        QAction* a = file->addAction(RecentFiles::MenuText(i, path));
        a->setObjectName(QStringLiteral("mnuFileRecent%1").arg(i + 1));
        a->setToolTip(path);
        a->setStatusTip(path);
        a->setData(path);
        connect(a, &QAction::triggered, this, [this, path] { OpenRecent(path); });
        mnuFileRecent.append(a);
    }
}

bool Workbench::OpenRecent(const QString& path) {
    // A file that is gone, and one that is no level set (a pipe, a device
    // or a folder has come in its place), leave the list, each said as it is.
    const platform::FileKind kind = platform::KindOfPath(QFile::encodeName(path).toStdString());
    if (kind == platform::FileKind::Missing ||
        (kind != platform::FileKind::Regular && kind != platform::FileKind::Unreachable)) {
        recent_.Remove(path);
        SaveRecent();
        UpdateRecentMenu();
        if (kind == platform::FileKind::Missing)
            Tell(QStringLiteral("The level set \"%1\" is not there any more; it has been taken off the list of "
                                "recent files.")
                     .arg(path));
        else
            Tell(QStringLiteral("\"%1\" is %2 now, not a level set; it has been taken off the list of recent files.")
                     .arg(path, QString::fromLatin1(platform::DescribeKind(kind))));
        return false;
    }
    if (!modGloabals::ConfirmCloseLevelSet()) return false;
    return frame_->OpenLevelSetFile(path);
}

bool Workbench::OpenDropped(const QString& path) {
    if (!QFileInfo(path).isFile()) return false;
    main_->activateWindow();
    if (!modGloabals::ConfirmCloseLevelSet()) return false;
    return frame_->OpenLevelSetFile(path);
}

QString Workbench::DroppedFile(const QEvent* event) {
    const QMimeData* mime = nullptr;
    if (event->type() == QEvent::Drop)
        mime = static_cast<const QDropEvent*>(event)->mimeData();
    else if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)
        mime = static_cast<const QDragMoveEvent*>(event)->mimeData();
    if (!mime || !mime->hasUrls()) return {};
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) return url.toLocalFile();
    return {};
}

void Workbench::CyclePanels(int step) {
    QList<QWidget*> stops;
    if (window_) stops << window_->rtfText;
    if (dockSpriteEditor->isVisible()) stops << spriteEditor->grid;
    if (dockOutline->isVisible()) stops << outlineView;
    if (dockDiagnostics->isVisible()) stops << diagnostics->lstMessages;
    if (stops.isEmpty()) return;
    QWidget* focus = QApplication::focusWidget();
    int at = -1;
    for (int i = 0; i < stops.size(); ++i)
        if (focus && (focus == stops[i] || stops[i]->isAncestorOf(focus))) at = i;
    const int n = int(stops.size());
    const int next = at < 0 ? (step > 0 ? 0 : n - 1) : ((at + step) % n + n) % n;
    if (window_ && stops[next] == window_->rtfText)
        if (QMdiSubWindow* sub = window_->SubWindow()) frame_->WorkArea()->setActiveSubWindow(sub);
    stops[next]->setFocus(Qt::TabFocusReason);
}

bool Workbench::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        (watched == spriteEditor->grid || watched == outlineView || watched == diagnostics->lstMessages) && window_) {
        window_->rtfText->setFocus(Qt::OtherFocusReason);
        return true;
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        // A file, not text: the text control would insert its address.
        if (!DroppedFile(event).isEmpty()) {
            static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
            return true;
        }
        break;
    case QEvent::Drop:
        if (const QString path = DroppedFile(event); !path.isEmpty()) {
            static_cast<QDropEvent*>(event)->acceptProposedAction();
            // Opened once the drop has ended: the save question is a modal box.
            QMetaObject::invokeMethod(
                this, [this, path] { OpenDropped(path); }, Qt::QueuedConnection);
            return true;
        }
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- what is kept between runs ------------------------------------------------------------

void Workbench::RestoreState() {
    auto settings = WorkbenchSettings::Open();
    // The program's first start shows the sprite editor and the outline at
    // the right; a window without settings (tests, benchmarks) starts with
    // every panel hidden, so its work area is the whole frame as before.
    const bool firstStart = settings && !settings->contains(QLatin1String(kState));
    dockSpriteEditor->setVisible(firstStart);
    dockOutline->setVisible(firstStart);
    if (!settings) return;
    recent_.SetPaths(settings->value(QLatin1String(kRecent)).toStringList());
    UpdateRecentMenu();
    spriteEditor->SetSideBySide(settings->value(QLatin1String(kSideBySide), true).toBool());
    findBar->chkMatchCase->setChecked(settings->value(QLatin1String(kMatchCase), false).toBool());
    findBar->chkWholeWord->setChecked(settings->value(QLatin1String(kWholeWord), false).toBool());
    main_->restoreGeometry(settings->value(QLatin1String(kGeometry)).toByteArray());
    main_->restoreState(settings->value(QLatin1String(kState)).toByteArray(), kStateVersion);
    // The bars open when asked for, never by themselves.
    findToolBar->hide();
    goToLineToolBar->hide();
}

void Workbench::SaveState() {
    auto settings = WorkbenchSettings::Open();
    if (!settings) return;
    settings->setValue(QLatin1String(kGeometry), main_->saveGeometry());
    settings->setValue(QLatin1String(kState), main_->saveState(kStateVersion));
    settings->setValue(QLatin1String(kSideBySide), spriteEditor->SideBySide());
    settings->setValue(QLatin1String(kMatchCase), findBar->chkMatchCase->isChecked());
    settings->setValue(QLatin1String(kWholeWord), findBar->chkWholeWord->isChecked());
    settings->setValue(QLatin1String(kRecent), recent_.Paths());
}

} // namespace vantrel
