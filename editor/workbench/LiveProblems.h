#pragma once
// The problems of the level set in the level-set window, shown while it is
// typed: the checks of the document's model (levelset/DocumentModel.h), and
// after a pause in typing the assembler's own messages (core/
// BackgroundAssembly.h). Each shows as a wavy underline under its columns
// (red for an error, amber for a warning; a dotted line for a note), a mark
// beside its line number, its message as the tool tip over either, a row
// of the diagnostics panel after the kit's messages, and in the count of
// the status bar. Colours are made from the window's palette.
#include "core/LevelSetChecks.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QPainter;
class QPlainTextEdit;
class QTimer;

namespace vantrel {

class BackgroundAssembly;
class DiagnosticsPanel;
class DocumentModel;
class LevelSetDocument;
class LineNumberGutter;
class ProblemOverlay;
struct Diagnostic;

class LiveProblems : public QObject {
    Q_OBJECT
public:
    explicit LiveProblems(QObject* parent = nullptr);
    ~LiveProblems() override;

    // Shows the problems of `document`'s text in `edit`, beside `gutter`
    // (may be null) and in `panel`; Detach lets go of them.
    void Attach(QPlainTextEdit* edit, LevelSetDocument* document, LineNumberGutter* gutter, DiagnosticsPanel* panel);
    void Detach();

    DocumentModel* Model() const;
    BackgroundAssembly* Assembly() const { return assembly_; }
    // The problems now, by line (none when nothing is attached).
    const std::vector<Problem>& Problems() const;
    int Count(Severity severity) const;
    // The problems at a place of the text (0-based line and column): those
    // whose columns hold it, or every one on the line that is about the
    // whole line.
    std::vector<Problem> ProblemsAt(int line, int column) const;
    // The tool tip of a place: its problems' messages; empty when none.
    QString TipAt(int line, int column) const;
    // The first of a line's problems, the most severe; null when none.
    const Problem* WorstOnLine(int line) const;
    // The text holds blanks only (a new level set): no problem is shown.
    bool IsBlank() const;

    // The colour of a severity, made from a palette: a red, an amber and a
    // grey that stand out against its base colour as its text does.
    static QColor Colour(const QPalette& palette, Severity severity);
    // A line's mark in the gutter: a disc, a triangle or a small diamond.
    static void PaintMark(QPainter& painter, const QRect& box, Severity severity, const QPalette& palette);

signals:
    // The problems changed (after the panel and the marks were told).
    void Changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override; // tool tips over the underlines

private:
    void ProblemsChanged();
    void TextChanged();
    void FillPanel();
    Diagnostic RowOf(const Problem& p) const;
    static QColor MakeColour(const QPalette& palette, Severity severity);
    bool Showing() const;
    void NoteBlank();

    QPointer<QPlainTextEdit> edit_;
    QPointer<LevelSetDocument> document_;
    QPointer<LineNumberGutter> gutter_;
    QPointer<DiagnosticsPanel> panel_;
    QPointer<DocumentModel> model_;
    QPointer<ProblemOverlay> overlay_;
    BackgroundAssembly* assembly_;
    QTimer* panelSoon_;  // the panel's rows, once typing pauses a moment
    bool blank_ = false; // the text is blanks only
    QList<QMetaObject::Connection> attached_;
};

} // namespace vantrel
