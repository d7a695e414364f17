#include "workbench/LevelsDocks.h"

#include "levelset/DocumentModel.h"
#include "levelset/frmLevelSet.h"
#include "workbench/LevelSetPropertiesPanel.h"
#include "workbench/LevelsPanel.h"
#include "workbench/Workbench.h"
#include "workbench/WorkbenchDocks.h"

#include <QAction>
#include <QDockWidget>
#include <QMainWindow>

namespace vantrel {

LevelsDocks::LevelsDocks(Workbench& workbench, WorkbenchDocks& docks, QMainWindow* main)
    : QObject(&workbench), main_(main) {
    levels_ = new LevelsPanel;
    dockLevels_ = new QDockWidget(QStringLiteral("Levels"), main);
    dockLevels_->setObjectName(QStringLiteral("LevelsDock"));
    dockLevels_->setWidget(levels_);
    main->addDockWidget(Qt::LeftDockWidgetArea, dockLevels_);

    properties_ = new LevelSetPropertiesPanel;
    dockProperties_ = new QDockWidget(QStringLiteral("Level Set Properties"), main);
    dockProperties_->setObjectName(QStringLiteral("LevelSetPropertiesDock"));
    dockProperties_->setWidget(properties_);
    main->addDockWidget(Qt::LeftDockWidgetArea, dockProperties_);
    main->splitDockWidget(dockLevels_, dockProperties_, Qt::Vertical);

    // Hidden until the View menu shows them (the layout kept from the last
    // start may show them again).
    dockLevels_->hide();
    dockProperties_->hide();
    for (QDockWidget* dock : {dockLevels_, dockProperties_})
        connect(dock, &QDockWidget::visibilityChanged, this, [this](bool shown) {
            if (shown) Wake();
        });
    // Shown for the first time (not from a layout kept from the last
    // start): wide enough for every column.
    connect(dockLevels_->toggleViewAction(), &QAction::triggered, this, [this](bool shown) {
        if (shown && !sized_ && !dockLevels_->isFloating()) {
            sized_ = true;
            main_->resizeDocks({dockLevels_}, {levels_->WidthForColumns()}, Qt::Horizontal);
        }
    });
    connect(levels_, &LevelsPanel::PropertiesRequested, this, &LevelsDocks::ShowProperties);
    docks.AddPanel(dockLevels_, levels_);
    docks.AddPanel(dockProperties_, properties_);
}

LevelsDocks::~LevelsDocks() = default;

void LevelsDocks::Attach(frmLevelSet* window) {
    Detach(true);
    window_ = window;
    if (dockLevels_->isVisible() || dockProperties_->isVisible()) Wake();
}

void LevelsDocks::Wake() {
    if (!window_ || model_) return;
    // The document's one model, shared with the problems shown while typing.
    model_ = DocumentModel::Of(window_->Document());
    levels_->Attach(window_->rtfText, model_);
    properties_->Attach(model_);
}

void LevelsDocks::Detach(bool windowAlive) {
    levels_->Detach();
    properties_->Detach();
    // The model stays with its document (and goes with it).
    (void)windowAlive;
    model_ = nullptr;
    window_ = nullptr;
}

void LevelsDocks::ShowProperties() {
    dockProperties_->show();
    dockProperties_->raise();
    properties_->setFocus(Qt::OtherFocusReason);
}

} // namespace vantrel
