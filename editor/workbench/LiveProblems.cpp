#include "workbench/LiveProblems.h"

#include "core/BackgroundAssembly.h"
#include "core/ProgramFolder.h"
#include "levelset/DocumentModel.h"
#include "levelset/LevelSetDocument.h"
#include "ui/EditorColours.h"
#include "workbench/DiagnosticsPanel.h"
#include "workbench/LineNumberGutter.h"

#include <QEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>
#include <QToolTip>

namespace vantrel {

namespace {

// The columns a problem is about on its line: its own, or the line's code
// (blanks and comment left out) when it is about the whole line.
std::pair<int, int> Span(const Problem& p, QStringView line) {
    if (p.length > 0) return {p.column, std::min<int>(p.column + p.length, int(line.size()))};
    int from = 0;
    while (from < line.size() && line[from].isSpace()) ++from;
    int to = int(line.size());
    while (to > from && line[to - 1].isSpace()) --to;
    return {from, to};
}

const std::vector<Problem> kNone;

} // namespace

// The underlines, drawn over the text's viewport: a widget of the text
// control laid over its viewport, which lets every mouse event through to
// the text. It paints only the problems of the lines in the area asked for,
// so the cursor's blink costs it nothing.
class ProblemOverlay : public QWidget {
public:
    ProblemOverlay(QPlainTextEdit* edit, const LiveProblems& problems)
        : QWidget(edit), edit_(edit), problems_(problems) {
        setObjectName(QStringLiteral("problemUnderlines"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        edit->viewport()->installEventFilter(this);
        connect(edit, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
            if (dy != 0)
                update();
            else
                update(rect);
        });
        Place();
        show();
        raise();
    }
    // The viewport forgets its filter by itself when the overlay goes (it
    // may go with the text control, when nothing of that is to be touched).

    // The problems changed: the lines they were drawn on and are on now.
    void Refresh() {
        QRegion area = painted_;
        for (const QRect& r : Rects()) area += r.adjusted(0, -2, 0, 3);
        painted_ = QRegion();
        update(area);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The event's type first: the text control may be half destroyed.
        if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && edit_ && watched == edit_->viewport())
            Place();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent* event) override {
        if (!edit_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QRect area = event->rect();
        const QPalette& palette = edit_->palette();
        for (const auto& [rect, severity] : Marks(area.top() - 4, area.bottom() + 4)) {
            if (!rect.intersects(area.adjusted(0, -4, 0, 4))) continue;
            painted_ += rect.adjusted(0, -2, 0, 3);
            const QColor colour = LiveProblems::Colour(palette, severity);
            const int y = rect.bottom() - 1;
            if (severity == Severity::Information) {
                QPen pen(colour, 1.5, Qt::DotLine);
                p.setPen(pen);
                p.drawLine(rect.left(), y, rect.right(), y);
                continue;
            }
            // A wave two pixels high and four wide, a pixel and a half
            // thick: it reads on the current line's band as on the base.
            QPainterPath wave;
            wave.moveTo(rect.left(), y);
            bool up = true;
            for (int x = rect.left() + 2; x <= rect.right() + 2; x += 2, up = !up) wave.lineTo(x, up ? y - 2 : y);
            p.setPen(QPen(colour, 1.5));
            p.drawPath(wave);
        }
    }

private:
    void Place() {
        if (edit_) setGeometry(edit_->viewport()->geometry());
    }

    // The problems' underlines between two heights of the viewport: where
    // each goes and how it is drawn.
    std::vector<std::pair<QRect, Severity>> Marks(int top, int bottom) const {
        std::vector<std::pair<QRect, Severity>> out;
        if (!edit_ || problems_.Problems().empty()) return out;
        const int first = edit_->cursorForPosition(QPoint(0, std::max(0, top))).blockNumber();
        const int last = edit_->cursorForPosition(QPoint(0, std::max(0, bottom))).blockNumber();
        QTextDocument* doc = edit_->document();
        const auto& all = problems_.Problems();
        auto it = std::lower_bound(all.begin(), all.end(), first, [](const Problem& p, int l) { return p.line < l; });
        for (; it != all.end() && it->line <= last; ++it) {
            const QTextBlock block = doc->findBlockByNumber(it->line);
            if (!block.isValid() || !block.isVisible()) continue;
            const QString text = block.text();
            auto [from, to] = Span(*it, text);
            if (to <= from) to = from + 1; // an empty line's problem: a mark of one character
            QTextCursor c(block);
            c.setPosition(block.position() + std::min(from, int(text.size())));
            const QRect a = edit_->cursorRect(c);
            c.setPosition(block.position() + std::min(to, int(text.size())));
            QRect b = edit_->cursorRect(c);
            int right = b.left();
            if (to > text.size())
                right += edit_->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * (to - int(text.size()));
            out.push_back(
                {QRect(QPoint(a.left(), a.top()), QPoint(std::max(right, a.left() + 4), a.bottom())), it->severity});
        }
        return out;
    }
    std::vector<QRect> Rects() const {
        std::vector<QRect> out;
        if (!edit_) return out;
        for (const auto& m : Marks(0, edit_->viewport()->height())) out.push_back(m.first);
        return out;
    }

    QPointer<QPlainTextEdit> edit_;
    const LiveProblems& problems_;
    QRegion painted_; // where underlines were drawn last
};

// ---- colours ------------------------------------------------------------------------

QColor LiveProblems::Colour(const QPalette& palette, Severity severity) {
    // Painting asks for each mark's colour: the last few palettes' are kept.
    struct Entry {
        QColor text, base, highlight;
        Severity severity;
        QColor colour;
    };
    thread_local std::vector<Entry> cache;
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    const QColor highlight = palette.color(QPalette::Highlight);
    for (const Entry& e : cache)
        if (e.severity == severity && e.text == text && e.base == base && e.highlight == highlight) return e.colour;
    if (cache.size() >= 12) cache.erase(cache.begin());
    cache.push_back({text, base, highlight, severity, MakeColour(palette, severity)});
    return cache.back().colour;
}

QColor LiveProblems::MakeColour(const QPalette& palette, Severity severity) {
    // The text's distance from the base, most of the way: as readable on a
    // dark palette as on a light one, whatever the palette's colours.
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    const int lt = text.lightness(), lb = base.lightness();
    if (severity == Severity::Information) {
        const int l = lt + (lb - lt) * 2 / 5;
        return QColor::fromHsl(text.hslHue() < 0 ? 0 : text.hslHue(), std::min(text.hslSaturation(), 40), l);
    }
    // Red and amber: their hues, at a lightness as far from the base's as
    // the palette's own link colour goes, so the marks read as text does;
    // then as far again as it takes to stand out on the bands under the
    // current and the marked line too.
    const int l = std::clamp(lt + (lb - lt) * (severity == Severity::Error ? 2 : 3) / 5, 40, 215);
    const int hue = severity == Severity::Error ? 0 : 35;
    const int saturation = std::max(palette.color(QPalette::Highlight).hslSaturation(), 170);
    const colours::Scheme s = colours::Scheme::For(palette);
    return colours::Readable(QColor::fromHsl(hue, saturation, l), {s.base, s.currentLine, s.markedLine, s.warningLine},
                             colours::kMarkContrast);
}

void LiveProblems::PaintMark(QPainter& p, const QRect& box, Severity severity, const QPalette& palette) {
    const QColor colour = Colour(palette, severity);
    const int d = std::min({7, box.width() - 1, box.height() - 4});
    if (d <= 2) return;
    const QRect r(box.left() + (box.width() - d) / 2, box.top() + (box.height() - d) / 2, d, d);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    switch (severity) {
    case Severity::Error: p.drawEllipse(r); break;
    case Severity::Warning: {
        const QPointF points[] = {{r.center().x() + 0.5, double(r.top())},
                                  {double(r.right() + 1), double(r.bottom() + 1)},
                                  {double(r.left()), double(r.bottom() + 1)}};
        p.drawPolygon(points, 3);
        break;
    }
    case Severity::Information: {
        const QRect s = r.adjusted(1, 1, -1, -1);
        const QPointF points[] = {{s.center().x() + 0.5, double(s.top())},
                                  {double(s.right() + 1), s.center().y() + 0.5},
                                  {s.center().x() + 0.5, double(s.bottom() + 1)},
                                  {double(s.left()), s.center().y() + 0.5}};
        p.drawPolygon(points, 4);
        break;
    }
    }
}

// ---- the piece ----------------------------------------------------------------------

LiveProblems::LiveProblems(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("liveProblems"));
    assembly_ = new BackgroundAssembly(this);
    connect(assembly_, &BackgroundAssembly::Finished, this,
            [this](const std::vector<AssemblerMessage>& messages, bool ran) {
                if (ran && model_) model_->SetAssemblerMessages(messages);
            });
    panelSoon_ = new QTimer(this);
    panelSoon_->setSingleShot(true);
    panelSoon_->setInterval(150);
    connect(panelSoon_, &QTimer::timeout, this, &LiveProblems::FillPanel);
}

LiveProblems::~LiveProblems() { Detach(); }

DocumentModel* LiveProblems::Model() const { return model_; }

// A text that waits to be read (a load) has no problems yet: the window
// paints its first screen before they are known.
// A text of blanks only (a new level set) has no problems shown either:
// the Levels panel says once what to do with it.
const std::vector<Problem>& LiveProblems::Problems() const { return Showing() ? model_->Checks().Problems() : kNone; }

int LiveProblems::Count(Severity severity) const { return Showing() ? model_->Checks().Count(severity) : 0; }

bool LiveProblems::Showing() const { return model_ && !model_->ChecksPending() && !blank_; }

bool LiveProblems::IsBlank() const { return model_ && blank_; }

void LiveProblems::NoteBlank() {
    blank_ = false;
    if (!model_) return;
    const LevelSetModel& m = model_->Model();
    blank_ = true;
    for (int k = 0; k < m.LineCount() && blank_; ++k) blank_ = m.Line(k).trimmed().isEmpty();
}

void LiveProblems::Attach(QPlainTextEdit* edit, LevelSetDocument* document, LineNumberGutter* gutter,
                          DiagnosticsPanel* panel) {
    Detach();
    edit_ = edit;
    document_ = document;
    gutter_ = gutter;
    panel_ = panel;
    model_ = DocumentModel::Of(document);
    model_->SetKitSource([] { return KitFiles::ReadForEditor(); });
    model_->SetKit(KitFiles::ReadForEditor());
    assembly_->SetProgramFolder(ProgramFolder::AppPath());
    overlay_ = new ProblemOverlay(edit, *this);
    edit->viewport()->installEventFilter(this);
    attached_ << connect(model_, &DocumentModel::ProblemsChanged, this, &LiveProblems::ProblemsChanged);
    attached_ << connect(model_, &DocumentModel::Changed, this, &LiveProblems::TextChanged);
    attached_ << connect(model_, &DocumentModel::Reset, this, &LiveProblems::TextChanged);
    if (gutter_)
        gutter_->SetLineMarks(
            [this](QPainter& p, int line, const QRect& box) {
                if (const Problem* worst = WorstOnLine(line); worst && edit_)
                    PaintMark(p, box, worst->severity, edit_->palette());
            },
            [this](int line) {
                QStringList tips;
                if (Showing())
                    for (const Problem& p : model_->Checks().OnLines(line, line))
                        tips << QStringLiteral("%1: %2").arg(SeverityText(p.severity), p.message);
                return tips.join(QLatin1Char('\n'));
            });
    TextChanged();
    ProblemsChanged();
}

void LiveProblems::Detach() {
    for (const auto& c : attached_) disconnect(c);
    attached_.clear();
    assembly_->Cancel();
    panelSoon_->stop();
    if (edit_) edit_->viewport()->removeEventFilter(this);
    delete overlay_;
    if (gutter_) gutter_->SetLineMarks({}, {});
    if (panel_) panel_->ShowLive({}, false);
    edit_ = nullptr;
    document_ = nullptr;
    gutter_ = nullptr;
    model_ = nullptr;
    emit Changed();
}

void LiveProblems::TextChanged() {
    // Typing again stops the assembler's run; once it pauses, a new one.
    // The text is read when the run starts: a copy kept until then would
    // make the model copy all of it at the next keystroke.
    if (model_ && model_->Model().Text().size() > 0)
        assembly_->Schedule([this] { return model_ ? model_->Model().Text() : QString(); });
    else
        assembly_->Cancel();
}

void LiveProblems::ProblemsChanged() {
    NoteBlank();
    if (overlay_) overlay_->Refresh();
    if (gutter_) gutter_->update();
    // The panel's rows once typing pauses a moment: a text full of mistakes
    // has thousands of them.
    if (!panelSoon_->isActive()) panelSoon_->start();
    emit Changed();
}

Diagnostic LiveProblems::RowOf(const Problem& p) const {
    Diagnostic d;
    const QString path = document_ ? document_->FileName() : QString();
    d.file = path.isEmpty() ? QStringLiteral("(Name)") : QFileInfo(path).fileName();
    d.path = path;
    d.line = p.line + 1;
    d.message = p.message;
    d.live = true;
    d.severity = p.severity;
    d.column = p.column;
    d.length = p.length;
    d.source = p.FromAssembler() ? QStringLiteral("assembler") : QStringLiteral("check");
    if (model_ && p.length > 0 && p.line < model_->Model().LineCount())
        d.subject = model_->Model().Line(p.line).mid(p.column, p.length).toString();
    return d;
}

void LiveProblems::FillPanel() {
    if (!panel_) return;
    QList<Diagnostic> rows;
    rows.reserve(qsizetype(Problems().size()));
    for (const Problem& p : Problems()) rows << RowOf(p);
    // An empty text: nothing said of it here.
    panel_->ShowLive(rows, model_ != nullptr && !blank_);
}

bool LiveProblems::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip && edit_ && watched == edit_->viewport()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QTextCursor at = edit_->cursorForPosition(help->pos());
        // The character under the pointer, not the gap nearest to it.
        const QRect r = edit_->cursorRect(at);
        const int column = at.positionInBlock() - (help->pos().x() < r.left() && at.positionInBlock() > 0 ? 1 : 0);
        const QString tip = TipAt(at.blockNumber(), column);
        if (!tip.isEmpty()) {
            QToolTip::showText(help->globalPos(), tip, edit_->viewport());
            return true;
        }
        QToolTip::hideText();
    }
    return QObject::eventFilter(watched, event);
}

std::vector<Problem> LiveProblems::ProblemsAt(int line, int column) const {
    std::vector<Problem> out;
    if (!Showing()) return out;
    const QStringView text = model_->Model().Line(std::clamp(line, 0, model_->Model().LineCount() - 1));
    for (const Problem& p : model_->Checks().OnLines(line, line)) {
        const auto [from, to] = Span(p, text);
        if (column >= from && column <= std::max(to, from + 1)) out.push_back(p);
    }
    return out;
}

QString LiveProblems::TipAt(int line, int column) const {
    QStringList tips;
    for (const Problem& p : ProblemsAt(line, column)) {
        QString tip = QStringLiteral("%1: %2").arg(SeverityText(p.severity), p.message);
        if (p.FromAssembler()) tip += QStringLiteral(" (the assembler)");
        if (model_ && !QuickFixes(p, model_->Model()).isEmpty()) tip += QStringLiteral("\nQuick fix: Ctrl+.");
        tips << tip;
    }
    return tips.join(QLatin1Char('\n'));
}

const Problem* LiveProblems::WorstOnLine(int line) const {
    if (!Showing()) return nullptr;
    const Problem* worst = nullptr;
    for (const Problem& p : model_->Checks().OnLines(line, line))
        if (!worst || p.severity < worst->severity) worst = &p;
    return worst;
}

} // namespace vantrel
