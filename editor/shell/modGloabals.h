#pragma once
// modGloabals: what every window shares — the program and build folders
// (core/ProgramFolder), and the window procedures ShowForm and CenterForm.
#include "core/ProgramFolder.h"
#include "shell/Form.h"
#include "shell/frmMain.h"

#include <QString>
#include <typeindex>

namespace modGloabals {

// The application title, as message boxes outside the wizard show it.
inline constexpr const char* AppTitle = "Corvane Level Editor";

// The program folder and the build folder; see core/ProgramFolder.h.
using ProgramFolder::AppPath;
using ProgramFolder::BuildPath;
using ProgramFolder::EnsureBuildFolder;
using ProgramFolder::SetAppPath;

// ShowForm: loads the form if it is not loaded yet (its load step runs then,
// and only then) and shows it as a child of the main window; a form already
// open is only brought to the front and activated. Needs the main window.
template <class F>
F* ShowForm() {
    return static_cast<F*>(frmMain::Instance()->ShowForm(typeid(F), [] { return new F; }));
}

// The loaded instance of a form, or null.
template <class F>
F* LoadedForm() {
    frmMain* main = frmMain::Instance();
    return main ? static_cast<F*>(main->LoadedForm(typeid(F))) : nullptr;
}

// Places a form over the middle of the main window, 500 twips above centre.
void CenterForm(Form* form);

// The level-set window's save question, asked when it closes (for any
// reason) and before Open replaces its text. Nothing is asked when the text
// has no unsaved changes. Yes saves (through Save As when the level set has
// no file yet), No drops the changes, Cancel keeps the window. True when the
// window may go: nothing to ask, No, or Yes and the text was saved.
bool ConfirmCloseLevelSet();

} // namespace modGloabals
