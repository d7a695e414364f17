#pragma once
// The editor's open and save dialogs.
//
// Every file dialog goes through PromptForFile(): the editor shows a
// QFileDialog; tests install a FilePromptRecorder that answers from a script,
// so no test waits on a modal loop. CommonDialog is the shared dialog of the
// main window (`cdlMain`), prepared through its properties and shown with
// ShowOpen or ShowSave.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace vantrel {

struct FilePromptRequest {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    QString filter;     // "Description|pattern|Description|pattern..."
    QString defaultExt; // added to a typed name that has no extension
    QString initialDir;
    int flags = 0; // CommonDialog::OverwritePrompt
};

// The chosen file's full path, or an empty text when the user cancelled.
using FilePromptHandler = std::function<QString(const FilePromptRequest&)>;

QString PromptForFile(const FilePromptRequest& request);
// Installs a handler (an empty one restores the QFileDialog) and returns the old one.
FilePromptHandler SetFilePromptHandler(FilePromptHandler handler);

// "Corvane Source Files|*.crv|All Files|*.*" as Qt name filters:
// "Corvane Source Files (*.crv)", "All Files (*)" ("*.*" means every file).
QStringList QtNameFilters(const QString& filter);

// Records every dialog while it lives and answers from a script (first
// queued answer first); with the script empty it cancels. Restores the
// previous handler when destroyed.
class FilePromptRecorder {
public:
    FilePromptRecorder();
    ~FilePromptRecorder();
    FilePromptRecorder(const FilePromptRecorder&) = delete;
    FilePromptRecorder& operator=(const FilePromptRecorder&) = delete;

    void Answer(const QString& path) { script_.push_back(path); }
    void Cancel() { script_.push_back(QString()); }
    const std::vector<FilePromptRequest>& Requests() const { return requests_; }

private:
    std::deque<QString> script_;
    std::vector<FilePromptRequest> requests_;
    FilePromptHandler old_;
};

// The common dialog: properties set before it is shown, FileName after.
class CommonDialog {
public:
    static constexpr int OverwritePrompt = 2;

    QString DefaultExt;
    QString Filter;
    QString InitDir;
    int Flags = 0;
    QString FileName;

    // Show the dialog; FileName and the result are the chosen path, empty
    // when the user cancelled.
    QString ShowOpen();
    QString ShowSave();

private:
    QString Show(FilePromptRequest::Kind kind);
};

} // namespace vantrel
