/*
 * Builds the Find and Go to Line bars, each wrapped in a fixed, non-floating tool bar at the
 * bottom of the main window and hidden from the start. The Search commands show one bar and hide
 * the other. Attach and Detach give both bars the current text editor or take it away, and Detach
 * also hides them. A bar's close request goes to CloseBars, which hands the focus back to the text
 * through the workbench.
 */
#include "workbench/WorkbenchBars.h"

#include "workbench/FindBar.h"
#include "workbench/Workbench.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QToolBar>

namespace vantrel {

WorkbenchBars::WorkbenchBars(Workbench& workbench, QMainWindow* main) : QObject(&workbench), workbench_(workbench) {
    findBar_ = new FindBar;
    findToolBar_ = new QToolBar(QStringLiteral("Find"), main);
    findToolBar_->setObjectName(QStringLiteral("FindBar"));
    goToLineBar_ = new GoToLineBar;
    goToLineToolBar_ = new QToolBar(QStringLiteral("Go to Line"), main);
    goToLineToolBar_->setObjectName(QStringLiteral("GoToLineBar"));
    // Both tool bars get the same setup, so the two can never differ in how they are placed or
    // moved.
    for (auto [bar, widget] :
         {std::pair<QToolBar*, QWidget*>{findToolBar_, findBar_}, {goToLineToolBar_, goToLineBar_}}) {
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->addWidget(widget);
        bar->toggleViewAction()->setVisible(false); // not one of the panels of the View menu
        main->addToolBar(Qt::BottomToolBarArea, bar);
        // Hidden until a Search command shows it; nothing else opens a bar.
        bar->hide();
    }
    connect(findBar_, &FindBar::CloseRequested, this, &WorkbenchBars::CloseBars);
    connect(goToLineBar_, &GoToLineBar::CloseRequested, this, &WorkbenchBars::CloseBars);
}

void WorkbenchBars::Attach(QPlainTextEdit* edit) {
    findBar_->SetEditor(edit);
    goToLineBar_->SetEditor(edit);
}

void WorkbenchBars::Detach() {
    findBar_->SetEditor(nullptr);
    goToLineBar_->SetEditor(nullptr);
    HideBars();
}

// Every other bar is hidden before this one is shown, so at most one of the two is ever visible.
void WorkbenchBars::ShowBar(QToolBar* bar) {
    for (QToolBar* b : {findToolBar_, goToLineToolBar_})
        if (b != bar) b->hide();
    bar->show();
}

void WorkbenchBars::StartFind() {
    ShowBar(findToolBar_);
    findBar_->StartFind();
}

void WorkbenchBars::StartReplace() {
    ShowBar(findToolBar_);
    findBar_->StartReplace();
}

void WorkbenchBars::FindNext() {
    if (findBar_->FindText().isEmpty()) return StartFind();
    findBar_->FindNext();
}

void WorkbenchBars::FindPrevious() {
    if (findBar_->FindText().isEmpty()) return StartFind();
    findBar_->FindPrevious();
}

void WorkbenchBars::StartGoToLine() {
    ShowBar(goToLineToolBar_);
    goToLineBar_->Start();
}

void WorkbenchBars::HideBars() {
    findToolBar_->hide();
    goToLineToolBar_->hide();
}

void WorkbenchBars::CloseBars() {
    // Checked before HideBars: hiding a bar that holds the focus makes Qt move the focus
    // elsewhere, after which neither bar would be its ancestor.
    const bool hadFocus = findToolBar_->isAncestorOf(QApplication::focusWidget()) ||
                          goToLineToolBar_->isAncestorOf(QApplication::focusWidget());
    HideBars();
    if (hadFocus || !QApplication::focusWidget()) workbench_.FocusText();
}

} // namespace vantrel
