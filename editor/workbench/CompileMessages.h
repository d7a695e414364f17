#pragma once
// Compiling from the workbench, and the kit's messages. Build > Compile This
// Level Set saves the open level set (asking for a name as Save does) and
// compiles it through the compile window. When a compile window's compile
// ends, the kit's `NAME.crv:LINE: message` lines go to the diagnostics panel,
// which comes up when the compile failed with messages; a message chosen
// there opens its file in the level-set window at its line, and marks it.
#include "workbench/DiagnosticsPanel.h"

#include <QObject>

namespace vantrel {

class frmCompile;
class Workbench;
class WorkbenchHost;

class CompileMessages : public QObject {
    Q_OBJECT
public:
    CompileMessages(Workbench& workbench, WorkbenchHost* host);

    // Listens to a compile window loaded into the main window.
    void Listen(frmCompile* compile);

    // Build > Compile This Level Set.
    void CompileThisLevelSet();
    // Build > Send to Calculator...: saves the open level set as Compile
    // This Level Set does, then opens the send window for it.
    void SendThisLevelSet();
    // The send window for a level set (the compile window's Send button);
    // one already sending only comes to the front.
    void ShowSendWindow(const QString& levelSet);
    // A diagnostic's line: opens its file in the level-set window if needed
    // (asking first about unsaved changes, as Open does), puts the cursor at
    // the start of the line and marks it. False when it could not.
    bool GoToDiagnostic(const Diagnostic& diagnostic);
    // The file a kit message names: the level set itself, or a file the
    // level set reads (beside it, or in the program folder). Empty for a
    // file outside the program folder, which is shown but never opened.
    QString DiagnosticPath(const QString& file, const QString& levelFolder, const QString& levelPath) const;

    // Whether the last compile left messages to step through.
    bool HasMessages() const;

    // The text of the level set at `path` changed in the window: a report
    // of its compile that finished ("NAME.crv compiled.") is taken away.
    void TextChanged(const QString& path);

signals:
    // The messages shown changed (a compile ended).
    void MessagesChanged();

private:
    void CompileEnded(frmCompile* compile);

    Workbench& workbench_;
    WorkbenchHost* host_;
    QString succeeded_; // the level set of the compile shown, when it finished
};

} // namespace vantrel
