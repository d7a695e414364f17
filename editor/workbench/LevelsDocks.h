#pragma once
// The workbench's piece for levels edited as levels: the Levels panel and
// Level Set Properties, each in a dock widget of its own at the left of the
// main window, hidden until the View menu shows them. They work on the
// level-set window the workbench is attached to, through the model of its
// document (levelset/DocumentModel.h), which is made when one of them is
// first shown: with both hidden, typing costs nothing more.
#include "levelset/DocumentModel.h"
#include <QObject>
#include <QPointer>

class QDockWidget;
class QMainWindow;

namespace vantrel {

class LevelSetPropertiesPanel;
class LevelsPanel;
class Workbench;
class WorkbenchDocks;
class frmLevelSet;

class LevelsDocks : public QObject {
    Q_OBJECT
public:
    LevelsDocks(Workbench& workbench, WorkbenchDocks& docks, QMainWindow* main);
    ~LevelsDocks() override;

    LevelsPanel* Levels() const { return levels_; }
    LevelSetPropertiesPanel* Properties() const { return properties_; }
    QDockWidget* LevelsDock() const { return dockLevels_; }
    QDockWidget* PropertiesDock() const { return dockProperties_; }
    // The model the panels show; null while none is made.
    DocumentModel* Model() const { return model_; }

    void Attach(frmLevelSet* window);
    void Detach(bool windowAlive);

    // Shows Level Set Properties in front, with the keyboard in its first box.
    void ShowProperties();

private:
    // The model, made once a panel is shown.
    void Wake();

    QMainWindow* main_;
    QDockWidget* dockLevels_ = nullptr;
    QDockWidget* dockProperties_ = nullptr;
    LevelsPanel* levels_ = nullptr;
    LevelSetPropertiesPanel* properties_ = nullptr;
    QPointer<frmLevelSet> window_;
    QPointer<DocumentModel> model_;
    bool sized_ = false;
};

} // namespace vantrel
