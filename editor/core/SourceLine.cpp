/*
 * Reads one assembler source line into views on the caller's text, so the line must outlive the
 * returned SourceLine or PictureRow. WithoutComment drops the comment while skipping quoted text,
 * and ReadSourceLine splits what is left into label, directive and operand. The picture helpers
 * build on ReadSourceLine to recognise ".db %bbbbbbbb" rows and the ".db 8,8" size line.
 */
#include "core/SourceLine.h"

#include <QString>

namespace vantrel {
namespace {

QStringView Trimmed(QStringView s) {
    while (!s.isEmpty() && s.front().isSpace()) s = s.mid(1);
    while (!s.isEmpty() && s.back().isSpace()) s.chop(1);
    return s;
}

} // namespace

QStringView WithoutComment(QStringView line) {
    QChar quote;
    // An unclosed quote runs to the end of the line, so a ";" after it is kept as code. `.db "a;b"
    // ; c` gives `.db "a;b" ` (not trimmed).
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            return line.left(i);
        }
    }
    return line;
}

bool IsName(QStringView text) {
    if (text.isEmpty() || !IsNameStart(text.front())) return false;
    for (QChar c : text)
        if (!IsNameChar(c)) return false;
    return true;
}

bool IsEquateDirective(QStringView d) {
    // Most lines are .db and .dw: told apart by their length alone.
    if (d.size() < 4 || d.size() > 6) return false;
    for (const char* name : {".equ", ".set", ".equiv", ".eqv"})
        if (d.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool SourceLine::IsDirective(const char* name) const {
    return directive.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

SourceLine ReadSourceLine(QStringView line) {
    SourceLine out;
    const QStringView code = WithoutComment(line);
    qsizetype i = 0;
    const qsizetype n = code.size();
    // A name in the first column is a label, with or without its colon.
    if (n > 0 && IsNameStart(code[0])) {
        while (i < n && IsNameChar(code[i])) ++i;
        out.label = code.left(i);
        if (i < n && code[i] == u':') ++i;
    }
    while (i < n && code[i].isSpace()) ++i;
    // A dot must be followed by a letter. Without a directive, an instruction's mnemonic stays in
    // the operand: "    ld a,5" gives the operand "ld a,5".
    if (i + 1 < n && code[i] == u'.' && code[i + 1].isLetter()) {
        const qsizetype start = i++;
        while (i < n && IsNameChar(code[i])) ++i;
        out.directive = code.mid(start, i - start);
    }
    out.operand = Trimmed(code.mid(i));
    return out;
}

PictureRow ReadPictureRow(QStringView line) {
    PictureRow row;
    const SourceLine l = ReadSourceLine(line);
    // The operand must be exactly "%" and eight characters. Trailing text other than blanks or a
    // comment makes the row invalid.
    if (!l.IsDirective(".db") || l.operand.size() != 9 || l.operand[0] != u'%') return row;
    quint8 bits = 0;
    for (int k = 1; k <= 8; ++k) {
        const QChar c = l.operand[k];
        if (c != u'0' && c != u'1') return row;
        // Digits shift in from the right, so "%10100000" gives 0xA0 and the first digit lands in
        // bit 7.
        bits = quint8(bits << 1 | (c == u'1'));
    }
    row.valid = true;
    row.bits = bits;
    // The operand starts at the "%", so the first digit is one column after it.
    row.digits = int(l.operand.data() - line.data()) + 1;
    return row;
}

bool IsPictureSizeLine(const SourceLine& line) {
    if (!line.IsDirective(".db")) return false;
    qsizetype k = 0;
    const char* want = "8,8";
    for (QChar c : line.operand) {
        if (c.isSpace()) continue;
        // Blanks are skipped anywhere, so "8 , 8" matches. An extra character such as "8,80" meets
        // the end of the pattern and fails, and a short "8," fails the check below.
        if (want[k] == '\0' || c != QLatin1Char(want[k])) return false;
        ++k;
    }
    return want[k] == '\0';
}

std::vector<NameSpan> NamesOnLine(QStringView line) {
    std::vector<NameSpan> out;
    ForEachName(line, [&out](const NameSpan& span) { out.push_back(span); });
    return out;
}

} // namespace vantrel
