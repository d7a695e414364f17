#include "workbench/LineNumberGutter.h"

#include "workbench/LiveProblems.h"

#include "ui/EditorColours.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>

namespace vantrel {
namespace {
constexpr int kPadding = 6;    // between the numbers and the text
constexpr int kMarkSpace = 10; // the marked line's dot
} // namespace

LineNumberGutter::LineNumberGutter(QPlainTextEdit* editor, std::function<void(int)> setLeftMargin)
    : QWidget(editor), editor_(editor), setLeftMargin_(std::move(setLeftMargin)) {
    setObjectName(QStringLiteral("lineNumbers"));
    setAccessibleName(QStringLiteral("Line numbers"));
    setAccessibleDescription(QStringLiteral("Click a number to go to its line"));
    setCursor(Qt::PointingHandCursor);
    setFont(editor->font());
    connect(editor, &QPlainTextEdit::blockCountChanged, this, &LineNumberGutter::UpdateWidth);
    connect(editor, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy)
            scroll(0, dy);
        else
            update(0, rect.y(), width(), rect.height());
    });
    connect(editor, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        // The current line's band follows the cursor's line; typing within
        // a line moves nothing.
        if (editor_ && editor_->textCursor().block() != band_.block()) UpdateBands();
    });
    editorObject_ = editor;
    viewportObject_ = editor->viewport();
    editor->installEventFilter(this);
    editor->viewport()->installEventFilter(this);
    UpdateWidth();
    UpdateBands();
    Place();
    show();
}

// The gutter goes with its editor, or before it through Release(): a
// gutter dying with its editor leaves the dying editor alone.
LineNumberGutter::~LineNumberGutter() = default;

void LineNumberGutter::Release() {
    if (!editor_) return;
    editor_->removeEventFilter(this);
    editor_->viewport()->removeEventFilter(this);
    disconnect(editor_, nullptr, this, nullptr);
    setLeftMargin_(0);
    editor_->viewport()->update();
    editor_ = nullptr;
    editorObject_ = viewportObject_ = nullptr;
    hide();
}

QColor LineNumberGutter::CurrentLineColour(const QPalette& palette) {
    return colours::Scheme::For(palette).currentLine;
}
QColor LineNumberGutter::MarkedLineColour(const QPalette& palette) { return colours::Scheme::For(palette).markedLine; }
QColor LineNumberGutter::CurrentLineColour() { return CurrentLineColour(QGuiApplication::palette()); }
QColor LineNumberGutter::MarkedLineColour() { return MarkedLineColour(QGuiApplication::palette()); }

int LineNumberGutter::WidthForDigits(int digits) const {
    return kMarkSpace + digits * fontMetrics().horizontalAdvance(QLatin1Char('9')) + kPadding;
}

void LineNumberGutter::ReserveLines(int lines) {
    reserved_ = lines;
    UpdateWidth();
}

void LineNumberGutter::UpdateWidth() {
    if (!editor_) return;
    if (editor_->blockCount() >= reserved_) reserved_ = 0; // filled in
    int digits = 1;
    for (int n = std::max(editor_->blockCount(), reserved_); n >= 10; n /= 10) ++digits;
    digits = std::max(digits, kMinDigits);
    if (digits == digits_) return;
    digits_ = digits;
    setLeftMargin_(WidthForDigits(digits));
    Place();
}

void LineNumberGutter::Place() {
    if (!editor_) return;
    const QRect r = editor_->contentsRect();
    setGeometry(QRect(r.left(), r.top(), WidthForDigits(digits_), r.height()));
}

bool LineNumberGutter::eventFilter(QObject* watched, QEvent* event) {
    // Only the events asked for are looked at, and what sent them is told by
    // its address alone: the filter also sees the editor's viewport go while
    // the editor is being destroyed, when it is no text control any more.
    switch (event->type()) {
    case QEvent::Paint:
        if (watched == viewportObject_ && editor_) PaintBands(); // under the text: the editor paints it next
        return false;
    case QEvent::Resize:
    case QEvent::FontChange:
        if (watched == editorObject_ && editor_) {
            if (event->type() == QEvent::FontChange) {
                setFont(editor_->font());
                digits_ = 0;
                UpdateWidth();
            }
            Place();
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

QColor LineNumberGutter::MarkedBand(const QPalette& palette, Severity severity) {
    const colours::Scheme scheme = colours::Scheme::For(palette);
    switch (severity) {
    case Severity::Error: return scheme.markedLine;
    case Severity::Warning: return scheme.warningLine;
    case Severity::Information: break;
    }
    return {};
}

void LineNumberGutter::SetMarkedLine(const QTextCursor& at, Severity severity) {
    if (editor_) editor_->viewport()->update(BandRect(mark_));
    mark_ = at;
    markSeverity_ = severity;
    if (!mark_.isNull()) {
        mark_.clearSelection();
        mark_.movePosition(QTextCursor::StartOfBlock);
    }
    if (editor_) editor_->viewport()->update(BandRect(mark_));
    update();
}

int LineNumberGutter::MarkedLine() const { return mark_.isNull() ? -1 : mark_.blockNumber(); }

QRect LineNumberGutter::BandRect(const QTextCursor& at) const {
    if (!editor_ || at.isNull()) return {};
    QTextCursor start = at;
    start.movePosition(QTextCursor::StartOfBlock);
    const QRect first = editor_->cursorRect(start);
    QTextCursor end = at;
    end.movePosition(QTextCursor::EndOfBlock);
    const QRect last = editor_->cursorRect(end); // a wrapped line's last row
    return QRect(0, first.top(), editor_->viewport()->width(), last.bottom() - first.top() + 1);
}

void LineNumberGutter::UpdateBands() {
    if (!editor_) return;
    QWidget* viewport = editor_->viewport();
    viewport->update(BandRect(band_));
    band_ = editor_->textCursor();
    band_.clearSelection();
    viewport->update(BandRect(band_));
    update();
}

void LineNumberGutter::PaintBands() {
    QPainter p(editor_->viewport());
    const colours::Scheme scheme = colours::Scheme::For(editor_->palette());
    const QRect current = BandRect(editor_->textCursor());
    p.fillRect(current, scheme.currentLine);
    // The marked line shows its severity's band, the current line or not.
    if (const QColor band = MarkedBand(editor_->palette(), markSeverity_); !mark_.isNull() && band.isValid())
        p.fillRect(BandRect(mark_), band);
}

void LineNumberGutter::paintEvent(QPaintEvent* event) {
    if (!editor_) return;
    QPainter p(this);
    const colours::Scheme scheme = colours::Scheme::For(editor_->palette());
    p.fillRect(event->rect(), scheme.gutter);
    p.setPen(scheme.gutterLine);
    p.drawLine(width() - 1, event->rect().top(), width() - 1, event->rect().bottom());

    const int current = editor_->textCursor().blockNumber();
    const int marked = MarkedLine();
    const int right = width() - kPadding;
    QFont normal = font();
    QFont bold = normal;
    bold.setBold(true);
    const QFontMetrics normalMetrics(normal, this);
    const QFontMetrics boldMetrics(bold, this);
    // Digits are all as wide as each other (the gutter's width counts on it too).
    const int normalDigit = normalMetrics.horizontalAdvance(QLatin1Char('9'));
    const int boldDigit = boldMetrics.horizontalAdvance(QLatin1Char('9'));
    for (const SeenLine& seen : LinesBetween(event->rect().top(), event->rect().bottom())) {
        const QRect& line = seen.rect;
        const int n = seen.line;
        if (n == marked && markSeverity_ == Severity::Error) {
            p.setPen(Qt::NoPen);
            p.setBrush(scheme.error);
            const int d = std::min(7, line.height() - 4);
            p.drawEllipse(QRect(2, line.top() + (line.height() - d) / 2, d, d));
        } else if (n == marked) {
            // A warning's triangle, a note's diamond: as the problems' marks.
            p.save();
            LiveProblems::PaintMark(p, QRect(1, line.top(), kMarkSpace - 1, line.height()), markSeverity_,
                                    editor_->palette());
            p.restore();
        } else if (markPainter_) {
            p.save();
            markPainter_(p, n, QRect(1, line.top(), kMarkSpace - 1, line.height()));
            p.restore();
        }
        // Right-aligned on the line's middle; drawn at a point, which costs
        // far less than laying the number out in a box.
        const QString number = QString::number(n + 1);
        const QFontMetrics& metrics = n == current ? boldMetrics : normalMetrics;
        p.setFont(n == current ? bold : normal);
        p.setPen(n == current ? scheme.currentLineNumber : scheme.lineNumber);
        p.drawText(QPoint(right - int(number.size()) * (n == current ? boldDigit : normalDigit),
                          line.top() + (line.height() - metrics.height()) / 2 + metrics.ascent()),
                   number);
    }
}

std::vector<LineNumberGutter::SeenLine> LineNumberGutter::LinesBetween(int top, int bottom) const {
    std::vector<SeenLine> out;
    if (!editor_) return out;
    bottom = std::min(editor_->viewport()->height(), bottom + 1);
    // The first line in the area: where the editor put it. Asking the editor
    // for each line's place lays the line's characters out again (the most
    // of a keystroke's time in a large level set); the lines below follow
    // from the heights of the lines above, as the editor itself places them.
    QTextBlock b = editor_->cursorForPosition(QPoint(0, std::max(0, top))).block();
    if (!b.isValid()) return out;
    const QAbstractTextDocumentLayout* layout = editor_->document()->documentLayout();
    auto firstRow = [](const QTextBlock& block) {
        const QTextLayout* l = block.layout();
        return l && l->lineCount() > 0 ? l->lineAt(0) : QTextLine();
    };
    const QTextLine row = firstRow(b);
    qreal blockTop = editor_->cursorRect(QTextCursor(b)).top() - (row.isValid() ? row.y() : 0);
    for (; b.isValid() && blockTop <= bottom; b = b.next()) {
        if (!b.isVisible()) continue;
        const qreal height = layout->blockBoundingRect(b).height();
        const QTextLine first = firstRow(b);
        if (first.isValid()) {
            const QRect rect(0, qRound(blockTop + first.y()), width(), qRound(first.height()));
            if (rect.bottom() >= top - 1 && rect.top() <= bottom) out.push_back({b.blockNumber(), rect});
        }
        blockTop += height;
    }
    return out;
}

void LineNumberGutter::SetLineMarks(MarkPainter paint, MarkTip tip) {
    markPainter_ = std::move(paint);
    markTip_ = std::move(tip);
    update();
}

bool LineNumberGutter::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && markTip_ && editor_) {
        const auto* help = static_cast<QHelpEvent*>(event);
        for (const SeenLine& seen : LinesBetween(help->pos().y(), help->pos().y()))
            if (seen.rect.top() <= help->pos().y() && help->pos().y() <= seen.rect.bottom()) {
                const QString tip = markTip_(seen.line);
                if (!tip.isEmpty()) {
                    QToolTip::showText(help->globalPos(), tip, this,
                                       QRect(0, seen.rect.top(), width(), seen.rect.height()));
                    return true;
                }
            }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void LineNumberGutter::mousePressEvent(QMouseEvent* event) {
    // A click on a number puts the cursor at the start of that line.
    if (!editor_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    QTextCursor c = editor_->cursorForPosition(QPoint(0, int(event->position().y())));
    c.movePosition(QTextCursor::StartOfBlock);
    editor_->setTextCursor(c);
    editor_->setFocus();
}

} // namespace vantrel
