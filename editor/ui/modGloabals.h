#pragma once
// modGloabals: what every window shares: the application title, the program
// and build folders under the names the windows use, and the window
// procedures ShowForm and CenterForm. The procedures reach the main window through
// the form host (ui/FormHost.h), so no window needs the main window's own
// header.
//
// One rule for the paths: the windows ask modGloabals; the window-free core
// asks the program-folder unit itself (core/ProgramFolder.h), which these
// names are.
#include "core/ProgramFolder.h"
#include "ui/FormHost.h"

#include <typeinfo>

namespace vantrel::modGloabals {

// The application title, as message boxes outside the wizard show it.
inline constexpr const char* AppTitle = "Corvane Level Editor";

// The program folder and the build folder; see core/ProgramFolder.h.
using ProgramFolder::AppPath;
using ProgramFolder::BuildPath;
using ProgramFolder::EnsureBuildFolder;
using ProgramFolder::SetAppPath;

// ShowForm: loads the form if it is not loaded yet (its load step runs then,
// and only then) and shows it as a child of the main window, or on its own
// when there is none; a form already open is only brought to the front and
// activated.
template <class F>
F* ShowForm() {
    return static_cast<F*>(Host().ShowForm(typeid(F), [] { return new F; }));
}

// The loaded instance of a form, or null.
template <class F>
F* LoadedForm() {
    return static_cast<F*>(Host().LoadedForm(typeid(F)));
}

// Places a form over the middle of the main window, 500 twips above centre.
// Without a main window the form stays where it is.
void CenterForm(Form* form);

// The level-set window's save question, ConfirmCloseLevelSet, is declared
// with that window (levelset/frmLevelSet.h): the window procedures here know
// no particular window.

} // namespace vantrel::modGloabals
