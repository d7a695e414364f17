#include "workbench/CompileMessages.h"

#include "compile/frmCompile.h"
#include "core/CompileReport.h"
#include "core/modCompiler.h"
#include "levelset/frmLevelSet.h"
#include "ui/modGloabals.h"
#include "workbench/LineNumberGutter.h"
#include "workbench/RecentFiles.h"
#include "workbench/Workbench.h"
#include "workbench/WorkbenchDocks.h"
#include "workbench/WorkbenchHost.h"
#include "workbench/frmSend.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace vantrel {
namespace {

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

} // namespace

CompileMessages::CompileMessages(Workbench& workbench, WorkbenchHost* host)
    : QObject(&workbench), workbench_(workbench), host_(host) {
    connect(workbench_.Docks()->Diagnostics(), &DiagnosticsPanel::Activated, this,
            [this](const Diagnostic& d) { GoToDiagnostic(d); });
}

bool CompileMessages::HasMessages() const { return !workbench_.Docks()->Diagnostics()->Messages().isEmpty(); }

void CompileMessages::Listen(frmCompile* compile) {
    connect(compile, &frmCompile::CompileEnded, this, [this, compile] { CompileEnded(compile); });
    // Its Send button, shown after a compile that finished.
    connect(compile, &frmCompile::SendRequested, this,
            [this, compile] { ShowSendWindow(Q(compile->CompiledLevel().Address)); });
}

void CompileMessages::CompileThisLevelSet() {
    frmLevelSet* window = modGloabals::LoadedForm<frmLevelSet>();
    if (!window) return;
    // Saved first, asking for a name as Save does; a cancelled or failed
    // save compiles nothing.
    if ((window->IsChanged() || window->rtfText->FileName().isEmpty()) && !window->Save()) return;
    const QFileInfo file(window->rtfText->FileName());
    const kestrix::FileData level = modCompiler::LevelRecord(file.absolutePath(), file.fileName());
    QPointer<QWidget> keyboard = QApplication::focusWidget();
    frmCompile* compile = modGloabals::LoadedForm<frmCompile>();
    if (!compile) compile = new frmCompile; // loaded by RemoteCompile
    compile->Remote = true;
    compile->RemoteCompile(level);
    // The compile window comes to the front to show this compile (a new one
    // opens active); the level-set window stays the active one, and the
    // keyboard stays where it was, in the text as a rule.
    if (QMdiSubWindow* sub = window->SubWindow(); sub && host_->WorkArea()->activeSubWindow() != sub)
        host_->WorkArea()->setActiveSubWindow(sub);
    if (QMdiSubWindow* sub = compile->SubWindow()) sub->raise();
    if (keyboard && keyboard->window() == static_cast<QWidget*>(host_->MainWindow()) &&
        !compile->isAncestorOf(keyboard))
        keyboard->setFocus(Qt::OtherFocusReason);
    else
        window->rtfText->setFocus(Qt::OtherFocusReason);
}

void CompileMessages::SendThisLevelSet() {
    frmLevelSet* window = modGloabals::LoadedForm<frmLevelSet>();
    if (!window) return;
    // Saved first, as for Compile This Level Set: what is sent is what the
    // text says.
    if ((window->IsChanged() || window->rtfText->FileName().isEmpty()) && !window->Save()) return;
    ShowSendWindow(QFileInfo(window->rtfText->FileName()).absoluteFilePath());
}

void CompileMessages::ShowSendWindow(const QString& levelSet) {
    frmSend* send = modGloabals::ShowForm<frmSend>();
    if (!send->IsBusy()) send->SetLevelSet(levelSet);
}

QString CompileMessages::DiagnosticPath(const QString& file, const QString& levelFolder,
                                        const QString& levelPath) const {
    if (QFileInfo(levelPath).fileName() == file) return levelPath;
    // Another file the level set reads: beside it, or in the program folder.
    QString path = QDir(levelFolder).filePath(file);
    for (const QString& folder : {levelFolder, modGloabals::AppPath()}) {
        const QString candidate = QDir(folder).filePath(file);
        if (QFileInfo(candidate).isFile()) {
            path = candidate;
            break;
        }
    }
    // The kit reads nothing outside the program folder but the level set
    // itself: a message naming another file is shown, never opened (its
    // name could lead anywhere, "../outside/file").
    if (SameFile(path, levelPath)) return levelPath;
    const QString root = QFileInfo(modGloabals::AppPath()).canonicalFilePath();
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString cleanRoot = QDir::cleanPath(QFileInfo(modGloabals::AppPath()).absoluteFilePath());
    const bool inside = real.isEmpty() ? clean.startsWith(cleanRoot + QLatin1Char('/'))
                                       : !root.isEmpty() && real.startsWith(root + QLatin1Char('/'));
    return inside ? path : QString();
}

void CompileMessages::CompileEnded(frmCompile* compile) {
    const kestrix::FileData level = compile->CompiledLevel();
    const modCompiler::Outcome& outcome = compile->LastOutcome();
    QList<Diagnostic> messages = ParseKitMessages(outcome.kitMessages);
    for (Diagnostic& d : messages) d.path = DiagnosticPath(d.file, Q(level.Path), Q(level.Address));
    // The checks' warnings of what compiled, which the compile window tells
    // under "Compile Finished": F4 goes to them as to the kit's.
    // A line the kit warns of too is one cause, listed once.
    for (const CompileWarning& w : compile->Warnings()) {
        if (w.source != QLatin1String("check")) continue; // the kit's own are among its messages
        Diagnostic d{Q(level.Name), w.line, w.message, Q(level.Address)};
        d.severity = Severity::Warning;
        d.source = w.source;
        const auto kit = std::find_if(messages.begin(), messages.end(), [&](const Diagnostic& m) {
            return m.line == w.line && m.severity == Severity::Warning && m.source == QLatin1String("build kit") &&
                   m.file.compare(d.file, Qt::CaseInsensitive) == 0;
        });
        if (kit != messages.end()) {
            d.source = JoinSources(kit->source, d.source);
            *kit = d;
        } else {
            messages.append(d);
        }
    }
    // A compile that finished stands for the text as it was: the first
    // change of that text in the window takes its report away.
    succeeded_ = outcome.Succeeded() ? Q(level.Address) : QString();
    workbench_.Docks()->Diagnostics()->ShowCompile(Q(level.Name), outcome.Succeeded(), messages);
    if (LineNumberGutter* gutter = workbench_.Gutter())
        gutter->SetMarkedLine(QTextCursor()); // an earlier compile's mark
    if (!outcome.Succeeded() && !messages.isEmpty()) workbench_.Docks()->ShowDiagnostics();
    emit MessagesChanged();
}

void CompileMessages::TextChanged(const QString& path) {
    if (succeeded_.isEmpty() || !SameFile(path, succeeded_)) return;
    succeeded_.clear();
    workbench_.Docks()->Diagnostics()->Clear();
    emit MessagesChanged();
}

bool CompileMessages::GoToDiagnostic(const Diagnostic& diagnostic) {
    if (diagnostic.live) {
        // A problem of the text in the level-set window: to its line and column.
        frmLevelSet* window = workbench_.Window();
        if (!window) return false;
        workbench_.MoveCursorToPlace(diagnostic.line - 1, diagnostic.column, true);
        if (LineNumberGutter* gutter = workbench_.Gutter())
            gutter->SetMarkedLine(window->rtfText->textCursor(), diagnostic.severity);
        return true;
    }
    const QString path = diagnostic.path;
    if (path.isEmpty()) {
        Workbench::Tell(QStringLiteral("The build kit's message names \"%1\", which is not in the program folder: it "
                                       "is not opened.")
                            .arg(diagnostic.file));
        return false;
    }
    frmLevelSet* window = modGloabals::LoadedForm<frmLevelSet>();
    if (!window || !SameFile(window->rtfText->FileName(), path)) {
        if (!QFileInfo(path).isFile()) {
            Workbench::Tell(QStringLiteral("The file \"%1\" is not there any more.").arg(path));
            return false;
        }
        // As File > Open: a changed level set asks first.
        if (!modGloabals::ConfirmCloseLevelSet() || !host_->OpenLevelSetFile(path)) return false;
        window = modGloabals::LoadedForm<frmLevelSet>();
        if (!window) return false;
    }
    workbench_.MoveCursorToLine(diagnostic.line - 1, true);
    LineNumberGutter* gutter = workbench_.Gutter();
    if (gutter && window == workbench_.Window())
        gutter->SetMarkedLine(window->rtfText->textCursor(), diagnostic.severity);
    return true;
}

} // namespace vantrel
