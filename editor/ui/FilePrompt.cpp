/*
 * Sends every open or save request through PromptForFile, which passes it to the installed handler
 * or, when none is installed, to a modal QFileDialog. The handler lives in one function-local
 * static. SetFilePromptHandler swaps it. FilePromptRecorder installs a scripted handler for its
 * own lifetime. CommonDialog packs its public properties into a request and keeps the answer in
 * FileName.
 */
#include "ui/FilePrompt.h"

#include "ui/FormHost.h"
#include "ui/WindowSystem.h"

#include <QApplication>
#include <QFileDialog>

namespace vantrel {
namespace {

// Created on first use. An empty std::function means no handler is installed, which PromptForFile
// tests before calling it.
FilePromptHandler& Handler() {
    static FilePromptHandler handler;
    return handler;
}

QString ShowQtDialog(const FilePromptRequest& request) {
    // Parenting to the active modal widget keeps the dialog above a dialog that is already open.
    // Without one, the host's dialog parent is used.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = Host().DialogParent();
    QFileDialog dialog(parent);
    const bool save = request.kind == FilePromptRequest::Kind::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setWindowTitle(save ? QStringLiteral("Save As") : QStringLiteral("Open"));
    dialog.setNameFilters(QtNameFilters(request.filter));
    dialog.setDefaultSuffix(request.defaultExt);
    if (!request.initialDir.isEmpty()) dialog.setDirectory(request.initialDir);
    // Qt's overwrite question is switched off unless the OverwritePrompt bit (2) is set in the
    // request's flags.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(request.flags & CommonDialog::OverwritePrompt));
    const int result = dialog.exec();
    // Runs whether the dialog was accepted or cancelled.
    HandBackKeyboard(parent);
    // A cancel and an accepted dialog with no selection both give an empty path.
    if (result != QDialog::Accepted) return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

} // namespace

QString PromptForFile(const FilePromptRequest& request) {
    if (Handler()) return Handler()(request);
    return ShowQtDialog(request);
}

FilePromptHandler SetFilePromptHandler(FilePromptHandler handler) {
    // The stored handler is moved out before the new one is moved in, so the caller gets the
    // previous one back. That may be empty.
    FilePromptHandler old = std::move(Handler());
    Handler() = std::move(handler);
    return old;
}

QStringList QtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in pairs, description then patterns. A trailing description with no pattern
    // part is dropped. For example, "Text|*.txt;*.log|All|*.*" gives "Text (*.txt *.log)" and "All
    // (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

FilePromptRecorder::FilePromptRecorder() {
    // The handler holds `this`. That is sound only because the recorder cannot be copied and the
    // destructor puts old_ back.
    old_ = SetFilePromptHandler([this](const FilePromptRequest& request) {
        requests_.push_back(request);
        // Once the script runs out, every further prompt is answered as a cancel, yet each one is
        // still recorded.
        if (script_.empty()) return QString();
        QString answer = script_.front();
        script_.pop_front();
        return answer;
    });
}

FilePromptRecorder::~FilePromptRecorder() { SetFilePromptHandler(std::move(old_)); }

QString CommonDialog::ShowOpen() { return Show(FilePromptRequest::Kind::Open); }
QString CommonDialog::ShowSave() { return Show(FilePromptRequest::Kind::Save); }

QString CommonDialog::Show(FilePromptRequest::Kind kind) {
    // The brace list follows FilePromptRequest's member order: kind, filter, defaultExt,
    // initialDir, flags.
    FileName = PromptForFile({kind, Filter, DefaultExt, InitDir, Flags});
    return FileName;
}

} // namespace vantrel
