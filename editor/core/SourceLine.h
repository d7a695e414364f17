#pragma once
// One line of a level-set source as the assembler reads it: a label in the
// first column, a directive, its operand, a comment; the 8 by 8 pictures'
// rows; and the names a line defines and uses. Plain functions over one line,
// so the same rules serve a whole text and the few lines around a change.
// Window-free: QtCore only.
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <vector>

namespace vantrel {

// What one source line holds.
struct SourceLine {
    QStringView label;     // a name in the first column, without its colon; empty when none
    QStringView directive; // ".db", ".dw", ... as written; empty when none
    QStringView operand;   // what follows the directive up to a comment, trimmed
    bool IsBlank() const { return label.isEmpty() && directive.isEmpty() && operand.isEmpty(); }
    bool IsDirective(const char* name) const; // ".db" matches ".db" and ".DB"
};
SourceLine ReadSourceLine(QStringView line);

// The line up to its comment: the first ";" outside quotes.
QStringView WithoutComment(QStringView line);

// As the assembler reads names: a letter or "_" first, then letters, digits,
// "_" and ".".
inline bool IsNameStart(QChar c) { return c.isLetter() || c == u'_'; }
inline bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.'; }
// The whole text is one such name.
bool IsName(QStringView text);

// A picture's row: a `.db` line whose operand is exactly % and eight binary
// digits. Anything else in a row's place is an invalid row.
struct PictureRow {
    bool valid = false;
    int digits = -1; // the column of the first digit in the line (valid rows)
    quint8 bits = 0; // bit 7 is the leftmost digit (column 0); a 1 is a dark cell
};
PictureRow ReadPictureRow(QStringView line);

// ".db 8,8" (blanks allowed around the comma), with or without a label.
bool IsPictureSizeLine(const SourceLine& line);

// A name on a line: where it stands and whether the line defines it (a
// label in the first column, or the name an `.equ`/`.set` gives a value) or
// uses it (every other name in the code, outside quotes and the comment).
// The mnemonic of an instruction line ("ld" in "    ld a,5") is neither;
// the assembler's own words (registers, conditions) are uses here, and left
// to whoever asks to tell apart.
struct NameSpan {
    int start = 0;
    int length = 0;
    bool definition = false;
    bool operator==(const NameSpan&) const = default;
};
// The names of one line, in order.
std::vector<NameSpan> NamesOnLine(QStringView line);
// The same, without building a list: `visit(span)` for each name.
template <typename Visit>
void ForEachName(QStringView line, Visit&& visit);

// ---- inline ----

// Directives whose first operand is the name they give a value.
bool IsEquateDirective(QStringView directive);

namespace detail {
// What a character is to the name reader, looked up for the single-byte
// characters a level set holds (the same answers as the functions above).
enum : std::uint8_t { kNameStart = 1, kNameChar = 2, kSpace = 4, kNumber = 8 };
inline std::uint8_t ClassOf(QChar c) {
    return std::uint8_t((IsNameStart(c) ? kNameStart : 0) | (IsNameChar(c) ? kNameChar : 0) |
                        (c.isSpace() ? kSpace : 0) |
                        (c.isDigit() || c == u'$' || c == u'%' || c == u'.' ? kNumber : 0));
}
inline const std::array<std::uint8_t, 256> kClasses = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) table[size_t(c)] = ClassOf(QChar(char16_t(c)));
    return table;
}();
inline std::uint8_t Class(QChar c) { return c.unicode() < 256 ? kClasses[c.unicode()] : ClassOf(c); }
} // namespace detail

template <typename Visit>
void ForEachName(QStringView line, Visit&& visit) {
    using namespace detail;
    // One pass, up to the comment (the first ";" outside quotes).
    const qsizetype n = line.size();
    const QChar* at = line.data();
    qsizetype i = 0;
    auto name = [&](qsizetype from) {
        qsizetype k = from;
        while (k < n && (Class(at[k]) & kNameChar)) ++k;
        return k;
    };
    if (n > 0 && (Class(at[0]) & kNameStart)) {
        i = name(0);
        visit(NameSpan{0, int(i), true});
        if (i < n && at[i] == u':') ++i;
    }
    while (i < n && (Class(at[i]) & kSpace)) ++i;
    bool equate = false;
    if (i + 1 < n && at[i] == u'.' && at[i + 1].isLetter()) {
        const qsizetype end = name(i + 1);
        equate = IsEquateDirective(line.mid(i, end - i));
        i = end;
    } else if (i < n && (Class(at[i]) & kNameStart)) {
        i = name(i); // an instruction's mnemonic
    }
    while (i < n) {
        const QChar c = at[i];
        const std::uint8_t k = Class(c);
        if (k & kNameStart) {
            const qsizetype end = name(i);
            visit(NameSpan{int(i), int(end - i), equate});
            equate = false;
            i = end;
        } else if (k & kNumber) {
            // A number (12, 0x1F, 10h, $FF, %0101) or a dotted word: no name of the set.
            ++i;
            while (i < n && (Class(at[i]) & kNameChar)) ++i;
        } else if (c == u';') {
            return;
        } else if (c == u'"' || c == u'\'') {
            // A quoted text, read as WithoutComment reads it.
            ++i;
            while (i < n && at[i] != c) ++i;
            ++i;
        } else {
            ++i;
        }
    }
}

} // namespace vantrel
