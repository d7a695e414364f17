#pragma once
// modGloabals, the part without windows: the application title and the
// program and build folders every path of the editor derives from. The
// window procedures (ShowForm, CenterForm, the level-set window's save
// question) are in shell/modGloabals.h.
#include <QString>

namespace vantrel::modGloabals {

// The application title, as message boxes outside the wizard show it.
inline constexpr const char* AppTitle = "Corvane Level Editor";

// The program folder: the folder of the executable unless --root gave
// another. Every path the editor uses derives from it.
QString AppPath();
void SetAppPath(const QString& folder);

// The build folder, AppPath() + "/Build".
QString BuildPath();
// Creates the build folder when it is missing; false when that fails.
bool EnsureBuildFolder();

} // namespace vantrel::modGloabals
