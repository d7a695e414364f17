#pragma once
// The bars at the bottom of the main window that work on the level-set
// text, each in a tool bar of its own that opens when asked for (the Search
// menu) and never by itself: Find and Replace, and Go to Line. One is shown
// at a time; closing one puts the focus back in the text.
#include <QObject>

class QMainWindow;
class QPlainTextEdit;
class QToolBar;

namespace vantrel {

class FindBar;
class GoToLineBar;
class Workbench;

class WorkbenchBars : public QObject {
    Q_OBJECT
public:
    WorkbenchBars(Workbench& workbench, QMainWindow* main);

    FindBar* Find() const { return findBar_; }
    GoToLineBar* GoToLine() const { return goToLineBar_; }
    QToolBar* FindToolBar() const { return findToolBar_; }
    QToolBar* GoToLineToolBar() const { return goToLineToolBar_; }

    // The bars work on the text of the level-set window the workbench is
    // attached to; Detach lets go of it and hides them.
    void Attach(QPlainTextEdit* edit);
    void Detach();

    // The Search menu's commands. Find Next and Find Previous with nothing
    // to find yet open the find bar to ask for it.
    void StartFind();
    void StartReplace();
    void FindNext();
    void FindPrevious();
    void StartGoToLine();

    // Hides both bars; the focus goes back to the text when it was in a bar
    // (or nowhere).
    void CloseBars();
    // Hides both bars, leaving the focus alone.
    void HideBars();

private:
    void ShowBar(QToolBar* bar);

    Workbench& workbench_;
    QToolBar* findToolBar_ = nullptr;
    QToolBar* goToLineToolBar_ = nullptr;
    FindBar* findBar_ = nullptr;
    GoToLineBar* goToLineBar_ = nullptr;
};

} // namespace vantrel
