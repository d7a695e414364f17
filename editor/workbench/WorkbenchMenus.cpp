/*
 * Builds the Search, View and Build menus in the main window's menu bar and wires their items to
 * the workbench's bars, docks, compile messages and label actions. The View items for the panels
 * are the docks' own toggle actions, so a check mark and a dock's visibility stay in step both
 * ways. The label-tool actions are made last and limited to widget shortcut context; TextActions
 * hands out those same five actions so they can be added to the text control, where their keys
 * then work. Update enables and disables the items as a level set and messages come and go.
 */
#include "workbench/WorkbenchMenus.h"

#include "workbench/CompileMessages.h"
#include "workbench/DiagnosticsPanel.h"
#include "workbench/LabelActions.h"
#include "workbench/LevelsDocks.h"
#include "workbench/Workbench.h"
#include "workbench/WorkbenchBars.h"
#include "workbench/WorkbenchDocks.h"

#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace vantrel {

// The object is parented to the workbench and lives as long as it does, while the menus are
// parented to the main window.
WorkbenchMenus::WorkbenchMenus(Workbench& workbench, QMainWindow* main, QAction* before) : QObject(&workbench) {
    QMenuBar* bar = main->menuBar();
    // item adds a captioned action and sets a key only when one is given; an empty sequence leaves
    // the action without a shortcut.
    auto item = [](QMenu* menu, const char* caption, QKeySequence shortcut) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        if (!shortcut.isEmpty()) a->setShortcut(shortcut);
        return a;
    };
    WorkbenchDocks* docks = workbench.Docks();
    WorkbenchBars* bars = workbench.Bars();

    mnuSearch_ = new QMenu(QStringLiteral("&Search"), main);
    // Each menu is inserted before `before`, so Search, View and Build end up in that order, all
    // ahead of it.
    bar->insertMenu(before, mnuSearch_);
    mnuSearchFind = item(mnuSearch_, "&Find...", QKeySequence(Qt::CTRL | Qt::Key_F));
    mnuSearchFindNext = item(mnuSearch_, "Find &Next", QKeySequence(Qt::Key_F3));
    mnuSearchFindPrevious = item(mnuSearch_, "Find &Previous", QKeySequence(Qt::SHIFT | Qt::Key_F3));
    mnuSearchReplace = item(mnuSearch_, "&Replace...", QKeySequence(Qt::CTRL | Qt::Key_H));
    mnuSearch_->addSeparator();
    mnuSearchGoToLine = item(mnuSearch_, "&Go to Line...", QKeySequence(Qt::CTRL | Qt::Key_G));

    mnuView_ = new QMenu(QStringLiteral("&View"), main);
    bar->insertMenu(before, mnuView_);
    // toggleViewAction is the dock's own action, so renaming it here renames it everywhere it is
    // shown.
    mnuViewSpriteEditor = docks->SpriteEditorDock()->toggleViewAction();
    mnuViewSpriteEditor->setText(QStringLiteral("&Sprite Editor"));
    mnuViewOutline = docks->OutlineDock()->toggleViewAction();
    mnuViewOutline->setText(QStringLiteral("&Outline"));
    mnuViewDiagnostics = docks->DiagnosticsDock()->toggleViewAction();
    mnuViewDiagnostics->setText(QStringLiteral("&Diagnostics"));
    mnuView_->addActions({mnuViewSpriteEditor, mnuViewOutline, mnuViewDiagnostics});
    mnuView_->addSeparator();
    mnuViewNextPanel = item(mnuView_, "Next &Panel", QKeySequence(Qt::Key_F6));
    mnuViewPreviousPanel = item(mnuView_, "Pre&vious Panel", QKeySequence(Qt::SHIFT | Qt::Key_F6));
    // The lambdas run in the context of docks, so these connections go away when docks is
    // destroyed. +1 moves forward (F6) and -1 moves back (Shift+F6).
    connect(mnuViewNextPanel, &QAction::triggered, docks, [docks] { docks->CyclePanels(+1); });
    connect(mnuViewPreviousPanel, &QAction::triggered, docks, [docks] { docks->CyclePanels(-1); });
    // Levels edited as levels, after what was there.
    mnuView_->addSeparator();
    // These toggles belong to the workbench's Levels docks and sit after their own separator.
    mnuViewLevels = workbench.Levels()->LevelsDock()->toggleViewAction();
    mnuViewLevels->setText(QStringLiteral("&Levels"));
    mnuViewLevelSetProperties = workbench.Levels()->PropertiesDock()->toggleViewAction();
    mnuViewLevelSetProperties->setText(QStringLiteral("Level Set P&roperties"));
    mnuView_->addActions({mnuViewLevels, mnuViewLevelSetProperties});

    mnuBuild_ = new QMenu(QStringLiteral("&Build"), main);
    bar->insertMenu(before, mnuBuild_);
    mnuBuildCompile = item(mnuBuild_, "Compile &This Level Set", QKeySequence(Qt::CTRL | Qt::Key_B));
    mnuBuild_->addSeparator();
    mnuBuildNextMessage = item(mnuBuild_, "&Next Message", QKeySequence(Qt::Key_F4));
    mnuBuildPreviousMessage = item(mnuBuild_, "&Previous Message", QKeySequence(Qt::SHIFT | Qt::Key_F4));
    mnuBuild_->addSeparator();
    mnuBuildSend = item(mnuBuild_, "Send to &Calculator...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));

    connect(mnuSearchFind, &QAction::triggered, bars, &WorkbenchBars::StartFind);
    connect(mnuSearchReplace, &QAction::triggered, bars, &WorkbenchBars::StartReplace);
    connect(mnuSearchFindNext, &QAction::triggered, bars, &WorkbenchBars::FindNext);
    connect(mnuSearchFindPrevious, &QAction::triggered, bars, &WorkbenchBars::FindPrevious);
    connect(mnuSearchGoToLine, &QAction::triggered, bars, &WorkbenchBars::StartGoToLine);
    connect(mnuBuildCompile, &QAction::triggered, workbench.Compiles(), &CompileMessages::CompileThisLevelSet);
    // Next and Previous Message step through the diagnostics panel itself, whatever filled it.
    connect(mnuBuildNextMessage, &QAction::triggered, docks->Diagnostics(), &DiagnosticsPanel::Next);
    connect(mnuBuildPreviousMessage, &QAction::triggered, docks->Diagnostics(), &DiagnosticsPanel::Previous);
    connect(mnuBuildSend, &QAction::triggered, workbench.Compiles(), &CompileMessages::SendThisLevelSet);

    // The label tools and quick fixes, after every item that was there.
    LabelActions* labels = workbench.Labels();
    // This separator follows Go to Line, so the label tools come after every earlier Search item.
    mnuSearch_->addSeparator();
    mnuSearchCompleteLabel = item(mnuSearch_, "&Complete Label", QKeySequence(Qt::CTRL | Qt::Key_Space));
    mnuSearchGoToDefinition = item(mnuSearch_, "Go to &Definition", QKeySequence(Qt::Key_F12));
    mnuSearchFindReferences = item(mnuSearch_, "Find Re&ferences", QKeySequence(Qt::SHIFT | Qt::Key_F12));
    mnuSearchRenameLabel = item(mnuSearch_, "Rena&me Label...", QKeySequence(Qt::Key_F2));
    // Beside Rename Label, the other edit the tools make (Build keeps Send
    // to Calculator last).
    mnuSearchQuickFix = item(mnuSearch_, "&Quick Fix...", QKeySequence(Qt::CTRL | Qt::Key_Period));
    // The References toggle goes at the end of View, after a separator of its own.
    mnuViewReferences = labels->ReferencesDock()->toggleViewAction();
    mnuViewReferences->setText(QStringLiteral("Re&ferences"));
    mnuView_->addSeparator();
    mnuView_->addAction(mnuViewReferences);
    connect(mnuSearchCompleteLabel, &QAction::triggered, labels, &LabelActions::Complete);
    // Each lambda calls its method with no arguments, so the checked flag that triggered carries
    // is not passed on.
    connect(mnuSearchGoToDefinition, &QAction::triggered, labels, [labels] { labels->GoToDefinition(); });
    connect(mnuSearchFindReferences, &QAction::triggered, labels, [labels] { labels->FindReferences(); });
    connect(mnuSearchRenameLabel, &QAction::triggered, labels, [labels] { labels->RenameLabel(); });
    connect(mnuSearchQuickFix, &QAction::triggered, labels, [labels] { labels->QuickFix(); });
    // Their keys work in the text only (Workbench adds them to it): F2 in
    // the Levels panel's table still edits its cell.
    for (QAction* a : TextActions()) a->setShortcutContext(Qt::WidgetShortcut);
}

// Gives the five label actions in menu order; the constructor gives these same actions the widget
// shortcut context.
QList<QAction*> WorkbenchMenus::TextActions() const {
    return {mnuSearchCompleteLabel, mnuSearchGoToDefinition, mnuSearchFindReferences, mnuSearchRenameLabel,
            mnuSearchQuickFix};
}

// Every item that works on a level set, the label tools and Send included, follows levelSetOpen.
// Next and Previous Message follow messages alone, so they stay enabled while messages remain even
// with no level set. The panel toggles and Next and Previous Panel are not touched here.
void WorkbenchMenus::Update(bool levelSetOpen, bool messages) {
    for (QAction* a : {mnuSearchFind, mnuSearchFindNext, mnuSearchFindPrevious, mnuSearchReplace, mnuSearchGoToLine,
                       mnuBuildCompile, mnuSearchCompleteLabel, mnuSearchGoToDefinition, mnuSearchFindReferences,
                       mnuSearchRenameLabel, mnuSearchQuickFix, mnuBuildSend})
        a->setEnabled(levelSetOpen);
    mnuBuildNextMessage->setEnabled(messages);
    mnuBuildPreviousMessage->setEnabled(messages);
}

} // namespace vantrel
