#pragma once
// The level author's workbench in the main window: the sprite editor, the
// outline and the diagnostics as dock widgets (moved, hidden and shown again
// from the View menu), the Find and Go to Line bars at the bottom, line
// numbers in the level-set window, Compile This Level Set, recent files in
// the File menu, level sets dropped on the window, and the layout and
// window geometry kept for the next start.
//
// Its menu items come after the existing ones: the Search, View and Build
// menus stand between Edit and Help; the recent files follow Exit in the
// File menu, shown only when there are any. Nothing that was there before
// changes.
#include "workbench/DiagnosticsPanel.h"
#include "workbench/RecentFiles.h"
#include "workbench/WorkbenchFrame.h"

#include <QObject>
#include <QPointer>

class QAction;
class QDockWidget;
class QMenu;
class QToolBar;
class QTreeView;

namespace vantrel {

class Form;
class frmCompile;
class frmLevelSet;
class FindBar;
class GoToLineBar;
class LevelSetOutline;
class LineNumberGutter;
class SpriteEditor;

class Workbench : public QObject {
    Q_OBJECT
public:
    explicit Workbench(WorkbenchFrame* frame);
    ~Workbench() override;

    // A form was loaded into the frame: the level-set window gets the
    // workbench, a compile window is listened to for its messages.
    void FormLoaded(Form* form);

    // Whether the workbench attaches itself to level-set windows made from
    // now on (on unless a benchmark measures the window without it).
    static void SetAttachToNewWindows(bool on);

    // ---- menus (after the existing ones) ----
    QMenu* mnuSearch = nullptr;
    QAction* mnuSearchFind = nullptr;         // Ctrl+F
    QAction* mnuSearchFindNext = nullptr;     // F3
    QAction* mnuSearchFindPrevious = nullptr; // Shift+F3
    QAction* mnuSearchReplace = nullptr;      // Ctrl+H
    QAction* mnuSearchGoToLine = nullptr;     // Ctrl+G
    QMenu* mnuView = nullptr;
    QAction* mnuViewSpriteEditor = nullptr;
    QAction* mnuViewOutline = nullptr;
    QAction* mnuViewDiagnostics = nullptr;
    QAction* mnuViewNextPanel = nullptr;     // F6: the text, then each panel shown, in turn
    QAction* mnuViewPreviousPanel = nullptr; // Shift+F6
    QMenu* mnuBuild = nullptr;
    QAction* mnuBuildCompile = nullptr;         // Ctrl+B
    QAction* mnuBuildNextMessage = nullptr;     // F4
    QAction* mnuBuildPreviousMessage = nullptr; // Shift+F4
    QAction* mnuBuildSend = nullptr;            // Ctrl+Shift+B: Send to Calculator...
    // The File menu's recent files: a separator and one item per file.
    QList<QAction*> mnuFileRecent;

    // ---- panels and bars ----
    QDockWidget* dockSpriteEditor = nullptr;
    QDockWidget* dockOutline = nullptr;
    QDockWidget* dockDiagnostics = nullptr;
    SpriteEditor* spriteEditor = nullptr;
    QTreeView* outlineView = nullptr;
    DiagnosticsPanel* diagnostics = nullptr;
    QToolBar* findToolBar = nullptr;
    QToolBar* goToLineToolBar = nullptr;
    FindBar* findBar = nullptr;
    GoToLineBar* goToLineBar = nullptr;

    // What is attached to the open level-set window; null when none is.
    LevelSetOutline* Outline() const;
    LineNumberGutter* Gutter() const;

    const RecentFiles& Recent() const { return recent_; }

    // Build > Compile This Level Set: saves the open level set (asking for
    // a name as Save does), then compiles it through the compile window.
    void CompileThisLevelSet();
    // Build > Send to Calculator...: saves the open level set as Compile
    // This Level Set does, then opens the send window for it.
    void SendThisLevelSet();
    // The send window for a level set (the compile window's Send button);
    // one already sending only comes to the front.
    void ShowSendWindow(const QString& levelSet);
    // A diagnostic's line: opens its file in the level-set window if needed
    // (asking first about unsaved changes, as Open does), puts the cursor at
    // the start of the line and marks it. False when it could not.
    bool GoToDiagnostic(const Diagnostic& diagnostic);
    // The file a kit message names: the level set itself, or a file the
    // level set reads (beside it, or in the program folder). Empty for a
    // file outside the program folder, which is shown but never opened.
    QString DiagnosticPath(const QString& file, const QString& levelFolder, const QString& levelPath) const;
    // Opens a recent file (asking first, as Open does); a file that is no
    // longer there is taken off the list, with a message. False when nothing
    // was opened.
    bool OpenRecent(const QString& path);
    // Opens a file dropped on the main window, asking first as Open does.
    bool OpenDropped(const QString& path);
    // Moves the text cursor to the start of a line (0-based) and shows it.
    void MoveCursorToLine(int line, bool focusText);
    // Moves the keyboard's focus to the next (previous) of the text and the
    // panels shown; Esc in a panel goes back to the text.
    void CyclePanels(int step);

    // The window geometry, the panels' layout and the options, into the
    // settings (the recent files are kept as they change).
    void SaveState();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateMenus();
    void CreatePanels();
    void RestoreState();
    void Attach(frmLevelSet* window);
    // Lets go of the level-set window; `windowAlive` false when it is being
    // destroyed, and nothing of it may be touched.
    void Detach(bool windowAlive);
    void UpdateActions();
    void UpdateRecentMenu();
    void NoteFile(const QString& path);
    void SaveRecent();
    void CompileEnded(frmCompile* compile);
    void SyncOutline();
    void ShowBar(QToolBar* bar);
    void CloseBars();
    static QString DroppedFile(const QEvent* event);

    WorkbenchFrame* frame_;
    QMainWindow* main_;
    QPointer<frmLevelSet> window_;
    QPointer<LevelSetOutline> outline_;
    QPointer<LineNumberGutter> gutter_;
    QList<QMetaObject::Connection> attached_;
    RecentFiles recent_;
    QAction* recentBar_ = nullptr;
    class QTimer* sync_ = nullptr; // the outline's row again, once the event loop is back
};

} // namespace vantrel
