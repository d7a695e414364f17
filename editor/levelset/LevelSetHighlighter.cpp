#include "levelset/LevelSetHighlighter.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

namespace vantrel {
namespace {

// Block user state: a new or changed block has -1 (Qt's default for new
// blocks); a coloured one has kColoured.
constexpr int kColoured = 1;

bool IsIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
bool IsIdent(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.'; }
bool IsBinary(QChar c) { return c == u'0' || c == u'1'; }
bool IsHex(QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

} // namespace

QList<TokenSpan> ScanLine(QStringView line) {
    QList<TokenSpan> spans;
    const int n = static_cast<int>(line.size());
    int i = 0;
    auto add = [&](int start, int end, Token kind) { spans.append({start, end - start, kind}); };

    // A name in the first column is a label, with or without its colon.
    if (n > 0 && IsIdentStart(line[0])) {
        while (i < n && IsIdent(line[i])) ++i;
        if (i < n && line[i] == u':') ++i;
        add(0, i, Token::Label);
    }
    while (i < n) {
        const QChar c = line[i];
        const int start = i;
        if (c == u';') {
            add(i, n, Token::Comment);
            break;
        }
        if (c == u'"' || c == u'\'') {
            ++i;
            while (i < n && line[i] != c) ++i;
            if (i < n) ++i;
            add(start, i, Token::String);
        } else if ((c == u'.' || c == u'#') && i + 1 < n && line[i + 1].isLetter() &&
                   (i == 0 || line[i - 1].isSpace() || line[i - 1] == u':')) {
            ++i;
            while (i < n && IsIdent(line[i])) ++i;
            add(start, i, Token::Directive);
        } else if (c == u'%' && i + 1 < n && IsBinary(line[i + 1])) {
            ++i;
            while (i < n && IsBinary(line[i])) ++i;
            if (i - start - 1 == 8 && (i == n || !IsIdent(line[i]))) {
                // An image row: one cell per digit.
                add(start, start + 1, Token::Number);
                for (int k = start + 1; k < i; ++k) add(k, k + 1, line[k] == u'1' ? Token::PixelOn : Token::PixelOff);
            } else {
                add(start, i, Token::Number);
            }
        } else if ((c == u'$' && i + 1 < n && IsHex(line[i + 1])) || c.isDigit() ||
                   (c == u'-' && i + 1 < n && line[i + 1].isDigit())) {
            ++i;
            while (i < n && line[i].isLetterOrNumber()) ++i;
            add(start, i, Token::Number);
        } else if (IsIdentStart(c)) {
            while (i < n && IsIdent(line[i])) ++i; // a name in an operand stays plain
        } else {
            ++i;
        }
    }
    return spans;
}

QTextCharFormat LevelSetHighlighter::Format(Token kind, const colours::Scheme& scheme) {
    // Colours only: the glyphs keep their widths, so colouring never moves text.
    QTextCharFormat f;
    switch (kind) {
    case Token::Comment: f.setForeground(scheme.comment); break;
    case Token::Label: f.setForeground(scheme.label); break;
    case Token::Directive: f.setForeground(scheme.directive); break;
    case Token::Number: f.setForeground(scheme.number); break;
    case Token::String: f.setForeground(scheme.string); break;
    case Token::PixelOn:
        f.setForeground(scheme.cellOnText);
        f.setBackground(scheme.cellOn);
        break;
    case Token::PixelOff:
        f.setForeground(scheme.cellOffText);
        f.setBackground(scheme.cellOff);
        break;
    }
    return f;
}

QTextCharFormat LevelSetHighlighter::Format(Token kind) {
    return Format(kind, colours::Scheme::For(QGuiApplication::palette()));
}

LevelSetHighlighter::LevelSetHighlighter(QPlainTextEdit* editor)
    : editor_(editor), scheme_(colours::Scheme::For(editor->palette())) {
    QTextDocument* doc = editor->document();
    // A change marks the blocks it touched; they are coloured again when
    // painted. Blocks that a change creates start out marked.
    // A change that replaces the whole text marks nothing: see WholeTextReplaced.
    marking_ = QObject::connect(doc, &QTextDocument::contentsChange, editor, [this, doc](int position, int, int added) {
        if (replacing_) return;
        QTextBlock block = doc->findBlock(position);
        const QTextBlock last = doc->findBlock(position + added);
        while (block.isValid()) {
            block.setUserState(-1);
            if (block == last) break;
            block = block.next();
        }
    });
}

LevelSetHighlighter::~LevelSetHighlighter() { QObject::disconnect(marking_); }

void LevelSetHighlighter::Recolour() {
    const colours::Scheme scheme = colours::Scheme::For(editor_->palette());
    if (scheme.base == scheme_.base && scheme.text == scheme_.text) return;
    scheme_ = scheme;
    for (QTextBlock b = editor_->document()->begin(); b.isValid(); b = b.next()) b.setUserState(-1);
    editor_->viewport()->update();
}

void LevelSetHighlighter::Highlight(const QTextBlock& block) {
    if (!block.isValid() || block.userState() == kColoured) return;
    QTextBlock b = block;
    b.setUserState(kColoured);
    // A line of a level set is short; of a very long one only the start is
    // coloured: each coloured piece is a piece the text engine lays out and
    // walks on every paint of the line, the cursor's blink included.
    const QString text = b.text();
    const QList<TokenSpan> spans = ScanLine(QStringView(text).left(kColouredLength));
    QTextLayout* layout = b.layout();
    if (spans.isEmpty() && layout->formats().isEmpty()) return;
    QList<QTextLayout::FormatRange> ranges;
    ranges.reserve(spans.size());
    for (const TokenSpan& s : spans) ranges.append({s.start, s.length, Format(s.kind, scheme_)});
    layout->setFormats(ranges);
    editor_->document()->markContentsDirty(b.position(), b.length());
}

} // namespace vantrel
