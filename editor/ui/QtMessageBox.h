#pragma once
// The editor's message-box handler: every platform::MessageBox call shows a
// modal QMessageBox over the active window.
namespace vantrel {

void InstallQtMessageBox();

} // namespace vantrel
