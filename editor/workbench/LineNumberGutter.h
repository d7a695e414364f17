#pragma once
// Line numbers beside a QPlainTextEdit, the current line highlighted (its
// number in bold, the line itself on a band of a faint amber), and one
// marked line (the line a diagnostic led to: beside an error a red dot in
// the gutter and a band of a faint red, beside a warning an amber triangle
// and a band of a faint amber, beside a note a small diamond and no band of
// its own). The colours are the editor's palette's.
//
// The bands are painted under the text, before the editor paints it, so
// the text's own colours (the dark and light cells of a picture row) stay
// as they are on the current line too.
//
// The gutter sits inside the editor's left viewport margin, which only the
// editor can set: it is handed a function that does. It keeps its width
// for texts of up to kMinDigits digits of lines, so a file of any size the
// build kit compiles opens without the editor laying its text out twice.
#include "core/LevelSetChecks.h"

#include <QPointer>
#include <QTextCursor>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;
class QPlainTextEdit;

namespace vantrel {

class LineNumberGutter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinDigits = 5;

    // `setLeftMargin` sets the editor's left viewport margin in pixels.
    LineNumberGutter(QPlainTextEdit* editor, std::function<void(int)> setLeftMargin);
    ~LineNumberGutter() override;

    // Gives the editor back its whole width and stops painting on it; the
    // gutter is then deleted. (A gutter deleted with its editor needs none.)
    void Release();

    // A text of `lines` lines is about to be filled in: the gutter takes
    // its width now. Changed afterwards, the editor would lay every line of
    // the new text out again (and keep a layout for each).
    void ReserveLines(int lines);

    // Marks the line the cursor's block is on (a diagnostic's line, marked
    // as its severity); it moves with the text around it. An empty cursor
    // takes the mark away.
    void SetMarkedLine(const QTextCursor& at, Severity severity = Severity::Error);
    // The marked line (0-based), or -1; and its severity.
    int MarkedLine() const;
    Severity MarkedSeverity() const { return markSeverity_; }
    // The band under the marked line; none (invalid) for a note's.
    static QColor MarkedBand(const QPalette& palette, Severity severity);

    // The line of the band under the text cursor (0-based).
    int CurrentLine() const { return band_.isNull() ? -1 : band_.blockNumber(); }

    // Marks of lines beside their numbers (the problems found while
    // typing): `paint` draws line `line`'s mark, if it has one, in `box`;
    // `tip` gives the tool tip over the mark. Empty functions: no marks.
    using MarkPainter = std::function<void(QPainter& painter, int line, const QRect& box)>;
    using MarkTip = std::function<QString(int line)>;
    void SetLineMarks(MarkPainter paint, MarkTip tip);

    // The current line's band and the marked line's band, under a palette
    // (ui/EditorColours.h); without one, under the application's.
    static QColor CurrentLineColour(const QPalette& palette);
    static QColor MarkedLineColour(const QPalette& palette);
    static QColor CurrentLineColour();
    static QColor MarkedLineColour();

    int WidthForDigits(int digits) const;

    // The lines seen between the heights `top` and `bottom` of the editor's
    // viewport: each line's number (0-based) and where its first row stands,
    // as the editor lays it out. Only the first is measured through the
    // editor; the others follow from the heights of the lines above them.
    struct SeenLine {
        int line;
        QRect rect;
    };
    std::vector<SeenLine> LinesBetween(int top, int bottom) const;

protected:
    bool event(QEvent* event) override; // tool tips over the marks
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateWidth();
    void UpdateBands();
    void Place();
    QRect BandRect(const QTextCursor& at) const; // in the viewport; empty when out of view
    void PaintBands();

    QPointer<QPlainTextEdit> editor_;
    // The editor and its viewport as the event filter tells them apart.
    const QObject* editorObject_ = nullptr;
    const QObject* viewportObject_ = nullptr;
    std::function<void(int)> setLeftMargin_;
    QTextCursor mark_;
    Severity markSeverity_ = Severity::Error;
    QTextCursor band_; // the current line's band: the cursor's line when last painted
    int digits_ = 0;
    int reserved_ = 0; // lines announced by ReserveLines and not filled in yet
    MarkPainter markPainter_;
    MarkTip markTip_;
};

} // namespace vantrel
