#pragma once
// Where the workbench keeps what it remembers between runs (the recent
// files, the panels' layout, the window's size and place, the find options):
// one QSettings file in the user's config folder,
// $XDG_CONFIG_HOME/vantrel/workbench.ini (~/.config/vantrel/workbench.ini).
//
// Off until the program turns it on, so tests and benchmarks that make a
// main window never read or change the user's settings; a test that wants
// them points QSettings at a folder of its own first
// (QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, DIR)).
#include <QSettings>

#include <memory>

namespace vantrel::WorkbenchSettings {

void Enable(bool on);
bool Enabled();
// The settings, or null while they are off.
std::unique_ptr<QSettings> Open();

} // namespace vantrel::WorkbenchSettings
