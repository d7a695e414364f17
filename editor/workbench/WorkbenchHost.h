#pragma once
// What the workbench needs of the main window, which gives it: the window
// its panels, bars and menus go into, the File menu (for the recent files),
// the menu the new menus stand before (Help), the work area, and Open's work
// once its dialog has given a path. Forms reach the main window through the
// form host; the workbench, which is part of the main window, through this.
class QAction;
class QMainWindow;
class QMdiArea;
class QMenu;
class QString;

namespace vantrel {

class WorkbenchHost {
public:
    virtual ~WorkbenchHost() = default;

    virtual QMainWindow* MainWindow() = 0;
    virtual QMenu* FileMenu() = 0;
    virtual QAction* MenuAfterTheNewOnes() = 0;
    virtual QMdiArea* WorkArea() = 0;
    // Opens a level set into the level-set window (made when none is open);
    // false, after a message, when it cannot be read. It asks nothing.
    virtual bool OpenLevelSetFile(const QString& path) = 0;
};

} // namespace vantrel
