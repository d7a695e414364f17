#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C in the terminal) end
// the editor through its normal close rather than at once: the unsaved
// text goes to its recovery file first, and the close asks nothing (no one
// may be there to answer), so the text is offered at the next start. A
// second signal while the editor is closing ends it at once.
namespace vantrel {

class frmMain;

// Installs the handlers; they only note the signal for the event loop.
void CatchEndingSignals();
// From now on a signal closes `main` as described.
void CloseOnEndingSignal(frmMain& main);
// The signal that ended the editor, or 0.
int EndingSignal();

} // namespace vantrel
