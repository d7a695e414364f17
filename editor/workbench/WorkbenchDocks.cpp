/*
 * Makes the sprite editor, outline and diagnostics panels as dock widgets of the main window, with
 * the sprite editor and outline stacked on the right and the diagnostics hidden at the bottom.
 * Attach gives the views the text editor and outline model, and Detach clears them. SyncOutline
 * keeps the outline's current row on the entry that holds the text cursor, either at once or
 * through a zero-interval single-shot timer. CyclePanels moves the focus through the text and the
 * visible panels, and the event filter sends Esc from a panel back to the text.
 */
#include "workbench/WorkbenchDocks.h"

#include "levelset/frmLevelSet.h"
#include "workbench/DiagnosticsPanel.h"
#include "workbench/LevelSetOutline.h"
#include "workbench/SpriteEditor.h"
#include "workbench/Workbench.h"

#include <QApplication>
#include <QDockWidget>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>

namespace vantrel {

WorkbenchDocks::WorkbenchDocks(Workbench& workbench, QMainWindow* main)
    : QObject(&workbench), workbench_(workbench), main_(main) {
    // Single-shot with a zero interval, so start() while the timer is pending restarts it: many
    // SyncOutlineSoon calls in one turn of the event loop give a single SyncOutline.
    sync_ = new QTimer(this);
    sync_->setSingleShot(true);
    sync_->setInterval(0);
    connect(sync_, &QTimer::timeout, this, &WorkbenchDocks::SyncOutline);

    spriteEditor_ = new SpriteEditor;
    dockSpriteEditor_ = new QDockWidget(QStringLiteral("Sprite Editor"), main_);
    dockSpriteEditor_->setObjectName(QStringLiteral("SpriteEditorDock"));
    dockSpriteEditor_->setWidget(spriteEditor_);
    main_->addDockWidget(Qt::RightDockWidgetArea, dockSpriteEditor_);

    outlineView_ = new QTreeView;
    outlineView_->setObjectName(QStringLiteral("outline"));
    outlineView_->setRootIsDecorated(false);
    outlineView_->setUniformRowHeights(true);
    outlineView_->setAllColumnsShowFocus(true);
    outlineView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    outlineView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dockOutline_ = new QDockWidget(QStringLiteral("Outline"), main_);
    dockOutline_->setObjectName(QStringLiteral("OutlineDock"));
    dockOutline_->setWidget(outlineView_);
    main_->addDockWidget(Qt::RightDockWidgetArea, dockOutline_);
    // Stacks the outline below the sprite editor in the same right-hand area rather than beside
    // it.
    main_->splitDockWidget(dockSpriteEditor_, dockOutline_, Qt::Vertical);
    // A click on an entry moves the text cursor there; Enter (or a
    // double-click) also puts the focus in the text.
    auto choose = [this](const QModelIndex& index, bool focusText) {
        // With no level set attached the outline is null, and clicks do nothing; the row indexes
        // Entries directly, so it is checked against its size first.
        LevelSetOutline* outline = workbench_.Outline();
        if (outline && index.isValid() && index.row() < int(outline->Entries().size()))
            workbench_.MoveCursorToLine(outline->Entries()[index.row()].line, focusText);
    };
    connect(outlineView_, &QTreeView::clicked, this, [choose](const QModelIndex& index) { choose(index, false); });
    connect(outlineView_, &QTreeView::activated, this, [choose](const QModelIndex& index) { choose(index, true); });

    diagnostics_ = new DiagnosticsPanel;
    dockDiagnostics_ = new QDockWidget(QStringLiteral("Diagnostics"), main_);
    dockDiagnostics_->setObjectName(QStringLiteral("DiagnosticsDock"));
    dockDiagnostics_->setWidget(diagnostics_);
    main_->addDockWidget(Qt::BottomDockWidgetArea, dockDiagnostics_);
    // It comes up by itself when a compile fails with messages.
    dockDiagnostics_->hide();
    // The outline shown again picks up the cursor's entry.
    connect(dockOutline_, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        if (shown) SyncOutline();
    });
    // Esc in a panel goes back to the text.
    for (QWidget* w : {static_cast<QWidget*>(spriteEditor_->Grid()), static_cast<QWidget*>(outlineView_),
                       static_cast<QWidget*>(diagnostics_->List())})
        w->installEventFilter(this);
}

void WorkbenchDocks::Attach(QPlainTextEdit* edit, LevelSetOutline* outline) {
    // The header's column modes follow the model each time: the name column takes the spare width,
    // the line column only what its numbers need, and last-section stretching is off so it cannot
    // override that.
    outlineView_->setModel(outline);
    outlineView_->header()->setSectionResizeMode(LevelSetOutline::NameColumn, QHeaderView::Stretch);
    outlineView_->header()->setSectionResizeMode(LevelSetOutline::LineColumn, QHeaderView::ResizeToContents);
    outlineView_->header()->setStretchLastSection(false);
    spriteEditor_->SetEditor(edit, outline);
}

void WorkbenchDocks::Detach() {
    outlineView_->setModel(nullptr);
    spriteEditor_->SetEditor(nullptr, nullptr);
}

void WorkbenchDocks::SyncOutlineSoon() { sync_->start(); }

void WorkbenchDocks::SyncOutline() {
    // The outline's current row is the entry the text cursor is in.
    LevelSetOutline* outline = workbench_.Outline();
    frmLevelSet* window = workbench_.Window();
    // A hidden outline is not synced; the visibilityChanged handler catches up when it is shown
    // again.
    if (!outline || !window || !dockOutline_->isVisible()) return;
    const int line = window->rtfText->textCursor().blockNumber();
    if (line >= outline->LinesRead()) return; // not read yet: once it is, Updated comes
    const int row = outline->RowAt(line);
    const QModelIndex current = outlineView_->currentIndex();
    // A negative row means the cursor's line belongs to no entry, so the current row is cleared,
    // and only if one is set.
    if (row < 0) {
        if (current.isValid()) outlineView_->setCurrentIndex(QModelIndex());
        return;
    }
    // Already on the right row: nothing is reselected or scrolled.
    if (current.isValid() && current.row() == row) return;
    const QModelIndex index = outline->index(row, 0);
    // ClearAndSelect with Rows drops the old selection and selects the whole row; scrollTo keeps
    // it in view.
    outlineView_->selectionModel()->setCurrentIndex(index,
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    outlineView_->scrollTo(index);
}

QWidget* WorkbenchDocks::TextStop() const {
    frmLevelSet* window = workbench_.Window();
    return window ? window->rtfText : nullptr;
}

void WorkbenchDocks::CyclePanels(int step) {
    QList<QWidget*> stops;
    if (QWidget* text = TextStop()) stops << text;
    if (dockSpriteEditor_->isVisible()) stops << spriteEditor_->Grid();
    if (dockOutline_->isVisible()) stops << outlineView_;
    if (dockDiagnostics_->isVisible()) stops << diagnostics_->List();
    for (const Panel& p : more_)
        if (p.dock->isVisible()) stops << p.panel;
    if (stops.isEmpty()) return;
    QWidget* focus = QApplication::focusWidget();
    int at = -1;
    for (int i = 0; i < stops.size(); ++i)
        if (focus && (focus == stops[i] || stops[i]->isAncestorOf(focus))) at = i;
    const int n = int(stops.size());
    // With no stop focused, forward starts at the first stop and back at the last. Adding n
    // handles C++'s negative remainder: with 3 stops, at 0 and step -1 gives ((-1 % 3) + 3) % 3 =
    // 2, the last stop.
    const int next = at < 0 ? (step > 0 ? 0 : n - 1) : ((at + step) % n + n) % n;
    // The text lives in a work-area sub-window, which is brought to the front before it takes the
    // focus.
    if (stops[next] == TextStop()) workbench_.ActivateWindow();
    stops[next]->setFocus(Qt::TabFocusReason);
}

void WorkbenchDocks::ShowDiagnostics() {
    // Read before show(), so the height is set only when the panel first appears and is docked,
    // leaving a size the user chose alone; nine lines of 16 px give 144 px.
    const bool wasHidden = dockDiagnostics_->isHidden();
    dockDiagnostics_->show();
    dockDiagnostics_->raise();
    // A few lines' height, not half the window.
    if (wasHidden && !dockDiagnostics_->isFloating())
        main_->resizeDocks({dockDiagnostics_}, {diagnostics_->fontMetrics().height() * 9}, Qt::Vertical);
}

void WorkbenchDocks::AddPanel(QDockWidget* dock, QWidget* panel) {
    // Added panels join CyclePanels after the built-in ones, in the order they were added.
    more_.append({dock, panel});
    // Esc that nothing in the panel takes comes up to it.
    panel->installEventFilter(this);
}

bool WorkbenchDocks::eventFilter(QObject* watched, QEvent* event) {
    const bool more = std::any_of(more_.begin(), more_.end(), [watched](const Panel& p) { return p.panel == watched; });
    // Esc is taken only while a level set is attached; returning true keeps the key from the
    // panel, and otherwise it goes on as usual.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        (watched == spriteEditor_->Grid() || watched == outlineView_ || watched == diagnostics_->List() || more) &&
        workbench_.Window()) {
        workbench_.FocusText();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vantrel
