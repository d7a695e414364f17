#pragma once
// modGloabals, the part without windows: the application title, and the
// program and build folders every path of the editor derives from (the
// program-folder unit, core/ProgramFolder.h). The window procedures
// (ShowForm, CenterForm, the level-set window's save question) are in
// ui/modGloabals.h.
#include "core/ProgramFolder.h"

namespace vantrel::modGloabals {

// The application title, as message boxes outside the wizard show it.
inline constexpr const char* AppTitle = "Corvane Level Editor";

// The program folder and the build folder; see core/ProgramFolder.h.
using ProgramFolder::AppPath;
using ProgramFolder::BuildPath;
using ProgramFolder::EnsureBuildFolder;
using ProgramFolder::SetAppPath;

} // namespace vantrel::modGloabals
