#pragma once
// frmMain: the editor's main window, a multiple-document window holding every
// other window, with the File, Edit and Help menus.
//
// It is the form host (ui/FormHost.h) for as long as it lives: forms
// reach it through the host, never through this header.
#include "ui/FilePrompt.h"
#include "ui/Form.h"
#include "ui/FormHost.h"
#include "workbench/WorkbenchHost.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <typeindex>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace vantrel {

class frmLevelSet;
class Workbench;

class frmMain : public QMainWindow, public FormHost, public WorkbenchHost {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    QMdiArea* mdiArea = nullptr;

    // Menus and their items, named after the menu paths.
    QMenu* mnuFile = nullptr;
    QAction* mnuFileNew = nullptr;
    QAction* mnuFileOpen = nullptr;
    QAction* mnuFileSave = nullptr;
    QAction* mnuFileSaveas = nullptr;
    QAction* mnuFileBar1 = nullptr;
    QAction* mnuFileCompile = nullptr;
    QAction* mnuFileWizard = nullptr;
    QAction* mnuFileBar2 = nullptr;
    QAction* mnuFileExit = nullptr;
    QMenu* mnuEdit = nullptr;
    QAction* mnuEditUndo = nullptr;
    QAction* mnuEditRedo = nullptr;
    QAction* mnuEditBar1 = nullptr;
    QAction* mnuEditCut = nullptr;
    QAction* mnuEditCopy = nullptr;
    QAction* mnuEditPaste = nullptr;
    QAction* mnuEditBar2 = nullptr;
    QAction* mnuEditDSelectAll = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpAbout = nullptr;

    // The one common file dialog, used by Open and Save As.
    CommonDialog cdlMain;

    // The level author's workbench: its panels, bars and menus.
    Workbench* workbench = nullptr;

    // Opens a level set into the level-set window (created when none is
    // open), as Open does once its dialog gave the path; `vantrel FILE.crv`
    // uses it at start. False, after a message, when the file cannot be read.
    bool OpenLevelSet(const QString& path);

    // The form host: child windows in the work area (modGloabals::ShowForm
    // and LoadedForm come here), the main window's size, the parent for dialogs.
    Form* ShowForm(std::type_index kind, const std::function<Form*()>& make) override;
    Form* LoadedForm(std::type_index kind) const override;
    QSize MainWindowSize() const override;
    QWidget* DialogParent() const override;
    CommonDialog& Dialog() override;

    // What the workbench needs of the main window.
    QMainWindow* MainWindow() override { return this; }
    QMenu* FileMenu() override { return mnuFile; }
    QAction* MenuAfterTheNewOnes() override;
    QMdiArea* WorkArea() override { return mdiArea; }
    bool OpenLevelSetFile(const QString& path) override { return OpenLevelSet(path); }

signals:
    // A form was loaded into the main window (after its load step).
    void FormLoaded(Form* form);

protected:
    // Closes every child window first; a child that refuses keeps the
    // editor open.
    void closeEvent(QCloseEvent* event) override;
    // The work area's size changes: the level-set window keeps its working size.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateMenus();
    void KeepInView(QMdiSubWindow* sub) const;

    // Menu handlers of the level-set window's commands.
    void mnuFileNew_Click();
    void mnuFileOpen_Click();
    void mnuFileSave_Click();
    void mnuFileSaveas_Click();
    void mnuEditUndo_Click();
    void mnuEditRedo_Click();
    void mnuEditCut_Click();
    void mnuEditCopy_Click();
    void mnuEditPaste_Click();
    void mnuEditDSelectAll_Click();
    void mnuHelpAbout_Click();
    // The level-set window; an empty one is created when none is open.
    frmLevelSet* LevelSetWindow();

    std::map<std::type_index, QPointer<Form>> forms_;
};

} // namespace vantrel
