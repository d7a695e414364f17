#pragma once
// frmCompile: the compile window. It writes and starts the build script for
// one level set (modCompiler) and shows how the compile goes; when the
// script's process ends it collects the programs and tells the truth about
// them: "Compile Finished" only when all five were collected, otherwise
// "Compile Failed" with the missing models and the kit's messages.
//
// Opened by the finish window (ShowForm: the load step compiles the
// wizard's level set) or by the compile chooser (Remote set first, then
// RemoteCompile). A compile asked for while one is running starts when that
// one has been collected; so does the finish window's Compile when this
// window is already open. A compile first takes the program folder's build
// lock (modCompiler::BuildLockPath): while another editor or a
// `vantrel --compile` holds it, the window says that it waits, and gives up
// after the kit's time limit.
#include "core/CompileReport.h"
#include "core/modCompiler.h"
#include "ui/Form.h"

#include <deque>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace vantrel {

class frmCompile : public Form {
    Q_OBJECT
public:
    explicit frmCompile(QWidget* parent = nullptr);
    ~frmCompile() override; // a kit still running is stopped

    void Form_Load() override;
    bool IsDialogLike() const override { return true; }

    // True when the chooser opens the window for a compile; set before the
    // window loads, so its load step compiles nothing.
    bool Remote = false;
    // The base name of the level set compiled last.
    QString FName;

    // Compiles `file` (from the chooser): loads and shows the window if
    // needed, then writes and starts the build script.
    void RemoteCompile(const kestrix::FileData& file);

    // Compiles the level set the wizard has just written (LevelName +
    // ".crv" in the build folder): the load step's compile, and the finish
    // window's when this window is already open.
    void CompileWizardLevelSet();

    QLabel* lblStatus = nullptr;
    // The watchdog: started with each script, it stops a kit still running
    // after modCompiler::KitTimeLimit. While the window waits for the build
    // lock it bounds the wait instead.
    QTimer* tmrCompile = nullptr;
    // While another compile holds the build lock: tries it again.
    QTimer* tmrWait = nullptr;
    // The report: after a failure why, the missing models and the kit's
    // messages; after "Compile Finished" the level set's warnings and each
    // program made, with its calculator and size.
    QPlainTextEdit* txtReport = nullptr;
    // Under "Compile Finished": how many warnings, and on which lines
    // ("2 warnings: lines 58 and 119"); hidden when there are none.
    QLabel* lblWarnings = nullptr;
    // "Open Folder", after "Compile Finished": the build folder, which holds
    // a folder of programs per calculator, in the desktop's file manager.
    QPushButton* cmdOpenFolder = nullptr;
    // "Send to Calculator...", shown only when a compile ends with
    // "Compile Finished" and someone sends (the workbench listens to
    // SendRequested).
    QPushButton* cmdSend = nullptr;

    // True from a compile's start (waiting included) to its collection.
    bool IsCompiling() const { return running_; }
    int CompilesEnded() const { return ended_; }
    const modCompiler::Outcome& LastOutcome() const { return outcome_; }
    // The level set of the compile running, or of the last one when none runs.
    const kestrix::FileData& CompiledLevel() const { return level_; }
    // The warnings of the last compile that finished (none after a failure).
    const QList<CompileWarning>& Warnings() const { return warnings_; }

signals:
    // After each compile's collection.
    void CompileEnded();
    // The Send button was pressed: send the programs of CompiledLevel().
    void SendRequested();

protected:
    // Esc closes the window, as its close box does: a running compile is
    // stopped and nothing of it kept.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void EnsureLoaded();
    void Compile(const kestrix::FileData& level);
    void StartRun(const kestrix::FileData& level);
    void Launch(const kestrix::FileData& level);
    void EndUnstarted(const QString& fname, const QString& why);
    void ScriptEnded(quint64 token, int status);
    void tmrCompile_Timer();
    void tmrWait_Timer();
    void ShowOutcome();
    void ShowFinished();
    void cmdOpenFolder_Click();
    // The status line, told to screen readers as the window's description.
    void SetStatus(const QString& text);

    bool loaded_ = false;
    bool running_ = false;
    bool waiting_ = false;
    bool stopped_ = false;
    kestrix::FileData pending_; // the level set waiting for the build lock
    kestrix::FileData level_;   // the level set of the compile running or ended last
    std::unique_ptr<modCompiler::BuildLock> lock_;
    quint64 token_ = 0;
    int ended_ = 0;
    modCompiler::BuildRun run_;
    modCompiler::Outcome outcome_;
    QList<CompileWarning> warnings_;
    std::deque<kestrix::FileData> queue_;
};

} // namespace vantrel
