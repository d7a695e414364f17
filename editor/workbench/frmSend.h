#pragma once
// frmSend: Build > Send to Calculator... and the compile window's Send
// button. Sends the open level set's program for one calculator over a link
// cable, as `vantrel --send` does: it first finds and opens the cable (with
// none, it says so and changes nothing), compiles the level set through the
// compile window when its program is missing or older than it, asks a TI-82
// or TI-85 user to put the calculator into its receive mode, then sends with
// a progress bar and Cancel. A silent calculator holding a program of the
// same name is asked about first (replace or cancel).
//
// The link libraries are loaded when the window first sends
// (core/LinkModule.h); the sending runs on a thread of its own, so the
// window and the editor stay alive while the calculator takes its time.
// The model, the cable and the port are remembered in the workbench's
// settings.
#include "core/LinkModule.h"
#include "ui/Form.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace vantrel {

class frmCompile;

class frmSend : public Form {
    Q_OBJECT
public:
    explicit frmSend(QWidget* parent = nullptr);
    ~frmSend() override; // a send still running is cancelled first

    void Form_Load() override;
    bool IsDialogLike() const override { return true; }

    // The level set whose program is sent.
    void SetLevelSet(const QString& path);
    QString LevelSet() const { return level_; }

    // Send (and Continue, for a calculator that must be made to receive).
    void Send();
    // Cancel while sending; otherwise nothing.
    void CancelSend();
    bool IsBusy() const { return state_ != State::Idle; }

    // The last send's outcome, and how many have ended.
    const link::Result& LastResult() const { return result_; }
    int SendsEnded() const { return ended_; }

    // How long the calculator may take to answer, in tenths of a second
    // (0: the link library's own). The tests' fake calculator runs on a busy
    // machine.
    int TimeoutTenths = 0;

    QLabel* lblLevelSet = nullptr;
    QLabel* lblProgram = nullptr;
    QComboBox* cboModel = nullptr;
    QComboBox* cboCable = nullptr;
    QSpinBox* spnPort = nullptr;
    QLabel* lblInstructions = nullptr; // what to do on a calculator that must be made to receive
    QProgressBar* prgSend = nullptr;
    QPlainTextEdit* txtStatus = nullptr; // what happens, and what to check when it failed
    QLabel* imgStatus = nullptr;         // how the last send ended: an error's icon, or a sent one's
    QPushButton* cmdSend = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdClose = nullptr;

signals:
    // Each time a send has ended (sent, failed or cancelled).
    void SendEnded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum class State { Idle, Opening, Compiling, Ready, Sending };
    class Relay;

    const link::ModelInfo& Model() const;
    link::Connection Connection() const;
    void ModelChanged();
    void CableChanged();
    void Remember() const;
    void UpdateProgram();
    void UpdateButtons();
    void SetStatus(const QString& text);
    // The icon and the status's colour of an `ended` send's outcome; none
    // while a send runs.
    void ShowOutcome(link::Outcome outcome, bool ended);

    void Opened(const link::Result& result);
    void Compile();
    void CompileEnded(frmCompile* compile);
    void AskReady();
    void StartSending();
    void Finish(const link::Result& result);
    void Run(std::function<link::Result()> work, void (frmSend::*done)(const link::Result&));
    void Join();
    bool AskReplace(const QString& name, const QString& calculator);

    QString level_;
    State state_ = State::Idle;
    link::Result result_;
    int ended_ = 0;
    std::unique_ptr<link::Session> session_;
    std::unique_ptr<Relay> relay_;
    std::thread worker_;
    QMetaObject::Connection compileEnded_, compileGone_;
    bool loading_ = true;
};

} // namespace vantrel
