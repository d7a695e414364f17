#pragma once
// The workbench's menus, between Edit and Help in the main window's menu
// bar: Search (Find, Find Next and Previous, Replace, Go to Line), View (the
// panels, the keyboard's way through them, then the Levels panel and Level
// Set Properties) and Build (Compile This Level Set, and the kit's messages
// and the text's problems one by one); the Search menu also holds the label
// tools and quick fixes. Their items are named after the
// menu paths, as the main window's are; what works on the level set waits
// for one to be open.
#include <QObject>

class QAction;
class QMainWindow;
class QMenu;

namespace vantrel {

class Workbench;

class WorkbenchMenus : public QObject {
    Q_OBJECT
public:
    // The menus go before `before` (the Help menu).
    WorkbenchMenus(Workbench& workbench, QMainWindow* main, QAction* before);

    // Enables the items: those that work on the level set while one is
    // open, Next and Previous Message while there are messages.
    void Update(bool levelSetOpen, bool messages);

    QAction* mnuSearchFind = nullptr;         // Ctrl+F
    QAction* mnuSearchFindNext = nullptr;     // F3
    QAction* mnuSearchFindPrevious = nullptr; // Shift+F3
    QAction* mnuSearchReplace = nullptr;      // Ctrl+H
    QAction* mnuSearchGoToLine = nullptr;     // Ctrl+G
    QAction* mnuViewSpriteEditor = nullptr;
    QAction* mnuViewOutline = nullptr;
    QAction* mnuViewDiagnostics = nullptr;
    QAction* mnuViewNextPanel = nullptr;     // F6: the text, then each panel shown, in turn
    QAction* mnuViewPreviousPanel = nullptr; // Shift+F6
    QAction* mnuViewLevels = nullptr;
    QAction* mnuViewLevelSetProperties = nullptr;
    QAction* mnuBuildCompile = nullptr;         // Ctrl+B
    QAction* mnuBuildNextMessage = nullptr;     // F4
    QAction* mnuBuildPreviousMessage = nullptr; // Shift+F4
    QAction* mnuBuildSend = nullptr;            // Ctrl+Shift+B: Send to Calculator...
    // The label tools and quick fixes, after the items above.
    QAction* mnuSearchCompleteLabel = nullptr;  // Ctrl+Space
    QAction* mnuSearchGoToDefinition = nullptr; // F12
    QAction* mnuSearchFindReferences = nullptr; // Shift+F12
    QAction* mnuSearchRenameLabel = nullptr;    // F2
    QAction* mnuSearchQuickFix = nullptr;       // Ctrl+.
    // The label tools and Quick Fix: their keys work where the text has the
    // keyboard (the text control holds them too).
    QList<QAction*> TextActions() const;
    QAction* mnuViewReferences = nullptr;

private:
    QMenu* mnuSearch_ = nullptr;
    QMenu* mnuView_ = nullptr;
    QMenu* mnuBuild_ = nullptr;
};

} // namespace vantrel
