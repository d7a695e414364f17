#include "compile/frmCompile.h"

#include "core/modWizard.h"
#include "platform/process.h"
#include "ui/Icons.h"
#include "ui/modGloabals.h"
#include "ui/twips.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace vantrel {

namespace {

const char* const kCaption = "Compile Level";
const char* const kBeginning = "Begining Compile...";
const char* const kCompiling = "Compiling...";
const char* const kCleaning = "Cleaning up...";
const char* const kFinished = "Compile Finished";
const char* const kFailed = "Compile Failed";
const char* const kWaiting = "Waiting for another compile...";

// How often a waiting compile tries the build lock again.
constexpr int kWaitPollMs = 100;
// How long closing the window waits for a stopped kit to clear up before
// the build lock goes to the next compile.
constexpr std::chrono::seconds kStopGrace{5};

// Outer sizes in twips: the window as laid out, and grown to show a report.
constexpr int kWidth = 4800;
constexpr int kHeight = 2205;
constexpr int kReportTop = 1800;
constexpr int kReportHeight = 2280;
constexpr int kHeightWithReport = kHeight + kReportHeight + 90;

} // namespace

frmCompile::frmCompile(QWidget* parent) : Form(parent) {
    setWindowTitle(QString::fromLatin1(kCaption));

    lblStatus = new QLabel(QString::fromLatin1(kBeginning), this);
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblStatus->setWordWrap(true);
    // Where Times New Roman is missing, fontconfig gives its metric twin
    // (Liberation Serif).
    QFont big(QStringLiteral("Times New Roman"), 24);
    big.setStyleHint(QFont::Serif);
    lblStatus->setFont(big);
    twips::Place(lblStatus, 120, 120, 4455, 1575);

    txtReport = new QPlainTextEdit(this);
    txtReport->setReadOnly(true);
    txtReport->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    twips::Place(txtReport, 120, kReportTop, 4455, kReportHeight);
    txtReport->hide();

    cmdSend = new QPushButton(QStringLiteral("Send to &Calculator..."), this);
    cmdSend->setObjectName(QStringLiteral("cmdSend"));
    cmdSend->setAccessibleName(QStringLiteral("Send to Calculator"));
    twips::Place(cmdSend, 2730, 1305, 1845, 375);
    cmdSend->hide();
    connect(cmdSend, &QPushButton::clicked, this, &frmCompile::SendRequested);

    tmrCompile = new QTimer(this);
    tmrCompile->setSingleShot(true);
    tmrCompile->setInterval(modCompiler::KitTimeLimit);
    connect(tmrCompile, &QTimer::timeout, this, &frmCompile::tmrCompile_Timer);

    tmrWait = new QTimer(this);
    tmrWait->setInterval(kWaitPollMs);
    connect(tmrWait, &QTimer::timeout, this, &frmCompile::tmrWait_Timer);
}

frmCompile::~frmCompile() {
    // Closing the window (or the editor) gives up the compile: the script's
    // runner stops the kit's whole process group, nothing of the run is
    // collected, and then the build lock is given back. Processes that do
    // not end in time keep it until they do; the next compile takes it over.
    if (!running_ || waiting_ || run_.pid == 0) return;
    platform::StopProcess(run_.pid);
    const std::optional<int> status = platform::WaitForProcess(run_.pid, kStopGrace);
    if (status) modCompiler::DiscardOutputs(run_.fname);
    if (lock_ && modCompiler::MayOutliveScript(status)) lock_->Abandon();
}

void frmCompile::Form_Load() {
    loaded_ = true;
    setWindowIcon(ResourceIcon(103));
    SetOuterSizeTwips(kWidth, kHeight);
    if (Remote) return;
    CompileWizardLevelSet();
}

void frmCompile::CompileWizardLevelSet() {
    // The level set the wizard has just left in the build folder.
    const kestrix::FileData level =
        modCompiler::LevelRecord(modGloabals::BuildPath(), modWizard::LevelName + QStringLiteral(".crv"));
    FName = modCompiler::BaseName(QString::fromStdU16String(level.Name));
    // Never the last compile's result: this one is on its way.
    if (!waiting_) lblStatus->setText(QString::fromLatin1(kCompiling));
    Compile(level);
}

void frmCompile::EnsureLoaded() {
    if (loaded_) return;
    // The chooser made this window before it loads: the host takes it as
    // the form to show.
    Host().ShowForm(typeid(frmCompile), [this] { return this; });
}

void frmCompile::RemoteCompile(const kestrix::FileData& file) {
    FName = modCompiler::BaseName(QString::fromStdU16String(file.Name));
    EnsureLoaded();
    if (!waiting_) lblStatus->setText(QString::fromLatin1(kCompiling));
    Compile(file);
}

void frmCompile::Compile(const kestrix::FileData& level) {
    if (running_) {
        // One kit at a time in Build/Tools: this one starts when the
        // running one has been collected.
        queue_.push_back(level);
        return;
    }
    StartRun(level);
}

void frmCompile::StartRun(const kestrix::FileData& level) {
    level_ = level;
    cmdSend->hide();
    txtReport->hide();
    txtReport->clear();
    SetOuterSizeTwips(kWidth, kHeight);
    lblStatus->setText(QString::fromLatin1(kCompiling));
    running_ = true;
    stopped_ = false;

    const QString fname = modCompiler::BaseName(QString::fromStdU16String(level.Name));
    // A level set that cannot be compiled is told so without waiting.
    if (const QString why = modCompiler::CheckLevel(level); !why.isEmpty()) return EndUnstarted(fname, why);
    modCompiler::BuildLockTry attempt = modCompiler::TryBuildLock();
    if (!attempt.error.isEmpty()) return EndUnstarted(fname, attempt.error);
    if (attempt.Busy()) {
        // Another editor or `vantrel --compile` is compiling in this program
        // folder: this one follows it, for as long as a kit may run.
        waiting_ = true;
        pending_ = level;
        lblStatus->setText(QString::fromLatin1(kWaiting));
        tmrCompile->start();
        tmrWait->start();
        return;
    }
    lock_ = std::move(attempt.lock);
    Launch(level);
}

void frmCompile::tmrWait_Timer() {
    if (!waiting_) return tmrWait->stop();
    modCompiler::BuildLockTry attempt = modCompiler::TryBuildLock();
    if (attempt.Busy()) return;
    waiting_ = false;
    tmrWait->stop();
    tmrCompile->stop();
    const kestrix::FileData level = pending_;
    pending_ = {};
    if (!attempt.error.isEmpty())
        return EndUnstarted(modCompiler::BaseName(QString::fromStdU16String(level.Name)), attempt.error);
    lock_ = std::move(attempt.lock);
    lblStatus->setText(QString::fromLatin1(kCompiling));
    Launch(level);
}

void frmCompile::EndUnstarted(const QString& fname, const QString& why) {
    run_ = {};
    run_.fname = fname;
    run_.error = why;
    ScriptEnded(++token_, -1);
}

void frmCompile::Launch(const kestrix::FileData& level) {
    run_ = modCompiler::CompileLevel(level, lock_.get());
    const quint64 token = ++token_;
    if (!run_.error.isEmpty()) {
        ScriptEnded(token, -1);
        return;
    }
    tmrCompile->start();
    // The end is reported on another thread; it is handled here, on ours.
    QPointer<frmCompile> self(this);
    auto ended = [self, token](int status) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, token, status] {
                if (self) self->ScriptEnded(token, status);
            },
            Qt::QueuedConnection);
    };
    if (!platform::WhenProcessEnds(run_.pid, ended)) ended(-1); // nothing of ours runs
}

void frmCompile::tmrCompile_Timer() {
    if (waiting_) {
        // The other compile kept the build lock for longer than a kit may run.
        waiting_ = false;
        tmrWait->stop();
        const QString fname = modCompiler::BaseName(QString::fromStdU16String(pending_.Name));
        pending_ = {};
        return EndUnstarted(fname, modCompiler::LockWaitFailure(tmrCompile->intervalAsDuration()));
    }
    if (running_ && !stopped_) stopped_ = platform::StopProcess(run_.pid);
}

void frmCompile::ScriptEnded(quint64 token, int status) {
    if (token != token_ || !running_) return;
    tmrCompile->stop();
    lblStatus->setText(QString::fromLatin1(kCleaning));
    outcome_ = modCompiler::FinishRun(run_, status, stopped_, tmrCompile->intervalAsDuration());
    // Collected: the next compile in this program folder may start, once
    // whatever a killed runner left has ended.
    if (lock_ && run_.pid != 0 && modCompiler::MayOutliveScript(status)) lock_->Abandon(modCompiler::StragglerGrace);
    lock_.reset();
    run_ = {};
    running_ = false;
    ++ended_;
    ShowOutcome();
    emit CompileEnded();

    if (!queue_.empty()) {
        const kestrix::FileData next = queue_.front();
        queue_.pop_front();
        StartRun(next);
    }
}

void frmCompile::ShowOutcome() {
    if (outcome_.Succeeded()) {
        lblStatus->setText(QString::fromLatin1(kFinished));
        // The next step, for whoever sends programs to calculators.
        if (isSignalConnected(QMetaMethod::fromSignal(&frmCompile::SendRequested))) cmdSend->show();
        return;
    }
    lblStatus->setText(QString::fromLatin1(kFailed));
    txtReport->setPlainText(outcome_.FailureReport());
    txtReport->show();
    SetOuterSizeTwips(kWidth, kHeightWithReport);
}

} // namespace vantrel
