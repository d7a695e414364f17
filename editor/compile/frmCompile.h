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
    // The failure report: why, the missing models, the kit's messages.
    QPlainTextEdit* txtReport = nullptr;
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

signals:
    // After each compile's collection.
    void CompileEnded();
    // The Send button was pressed: send the programs of CompiledLevel().
    void SendRequested();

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
    std::deque<kestrix::FileData> queue_;
};

} // namespace vantrel
