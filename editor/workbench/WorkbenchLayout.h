#pragma once
// What the workbench keeps for the next start, in its settings
// (WorkbenchSettings.h): the main window's geometry, the panels' layout, the
// sprite editor's side-by-side option, the find options and the recent
// files. The program's first start shows the sprite editor and the outline
// at the right; a main window without settings (tests, benchmarks) starts
// with every panel hidden, so its work area is the whole window as before
// the workbench came. The bars open when asked for, never by themselves.
class QMainWindow;

namespace vantrel {

class Workbench;

namespace WorkbenchLayout {

void Restore(Workbench& workbench, QMainWindow* main);
void Save(const Workbench& workbench, QMainWindow* main);

} // namespace WorkbenchLayout

} // namespace vantrel
