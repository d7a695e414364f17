#include "compile/frmCompile.h"

#include "core/KitFiles.h"
#include "core/modWizard.h"
#include "platform/process.h"
#include "ui/AccessibleNames.h"
#include "ui/Icons.h"
#include "ui/modGloabals.h"
#include "ui/twips.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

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
    // The window takes the keyboard itself (its report only shows after a
    // failure), so Esc reaches it; a screen reader hears its caption and
    // the status.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QString::fromLatin1(kCaption));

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
    setAccessibleDescription(lblStatus->text());

    txtReport = new QPlainTextEdit(this);
    txtReport->setReadOnly(true);
    txtReport->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    NameScrollArea(txtReport, QStringLiteral("Compile report"),
                   QStringLiteral("Why the compile failed: the missing models and the build kit's messages"));
    twips::Place(txtReport, 120, kReportTop, 4455, kReportHeight);
    txtReport->hide();

    lblWarnings = new QLabel(this);
    lblWarnings->setObjectName(QStringLiteral("lblWarnings"));
    lblWarnings->setTextFormat(Qt::PlainText);
    lblWarnings->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Two lines' room between the status and the buttons, for a larger font.
    lblWarnings->setWordWrap(true);
    twips::Place(lblWarnings, 120, 705, 4455, 585);
    lblWarnings->hide();

    cmdOpenFolder = new QPushButton(tr("&Open Folder"), this);
    cmdOpenFolder->setObjectName(QStringLiteral("cmdOpenFolder"));
    cmdOpenFolder->setAccessibleName(tr("Open Folder"));
    cmdOpenFolder->setToolTip(tr("The build folder, with a folder of programs for each calculator"));
    twips::Place(cmdOpenFolder, 780, 1305, 1845, 375);
    cmdOpenFolder->hide();
    connect(cmdOpenFolder, &QPushButton::clicked, this, &frmCompile::cmdOpenFolder_Click);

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
    if (!waiting_) SetStatus(QString::fromLatin1(kCompiling));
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
    if (!waiting_) SetStatus(QString::fromLatin1(kCompiling));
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
    cmdOpenFolder->hide();
    lblWarnings->hide();
    warnings_.clear();
    txtReport->hide();
    txtReport->clear();
    SetOuterSizeTwips(kWidth, kHeight);
    SetStatus(QString::fromLatin1(kCompiling));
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
        SetStatus(QString::fromLatin1(kWaiting));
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
    SetStatus(QString::fromLatin1(kCompiling));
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
    SetStatus(QString::fromLatin1(kCleaning));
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

void frmCompile::SetStatus(const QString& text) {
    lblStatus->setText(text);
    setAccessibleDescription(text);
}

void frmCompile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Unload();
        return;
    }
    Form::keyPressEvent(event);
}

void frmCompile::ShowOutcome() {
    if (outcome_.Succeeded()) return ShowFinished();
    SetStatus(QString::fromLatin1(kFailed));
    txtReport->setAccessibleDescription(
        QStringLiteral("Why the compile failed: the missing models and the build kit's messages"));
    txtReport->setPlainText(outcome_.FailureReport());
    txtReport->show();
    SetOuterSizeTwips(kWidth, kHeightWithReport);
}

void frmCompile::ShowFinished() {
    SetStatus(QString::fromLatin1(kFinished));
    // What compiled but is very likely not meant: said under the status, so
    // that nobody sends a shifted picture unwarned; F4 goes to each.
    warnings_ =
        CompileWarnings(QString::fromStdU16String(level_.Address), outcome_.kitMessages, KitFiles::ReadForEditor());
    QStringList report;
    report << tr("The programs, each in its calculator's folder of %1:")
                  .arg(QDir::toNativeSeparators(modGloabals::BuildPath()));
    const QLocale locale;
    // Each program's calculator, file name and size, in columns (the
    // report's font is the fixed one); short, so they seldom wrap.
    const std::vector<ProgramMade> programs = ProgramsMade(outcome_.collection);
    qsizetype nameWidth = 0;
    for (const ProgramMade& p : programs) nameWidth = std::max(nameWidth, QFileInfo(p.path).fileName().size());
    for (const ProgramMade& p : programs) {
        const QString size = p.size < 0    ? tr("cannot be read")
                             : p.size == 1 ? tr("1 byte")
                                           : tr("%1 bytes").arg(locale.toString(p.size));
        report << QStringLiteral("  %1 %2 %3")
                      .arg(p.calculator.leftJustified(10), QFileInfo(p.path).fileName().leftJustified(nameWidth), size);
    }
    if (!warnings_.isEmpty()) {
        QStringList lines;
        for (const CompileWarning& w : warnings_)
            if (!lines.contains(QString::number(w.line))) lines << QString::number(w.line);
        const int n = int(warnings_.size());
        const QString where =
            lines.size() == 1 ? tr("line %1").arg(lines.front())
            : lines.size() <= 4
                ? tr("lines %1 and %2").arg(lines.mid(0, lines.size() - 1).join(QStringLiteral(", ")), lines.back())
                : tr("lines %1, ...").arg(lines.mid(0, 3).join(QStringLiteral(", ")));
        lblWarnings->setText(n == 1 ? tr("1 warning: %1 (F4 goes to it)").arg(where)
                                    : tr("%1 warnings: %2 (F4 goes to each)").arg(n).arg(where));
        lblWarnings->show();
        report << QString()
               << (n == 1 ? tr("1 warning: it compiled, but this is very likely not what you meant:")
                          : tr("%1 warnings: it compiled, but these are very likely not what you meant:").arg(n));
        for (const CompileWarning& w : warnings_) report << tr("  line %1: %2").arg(w.line).arg(w.message);
    }
    txtReport->setAccessibleDescription(tr("The programs made, with their sizes, and the level set's warnings"));
    txtReport->setPlainText(report.join(u'\n'));
    txtReport->show();
    setAccessibleDescription(lblWarnings->isHidden() ? lblStatus->text()
                                                     : lblStatus->text() + QStringLiteral(". ") + lblWarnings->text());
    cmdOpenFolder->show();
    // The next step, for whoever sends programs to calculators.
    if (isSignalConnected(QMetaMethod::fromSignal(&frmCompile::SendRequested))) cmdSend->show();
    SetOuterSizeTwips(kWidth, kHeightWithReport);
}

void frmCompile::cmdOpenFolder_Click() {
    // The desktop's file manager (through the desktop's own URL handling):
    // the build folder, which holds a folder per calculator.
    QDesktopServices::openUrl(QUrl::fromLocalFile(modGloabals::BuildPath()));
}

} // namespace vantrel
