#pragma once
// The diagnostics panel: the build kit's `NAME.crv:LINE: message` lines from
// the last compile, one row each (file, line, message). Double-click or
// Enter on a row, or Next / Previous Message (F4 / Shift+F4), asks for the
// line to be shown.
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QTreeWidget;

// The workbench's window test reaches the controls.
class WorkbenchWindow;

namespace vantrel {

struct Diagnostic {
    QString file;    // as the kit names it: "TYPO    .crv"
    int line = 0;    // 1-based
    QString message; // the rest of the kit's line
    QString path;    // the file's full path, when known
    bool operator==(const Diagnostic&) const = default;
};

// The kit's `FILE:LINE: message` lines in a compile's messages, in order;
// other lines (the missing models, notes without a line) are left out.
QList<Diagnostic> ParseKitMessages(const QString& messages);

class DiagnosticsPanel : public QWidget {
    Q_OBJECT
public:
    explicit DiagnosticsPanel(QWidget* parent = nullptr);

    // Shows the messages of a compile of `levelSet` (its file name).
    void ShowCompile(const QString& levelSet, bool succeeded, const QList<Diagnostic>& messages);
    void Clear();

    const QList<Diagnostic>& Messages() const { return messages_; }
    int CurrentRow() const;
    void SetCurrentRow(int row);
    // Goes to the next (previous) message, round from the last to the first,
    // and asks for it to be shown. False when there are none.
    bool Next();
    bool Previous();
    // Asks for the current row's message to be shown.
    void ActivateCurrent();

    // The list of messages (a stop of the keyboard's way through the panels).
    QTreeWidget* List() const { return lstMessages; }

signals:
    void Activated(const vantrel::Diagnostic& diagnostic);

private:
    bool Step(int by);

    friend class ::WorkbenchWindow;
    QLabel* lblSummary = nullptr;
    QTreeWidget* lstMessages = nullptr;
    QList<Diagnostic> messages_;
};

} // namespace vantrel
