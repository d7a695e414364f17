#pragma once
// The diagnostics panel: the build kit's `NAME.crv:LINE: message` lines from
// the last compile, one row each (file, line, message), and after them the
// problems found in the text while it is typed (the checks and the
// assembler's own messages), each row with its severity and where it came
// from. Double-click or Enter on a row, or Next / Previous Message (F4 /
// Shift+F4), asks for the line to be shown.
#include "core/LevelSetChecks.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QTreeWidget;

// The workbench's window tests reach the controls.
class WorkbenchWindow;
class ChecksWindow;

namespace vantrel {

struct Diagnostic {
    QString file;    // as the kit names it: "TYPO    .crv"
    int line = 0;    // 1-based
    QString message; // the rest of the kit's line
    QString path;    // the file's full path, when known
    // A problem of the text in the level-set window, found while typing:
    // its severity, its columns (0-based; a length of 0: the whole line)
    // and where it came from ("check", "assembler"); the kit's messages
    // have the severity their text gives and come from "build kit".
    bool live = false;
    Severity severity = Severity::Error;
    int column = 0;
    int length = 0;
    QString source = QStringLiteral("build kit");
    // What a problem of the text is about, as the line writes it (the
    // characters under its underline); empty for the kit's messages.
    QString subject{};
    bool operator==(const Diagnostic&) const = default;
};

// The rows the panel lists: the kit's messages, then the text's problems,
// a problem that one of the kit's messages tells too (on the same line of
// the same file, as severe, with the same words or naming what the
// problem is about) listed once, where the kit's message stood, with both
// sources ("build kit, check").
QList<Diagnostic> MergeRows(const QList<Diagnostic>& kit, const QList<Diagnostic>& live);
// "build kit, check" from "build kit" and "check" (each source once).
QString JoinSources(const QString& a, const QString& b);

// "error", "warning", "note", as the list shows a row's severity.
QString SeverityText(Severity severity);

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
    // The problems of the text in the level-set window, after the kit's
    // messages; `open` false when no level set is open (nothing is said of
    // its text then).
    void ShowLive(const QList<Diagnostic>& problems, bool open = true);

    // The kit's messages of the last compile.
    const QList<Diagnostic>& Messages() const { return messages_; }
    // Every row: the kit's messages, then the text's problems.
    const QList<Diagnostic>& Rows() const { return rows_; }
    int RowCount() const { return int(rows_.size()); }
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
    // The rows changed (a compile ended, the text's problems changed).
    void RowsChanged();

private:
    bool Step(int by);
    void Fill();

    friend class ::WorkbenchWindow;
    friend class ::ChecksWindow;
    QLabel* lblSummary = nullptr;
    QLabel* lblLive = nullptr;
    QTreeWidget* lstMessages = nullptr;
    QList<Diagnostic> messages_;
    QList<Diagnostic> live_;
    QList<Diagnostic> rows_;
};

} // namespace vantrel
