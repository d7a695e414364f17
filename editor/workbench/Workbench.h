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
//
// It is made of pieces, each with one job:
//   WorkbenchDocks   the panels in dock widgets, and F6 and Esc through them
//   LevelsDocks      the Levels panel and Level Set Properties
//   WorkbenchBars    the Find and Go to Line bars
//   WorkbenchMenus   the Search, View and Build menus
//   CompileMessages  Compile This Level Set and the kit's messages
//   RecentFilesMenu  the recent files in the File menu
//   FileDrops        level sets dropped on the main window
//   WorkbenchLayout  what is kept for the next start
//   LiveProblems     the problems of the text, shown while it is typed
//   LabelActions     completion, definitions, references, renaming, quick fixes
//   WorkbenchStatus  the status bar: status tips, the problems' count, the
//                    cursor's line and column
//   PanelFocusMark   the title of the panel that has the keyboard, marked
//   StartPage        the work area's start page, while no level set is open
// Workbench makes them, attaches them to the level-set window loaded into
// the main window, and detaches them when that window goes.
#include "workbench/WorkbenchHost.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace vantrel {

class CompileMessages;
class FileDrops;
class Form;
class LabelActions;
class LiveProblems;
class WorkbenchStatus;
class frmLevelSet;
class LevelSetOutline;
class LevelsDocks;
class LineNumberGutter;
class RecentFilesMenu;
class WorkbenchBars;
class WorkbenchDocks;
class WorkbenchMenus;
class WorkbenchStatus;
class PanelFocusMark;
class StartPage;

class Workbench : public QObject {
    Q_OBJECT
public:
    explicit Workbench(WorkbenchHost* host);
    ~Workbench() override;

    // A form was loaded into the main window: the level-set window gets the
    // workbench, a compile window is listened to for its messages.
    void FormLoaded(Form* form);

    // Whether the workbench attaches itself to level-set windows made from
    // now on (on unless a benchmark measures the window without it).
    static void SetAttachToNewWindows(bool on);
    // Whether the problems shown while typing and the label tools come with
    // it (on unless a benchmark measures what they add to a keystroke).
    static void SetProblemsForNewWindows(bool on);

    // The level-set window the workbench is attached to, and what is
    // attached to it; null when none is.
    frmLevelSet* Window() const;
    LevelSetOutline* Outline() const;
    LineNumberGutter* Gutter() const;

    // The pieces.
    WorkbenchDocks* Docks() const { return docks_; }
    LevelsDocks* Levels() const { return levels_; }
    WorkbenchBars* Bars() const { return bars_; }
    WorkbenchMenus* Menus() const { return menus_; }
    CompileMessages* Compiles() const { return compiles_; }
    RecentFilesMenu* Recent() const { return recent_; }
    LiveProblems* Problems() const { return live_; }
    LabelActions* Labels() const { return labels_; }
    WorkbenchStatus* Status() const { return status_; }
    PanelFocusMark* FocusMark() const { return focusMark_; }
    // The start page in the work area, shown while no level set is open.
    StartPage* Start() const;

    // Moves the text cursor to the start of a line (0-based) and shows it,
    // bringing the level-set window to the front.
    void MoveCursorToLine(int line, bool focusText);
    // The same, to a column of the line (0-based).
    void MoveCursorToPlace(int line, int column, bool focusText);
    // Brings the level-set window to the front of the work area.
    void ActivateWindow();
    // Puts the keyboard's focus in the text.
    void FocusText();

    // The window geometry, the panels' layout and the options, into the
    // settings (the recent files are kept as they change).
    void SaveState();

    // A message to the user, titled as the editor's messages are.
    static void Tell(const QString& text);

    // Opens a level set for editing with its Levels panel shown (the finish
    // window's Open in Editor), asking first about unsaved changes as Open
    // does; `from`, the window that asked, closes once it is open.
    void OpenInEditor(const QString& path, Form* from = nullptr);

private:
    void Attach(frmLevelSet* window);
    // Lets go of the level-set window; `windowAlive` false when it is being
    // destroyed, and nothing of it may be touched.
    void Detach(bool windowAlive);
    void UpdateActions();

    WorkbenchHost* host_;
    QPointer<frmLevelSet> window_;
    QPointer<LevelSetOutline> outline_;
    QPointer<LineNumberGutter> gutter_;
    QList<QMetaObject::Connection> attached_;
    WorkbenchDocks* docks_ = nullptr;
    LevelsDocks* levels_ = nullptr;
    WorkbenchBars* bars_ = nullptr;
    CompileMessages* compiles_ = nullptr;
    RecentFilesMenu* recent_ = nullptr;
    FileDrops* drops_ = nullptr;
    WorkbenchMenus* menus_ = nullptr;
    LiveProblems* live_ = nullptr;
    LabelActions* labels_ = nullptr;
    WorkbenchStatus* status_ = nullptr;
    PanelFocusMark* focusMark_ = nullptr;
    QPointer<StartPage> start_;
};

} // namespace vantrel
