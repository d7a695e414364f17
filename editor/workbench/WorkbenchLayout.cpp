/*
 * Restore reads the saved window geometry, dock layout, sprite editor option, find options and
 * recent files back into the main window and its parts at start, and Save writes the same keys out
 * again. Both get the settings from WorkbenchSettings::Open and stop when it gives none. Restore
 * reaches the docks and bars through the workbench, so it must run after the workbench has made
 * them. The dock visibility it sets first is what a window with no saved state keeps.
 */
#include "workbench/WorkbenchLayout.h"

#include "workbench/FindBar.h"
#include "workbench/RecentFilesMenu.h"
#include "workbench/SpriteEditor.h"
#include "workbench/Workbench.h"
#include "workbench/WorkbenchBars.h"
#include "workbench/WorkbenchDocks.h"
#include "workbench/WorkbenchSettings.h"

#include <QDockWidget>
#include <QMainWindow>

namespace vantrel::WorkbenchLayout {
namespace {

const char* const kGeometry = "window/geometry";
const char* const kState = "window/state";
const char* const kSideBySide = "spriteEditor/sideBySide";
const char* const kMatchCase = "find/matchCase";
const char* const kWholeWord = "find/wholeWord";
// Bumped when the panels change, so an old layout is not forced on new ones.
constexpr int kStateVersion = 1;

} // namespace

void Restore(Workbench& workbench, QMainWindow* main) {
    auto settings = WorkbenchSettings::Open();
    WorkbenchDocks* docks = workbench.Docks();
    // firstStart is true only when there are settings that hold no saved state. With no settings
    // at all it is false, so a test window hides both docks, while a fresh settings file shows
    // them.
    const bool firstStart = settings && !settings->contains(QLatin1String(kState));
    docks->SpriteEditorDock()->setVisible(firstStart);
    docks->OutlineDock()->setVisible(firstStart);
    if (!settings) return;
    workbench.Recent()->Load(*settings);
    docks->Sprite()->SetSideBySide(settings->value(QLatin1String(kSideBySide), true).toBool());
    FindBar* find = workbench.Bars()->Find();
    find->SetMatchCase(settings->value(QLatin1String(kMatchCase), false).toBool());
    find->SetWholeWord(settings->value(QLatin1String(kWholeWord), false).toBool());
    main->restoreGeometry(settings->value(QLatin1String(kGeometry)).toByteArray());
    // Qt refuses a state saved with another version, and the visibility set above then stays.
    main->restoreState(settings->value(QLatin1String(kState)).toByteArray(), kStateVersion);
    // Restoring the state can reopen bars that were open at the last Save, so they are hidden
    // again here.
    workbench.Bars()->HideBars();
}

void Save(const Workbench& workbench, QMainWindow* main) {
    auto settings = WorkbenchSettings::Open();
    if (!settings) return;
    settings->setValue(QLatin1String(kGeometry), main->saveGeometry());
    // The state is written with the same version Restore passes, so the two must be changed
    // together.
    settings->setValue(QLatin1String(kState), main->saveState(kStateVersion));
    settings->setValue(QLatin1String(kSideBySide), workbench.Docks()->Sprite()->SideBySide());
    const FindBar* find = workbench.Bars()->Find();
    settings->setValue(QLatin1String(kMatchCase), find->MatchCase());
    settings->setValue(QLatin1String(kWholeWord), find->WholeWord());
    workbench.Recent()->Store(*settings);
}

} // namespace vantrel::WorkbenchLayout
