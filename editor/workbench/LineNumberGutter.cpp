#include "workbench/LineNumberGutter.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>

namespace vantrel {
namespace {
constexpr int kPadding = 6;    // between the numbers and the text
constexpr int kMarkSpace = 10; // the marked line's dot
} // namespace

LineNumberGutter::LineNumberGutter(QPlainTextEdit* editor, std::function<void(int)> setLeftMargin)
    : QWidget(editor), editor_(editor), setLeftMargin_(std::move(setLeftMargin)) {
    setObjectName(QStringLiteral("lineNumbers"));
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
    hide();
}

QColor LineNumberGutter::CurrentLineColour() { return QColor(0xFF, 0xF7, 0xD6); }
QColor LineNumberGutter::MarkedLineColour() { return QColor(0xF8, 0xD0, 0xCC); }

int LineNumberGutter::WidthForDigits(int digits) const {
    return kMarkSpace + digits * fontMetrics().horizontalAdvance(QLatin1Char('9')) + kPadding;
}

void LineNumberGutter::UpdateWidth() {
    if (!editor_) return;
    int digits = 1;
    for (int n = editor_->blockCount(); n >= 10; n /= 10) ++digits;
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
    if (editor_ && watched == editor_->viewport() && event->type() == QEvent::Paint) {
        PaintBands(); // under the text: the editor paints it next
        return false;
    }
    if (watched == editor_ && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) {
        if (event->type() == QEvent::FontChange) {
            setFont(editor_->font());
            digits_ = 0;
            UpdateWidth();
        }
        Place();
    }
    return QWidget::eventFilter(watched, event);
}

void LineNumberGutter::SetMarkedLine(const QTextCursor& at) {
    if (editor_) editor_->viewport()->update(BandRect(mark_));
    mark_ = at;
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
    const QRect current = BandRect(editor_->textCursor());
    p.fillRect(current, CurrentLineColour());
    // The marked line shows red, the current line or not.
    if (!mark_.isNull()) p.fillRect(BandRect(mark_), MarkedLineColour());
}

void LineNumberGutter::paintEvent(QPaintEvent* event) {
    if (!editor_) return;
    QPainter p(this);
    p.fillRect(event->rect(), QColor(0xF2, 0xF2, 0xF2));
    p.setPen(QColor(0xD8, 0xD8, 0xD8));
    p.drawLine(width() - 1, event->rect().top(), width() - 1, event->rect().bottom());

    const int current = editor_->textCursor().blockNumber();
    const int marked = MarkedLine();
    const int right = width() - kPadding;
    QFont normal = font();
    QFont bold = normal;
    bold.setBold(true);
    // The first block in the area to paint, then down while blocks are in it.
    const int bottom = std::min(editor_->viewport()->height(), event->rect().bottom() + 1);
    for (QTextBlock b = editor_->cursorForPosition(QPoint(0, std::max(0, event->rect().top()))).block(); b.isValid();
         b = b.next()) {
        if (!b.isVisible()) continue;
        const QRect line = editor_->cursorRect(QTextCursor(b));
        if (line.top() > bottom) break;
        if (line.bottom() < event->rect().top() - 1) continue;
        const int n = b.blockNumber();
        if (n == marked) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xC0, 0x30, 0x20));
            const int d = std::min(7, line.height() - 4);
            p.drawEllipse(QRect(2, line.top() + (line.height() - d) / 2, d, d));
        }
        p.setFont(n == current ? bold : normal);
        p.setPen(n == current ? QColor(0x20, 0x20, 0x20) : QColor(0x90, 0x90, 0x90));
        p.drawText(QRect(kMarkSpace, line.top(), right - kMarkSpace, line.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(n + 1));
    }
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
