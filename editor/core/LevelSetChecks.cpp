/*
 * Finds problems in a level set's text and keeps them in one list, sorted by line and then column,
 * that stays current as the text changes. Each check pass tags its problems with an origin:
 * per-line characters and values, pictures, names, the name line and kit shape, record shapes, and
 * assembler messages. After a change, a pass can then drop and redo only its own problems. Follow
 * and Apply wrap one model change: BeforeChange notes what the doomed lines held, the model
 * changes, and AfterChange shifts the surviving problems and rechecks only what the change can
 * affect. Finish merges new problems into the list and bumps the generation. QuickFixes turns a
 * problem into line edits, and NearestName picks the "did you mean" name.
 */
#include "core/LevelSetChecks.h"

#include "core/LevelSetEdits.h"
#include "core/SourceLine.h"
#include "core/WizardShapes.h"

#include "crvkit/SourceRules.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

namespace vantrel {

namespace ws = WizardShapes;

// Any value outside the three enumerators falls through the switch and is named "error".
const char* SeverityName(Severity severity) {
    switch (severity) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    case Severity::Information: return "note";
    }
    return "error";
}

namespace {

// Which pass found a problem: each pass takes back what it found before
// when it looks again.
enum Origin : int { kLine, kPicture, kName, kTop, kShape, kAssembler };

// How many undefined names of one full check get a "did you mean": each
// costs a look through every label, and a text with thousands of them
// (a table pasted before its records) is better told at once.
constexpr int kSuggestions = 200;

// The assembler's own words: registers and conditions are no names of the set.
bool IsAssemblerWord(QStringView name) {
    // Registers and condition codes, compared without regard to case. "c" is both a register and a
    // condition, so it is listed once.
    static const char* const kWords[] = {"a",  "b",  "c",  "d",  "e",  "h",   "l",   "i",   "r",
                                         "af", "bc", "de", "hl", "sp", "ix",  "iy",  "nz",  "z",
                                         "nc", "po", "pe", "p",  "m",  "ixh", "ixl", "iyh", "iyl"};
    // No word in the list is longer than 3 characters, so a longer name is never one of them and
    // skips the loop.
    if (name.size() > 3) return false;
    for (const char* w : kWords)
        if (name.compare(QLatin1String(w), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Labels the game finds by themselves or through the table, which the level
// wizard writes whether or not a record names them.
bool IsWizardLabel(QStringView name) {
    // Exact, case-sensitive comparison with the names the wizard writes. "_Shop" is not "_shop"
    // and is checked like any other label.
    for (const char* w :
         {ws::Shop, ws::GameFinished, ws::BossDataLabel, ws::EnemyImageLabel, ws::BossLeftLabel, ws::BossRightLabel})
        if (name == QLatin1String(w)) return true;
    return false;
}

// Produces one byte per UTF-16 unit, so byte offsets in the result equal columns in the text. A
// character above U+00FF becomes '?', and a surrogate pair becomes two. The buffer is reused from
// call to call, which avoids an allocation per line.
void ToLatin1(QStringView text, std::string& out) {
    out.resize(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        out[size_t(i)] = c < 0x100 ? char(c) : '?';
    }
}

// The inverse of ToLatin1 for the kit's messages: each byte becomes the character with the same
// code.
QString FromLatin1(const std::string& text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

// C0 controls except the tab, plus DEL and the C1 range U+0080 to U+009F. For example, U+0085
// counts, while U+00A0 does not.
bool IsControl(char16_t c) { return (c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F); }

QString Lines(const std::span<const int> lines) {
    QStringList out;
    for (int l : lines) out << QString::number(l + 1);
    if (out.size() == 1) return QStringLiteral("line ") + out.front();
    const QString last = out.takeLast();
    return QStringLiteral("lines %1 and %2").arg(out.join(QStringLiteral(", ")), last);
}

// A list for a sentence: "a, b and c".
QString Sentence(const QStringList& items) {
    // An empty list gives an empty text, and a single item comes back alone, with no "and".
    if (items.size() <= 1) return items.join(QString());
    QStringList head = items.mid(0, items.size() - 1);
    return head.join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}

// A number as the assembler reads it: decimal, 0x/$ or a trailing h for
// hexadecimal, %/0b for binary, with one sign; none for anything else (an
// expression, a name), which is the assembler's to judge.
std::optional<qint64> Literal(QStringView s) {
    // Surrounding blanks and one sign are taken off first, so "- 5" reads as -5. A lone "-" leaves
    // nothing and is no number.
    s = s.trimmed();
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
        negative = s.front() == u'-';
        s = s.mid(1).trimmed();
    }
    if (s.isEmpty()) return std::nullopt;
    int base = 10;
    // The prefix tests run in order. "0x1F" and "$1F" both read as 31, and "%101" reads as 5.
    if (s.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        s = s.mid(2);
    } else if (s.front() == u'$') {
        base = 16;
        s = s.mid(1);
    } else if (s.front() == u'%') {
        base = 2;
        s = s.mid(1);
    } else if (s.size() > 2 && s.startsWith(u"0b", Qt::CaseInsensitive) &&
               std::all_of(s.begin() + 2, s.end(), [](QChar c) { return c == u'0' || c == u'1'; })) {
        base = 2;
        s = s.mid(2);
    } else if (s.size() > 1 && (s.back() == u'h' || s.back() == u'H') && s.front().isDigit()) {
        base = 16;
        s.chop(1);
    }
    // A bare "$", "%" or "0x" has no digits left and is not a number.
    if (s.isEmpty()) return std::nullopt;
    qint64 value = 0;
    for (QChar c : s) {
        // A character that is no digit of any base gets 99, which fails every base's test below.
        const int d = c.isDigit()                ? c.digitValue()
                      : (c >= u'a' && c <= u'f') ? 10 + (c.unicode() - u'a')
                      : (c >= u'A' && c <= u'F') ? 10 + (c.unicode() - u'A')
                                                 : 99;
        if (d >= base) return std::nullopt;
        // The value is capped at 2^40, so a long run of digits cannot overflow. Anything that
        // large is outside every range these checks accept, so the cap changes no verdict.
        value = std::min<qint64>(value * base + d, qint64(1) << 40);
    }
    return negative ? -value : value;
}

// The items of an operand, split at commas outside quotes: where each
// begins in the line and its text.
template <typename Visit>
void ForEachItem(QStringView operand, int offset, Visit&& visit) {
    // The quote that opened the current quoted text. Only the same character closes it, so a '
    // inside "..." is kept as text.
    QChar quote;
    int start = 0;
    // The loop runs one step past the end and treats that step as a comma, so the last item is
    // also visited. An empty operand gives one empty item.
    for (int i = 0; i <= operand.size(); ++i) {
        const QChar c = i < operand.size() ? operand[i] : QChar(u',');
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            // At the sentinel step an unclosed quote does not swallow the end, so the text after
            // the opening quote still comes out as the last item.
            if (i < operand.size()) continue;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            continue;
        }
        if (c != u',' && i < operand.size()) continue;
        QStringView item = operand.mid(start, i - start);
        // The column of the item in the line. It moves right with each leading blank dropped. For
        // example, `1, "a,b", 300` at offset 10 gives "1" at 10, "a,b" in quotes at 13, and "300"
        // at 20.
        int at = offset + start;
        while (!item.isEmpty() && item.front().isSpace()) {
            item = item.mid(1);
            ++at;
        }
        while (!item.isEmpty() && item.back().isSpace()) item.chop(1);
        visit(item, at);
        start = i + 1;
    }
}

bool IsDirectiveOf(const SourceLine& line, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (line.IsDirective(n)) return true;
    return false;
}

// The name followed by ",pattern": a level's pattern.
bool UsedAsPattern(QStringView line, int end) {
    // `end` is the column just past the name. For example, `.dw lvl1, pattern` is true, while `,
    // patterns` and `, Pattern` are false, because the word must be exactly "pattern" and end
    // there.
    int i = end;
    while (i < line.size() && line[i].isSpace()) ++i;
    if (i >= line.size() || line[i] != u',') return false;
    ++i;
    while (i < line.size() && line[i].isSpace()) ++i;
    const QStringView rest = line.mid(i);
    return rest.startsWith(QLatin1String("pattern")) && (rest.size() == 7 || !IsNameChar(rest[7]));
}

// The line with the characters [column, column + length) replaced.
QuickFix ReplaceFix(const QString& title, const LevelSetModel& m, int line, int column, int length,
                    const QString& with) {
    // Rebuilds the whole line and replaces that single line with it. The caller must keep [column,
    // column + length) inside the line, which the QuickFixes cases check first.
    QString text = m.Line(line).toString();
    text.replace(column, length, with);
    return {title, {LineEdit{line, 1, {text}}}};
}

// Anchor, name and suggestion keep their defaults. Callers that need them, such as the picture and
// name passes, set them on the result.
Problem Make(int origin, int line, int column, int length, Severity severity, CheckId check, QString message) {
    Problem p;
    p.line = line;
    p.column = column;
    p.length = length;
    p.severity = severity;
    p.check = check;
    p.message = std::move(message);
    p.origin = origin;
    return p;
}

// The picture that a size line begins: its label (on the size line, or
// alone on the line above) and that label's line; none when the line
// begins no picture.
struct PictureHead {
    QStringView label;
    int labelLine = -1;
};
std::optional<PictureHead> PictureAt(const LevelSetModel& m, int line) {
    const SourceLine size = ReadSourceLine(m.Line(line));
    if (!IsPictureSizeLine(size)) return std::nullopt;
    if (!size.label.isEmpty()) return PictureHead{size.label, line};
    if (line == 0) return std::nullopt;
    const SourceLine above = ReadSourceLine(m.Line(line - 1));
    if (above.label.isEmpty() || !above.directive.isEmpty() || !above.operand.isEmpty()) return std::nullopt;
    return PictureHead{above.label, line - 1};
}

// The binary digits of a row written as % and only 0s and 1s, however
// many; empty when the row is written otherwise.
QStringView BinaryDigits(QStringView operand) {
    // Requires a % followed by at least one digit, all 0 or 1. "%" alone, "%102" and "12" all give
    // an empty view.
    if (operand.size() < 2 || operand.front() != u'%') return {};
    const QStringView digits = operand.mid(1);
    for (QChar c : digits)
        if (c != u'0' && c != u'1') return {};
    return digits;
}

// A picture row that is not % and eight binary digits. What the assembler
// takes (a number of any form, a name, an expression) is a row the game
// draws otherwise than the text shows it: a warning. A number the assembler
// cannot read (a stray letter among the digits) stops the compile: an error.
Problem PictureRowProblem(QStringView operand, int row, const QString& label) {
    // The problem's line, column and length are left at 0 here. CheckPictures sets them from the
    // row's place in the text.
    const std::optional<qint64> value = Literal(operand);
    // (The rows' own "%" is written apart: QString::arg reads "%1".)
    const QString aRow = QStringLiteral("a row is % and eight binary digits, one a cell");
    // Only 0s and 1s, but not eight of them. The game takes the low 8 bits of the value. For
    // example, "%101" (3 digits) is drawn as %00000101, and "%1111000011" (10 digits) is 963,
    // whose low byte draws as %11000011.
    if (const QStringView digits = BinaryDigits(operand); !digits.isEmpty() && value) {
        const QString drawn = QStringLiteral("%") + QString::number(*value & 0xFF, 2).rightJustified(8, u'0');
        const int n = int(digits.size());
        return Make(kPicture, 0, 0, 0, Severity::Warning, CheckId::PictureRow,
                    n < 8 ? QStringLiteral("row %1 of the picture %2 has %3 of 8 binary digits: the game draws it "
                                           "shifted, as %4 (")
                                    .arg(row)
                                    .arg(label)
                                    .arg(n)
                                    .arg(drawn) +
                                aRow + QStringLiteral(")")
                          : QStringLiteral("row %1 of the picture %2 has %3 binary digits, %4 more than 8: the game "
                                           "draws it as %5 (")
                                    .arg(row)
                                    .arg(label)
                                    .arg(n)
                                    .arg(n - 8)
                                    .arg(drawn) +
                                aRow + QStringLiteral(")"));
    }
    // A number the assembler reads that fits a byte is written back in binary in the message. For
    // example, "12" is told as %00001100. Anything else gets a fixed example row instead.
    const bool number = value && *value >= 0 && *value <= 255;
    const QString binary = number ? QString::number(*value, 2).rightJustified(8, u'0') : QStringLiteral("00111100");
    // Literal failed on something that starts like a number, such as "%0101x101" or "12z". The
    // assembler cannot read it, so this is an error. A name or an expression that merely fails
    // Literal is left to the assembler and is only a warning.
    const bool unreadable = !value && !operand.isEmpty() && (operand.front() == u'%' || operand.front().isDigit());
    Problem p = Make(kPicture, 0, 0, 0, unreadable ? Severity::Error : Severity::Warning, CheckId::PictureRow,
                     (number ? QStringLiteral("row %1 of the picture %2 is written %3: a row is ")
                                   .arg(row)
                                   .arg(label, operand.toString())
                             : QStringLiteral("row %1 of the picture %2 is not ").arg(row).arg(label)) +
                         QStringLiteral("% and eight binary digits, one a cell (%") + binary + QStringLiteral(")"));
    return p;
}

// How a line defines a name: a label (or a value the assembler fixes once
// given: .equiv, .eqv), or an equate whose value may be given again
// ("x = 1", .equ, .set).
enum class Definition { Label, Equate, Fixed };
// A name at column 0 is a label, unless an "=" that is not "==" follows it. So "x = 1" is an
// equate and "x == 1" a label.
Definition DefinitionKind(QStringView line, const NameSpan& span) {
    if (span.start == 0) {
        int i = span.length;
        while (i < line.size() && line[i].isSpace()) ++i;
        const bool equals = i < line.size() && line[i] == u'=' && (i + 1 >= line.size() || line[i + 1] != u'=');
        return equals ? Definition::Equate : Definition::Label;
    }
    // The name an equate directive gives a value: the directive before it.
    int end = span.start;
    while (end > 0 && (line[end - 1].isSpace() || line[end - 1] == u',')) --end;
    int start = end;
    while (start > 0 && IsNameChar(line[start - 1])) --start;
    if (start > 0 && line[start - 1] == u'.') --start;
    const QStringView directive = line.mid(start, end - start);
    if (directive.compare(QLatin1String(".equ"), Qt::CaseInsensitive) == 0 ||
        directive.compare(QLatin1String(".set"), Qt::CaseInsensitive) == 0)
        return Definition::Equate;
    // Any other word before the name, such as .equiv or .eqv, gives a value that cannot be given
    // again.
    return Definition::Fixed;
}

} // namespace

// ---- The state between changes ------------------------------------------------------

struct LevelSetChecks::State {
    // Before a change: the names on the lines about to go, and whether it
    // reaches the name line or the table.
    QSet<QString> oldNames;
    // Set by BeforeChange when the change starts at or above topReach, the last line CheckTop
    // depended on. AfterChange then reruns CheckTop.
    bool topHit = false;
    // How many lines from the top the last CheckTop depended on. A change wholly below it leaves
    // the name line and shape verdict standing, and only moves this bound.
    int topReach = -1;
    bool definitionsTouched = false; // a line that defines a name went or came
    // The table's lines before the change. AfterChange compares them, shifted, with the model's
    // new ones to tell whether the table moved.
    int tableFirst = -1, tableLast = -1;
    std::vector<int> unlisted; // the first lines of records the table does not name
    // The .include lines (line, path as written), by line, and the names
    // the files they name define.
    std::vector<std::pair<int, QString>> includes;
    // The include paths as written, sorted and without duplicates. ReadIncludes compares the new
    // list with this one to tell whether the included names must be reloaded.
    QStringList includedFiles;
    // The names defined by the files the set includes. When two files define the same name, the
    // file whose path sorts first supplies the entry.
    QHash<QString, KitName> includedNames;
    bool patternsIncluded = false;
    // How many "did you mean" searches are left. CheckAll and each AfterChange reset it to
    // kSuggestions, and each undefined name with a use spends at most one.
    int suggestions = kSuggestions;
    // The labels the set defines, for suggestions; made once per change.
    std::optional<QStringList> defined;
};

// The state lives behind a pointer, so its full type is needed only here, where the destructor and
// moves are defaulted.
LevelSetChecks::LevelSetChecks(KitFiles kit) : kit_(std::move(kit)), s_(std::make_unique<State>()) {}
LevelSetChecks::~LevelSetChecks() = default;
LevelSetChecks::LevelSetChecks(LevelSetChecks&&) noexcept = default;
LevelSetChecks& LevelSetChecks::operator=(LevelSetChecks&&) noexcept = default;

// Relies on problems_ being sorted by line, which Finish ensures, and returns the problems on
// lines first to last inclusive. The view points into problems_, so any later check that adds or
// removes problems leaves it dangling.
std::span<const Problem> LevelSetChecks::OnLines(int first, int last) const {
    const auto from = std::lower_bound(problems_.begin(), problems_.end(), first,
                                       [](const Problem& p, int line) { return p.line < line; });
    const auto to =
        std::upper_bound(from, problems_.end(), last, [](int line, const Problem& p) { return line < p.line; });
    return {problems_.data() + (from - problems_.begin()), size_t(to - from)};
}

int LevelSetChecks::Count(Severity severity) const {
    return int(std::count_if(problems_.begin(), problems_.end(),
                             [severity](const Problem& p) { return p.severity == severity; }));
}

// ---- Lines one by one ---------------------------------------------------------------

void LevelSetChecks::CheckLines(const LevelSetModel& m, int first, int end, Found& out) const {
    // One conversion buffer serves every line and name of the call.
    std::string latin1;
    // The program folder in the file system's encoding, as the kit's include rule takes it. When
    // it is empty, the include check below is skipped.
    const std::string folder = QFile::encodeName(kit_.ProgramFolder()).toStdString();
    for (int k = first; k < end; ++k) {
        const QStringView line = m.Line(k);
        // Characters the file cannot hold, and control characters: the
        // assembler stops at one in the code, passes over one in a comment
        // and keeps one in a quoted text (all but NUL, which ends the text
        // unclosed).
        QChar quote;
        bool comment = false;
        // Quote and comment state is tracked character by character, so a ';' inside quotes does
        // not start a comment, and a quote inside a comment starts nothing.
        for (int i = 0; i < line.size(); ++i) {
            const char16_t c = line[i].unicode();
            if (!comment) {
                if (!quote.isNull()) {
                    if (line[i] == quote) quote = QChar();
                } else if (c == u'"' || c == u'\'') {
                    quote = line[i];
                } else if (c == u';') {
                    comment = true;
                }
            }
            // A surrogate pair is reported once, at its high half, with length 2. The low half is
            // passed over so the same character does not give a second error.
            if (c > 0xFF && !line[i].isLowSurrogate()) {
                const int length = line[i].isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
                out.push_back(Make(kLine, k, i, length, Severity::Error, CheckId::ForeignCharacter,
                                   QStringLiteral("\"%1\" is not in the single-byte code page (Latin-1) a level set "
                                                  "is saved in: the level set cannot be saved with it; write it "
                                                  "with other characters")
                                       .arg(line.mid(i, length))));
            } else if (IsControl(c)) {
                const QString code = QString::number(int(c), 16).toUpper().rightJustified(4, u'0');
                // The assembler stops at a control character in the code, or at a NUL even inside
                // quotes. Those are errors. A control character in a comment or a quoted text is
                // only a warning.
                const bool stops = !comment && (quote.isNull() || c == 0);
                out.push_back(Make(
                    kLine, k, i, 1, stops ? Severity::Error : Severity::Warning, CheckId::ControlCharacter,
                    stops ? QStringLiteral("a control character (U+%1) is in the line: the assembler reads it "
                                           "otherwise than it shows here; delete it")
                                .arg(code)
                    : comment ? QStringLiteral("a control character (U+%1) is in the comment: the assembler passes "
                                               "over it, but it hides what follows from other programs; delete it")
                                    .arg(code)
                              : QStringLiteral("a control character (U+%1) is in the quoted text: the assembler "
                                               "keeps it, and the game shows it as no letter; delete it")
                                    .arg(code)));
            }
        }

        // Labels and equates named with a word the kit reserves.
        bool reserved = false;
        // Only names the line defines are checked against the kit's reserved words, so using such
        // a word as an operand is not reported here.
        ForEachName(line, [&](const NameSpan& s) {
            if (!s.definition) return;
            const QStringView name = line.mid(s.start, s.length);
            ToLatin1(name, latin1);
            if (!crvkit::IsReservedWord(latin1)) return;
            reserved = true;
            QStringList words;
            for (std::string_view w : crvkit::ReservedWords())
                words << QString::fromLatin1(w.data(), qsizetype(w.size()));
            out.push_back(Make(kLine, k, s.start, s.length, Severity::Error, CheckId::ReservedName,
                               QStringLiteral("%1 is a word the build kit reserves (%2 read files or make macros): "
                                              "choose another name")
                                   .arg(name, Sentence(words))));
        });

        // Includes the kit would refuse, by the kit's own rule.
        if (!reserved && !folder.empty()) {
            ToLatin1(line, latin1);
            if (crvkit::MayReadFiles(latin1)) {
                // The kit takes 1-based line numbers. Its columns count bytes of the Latin-1 line,
                // which ToLatin1 keeps equal to the text's columns.
                const crvkit::PreparedLine prepared = crvkit::PrepareLine(latin1, k + 1, folder);
                if (prepared.error) {
                    const crvkit::Diagnostic& d = *prepared.error;
                    QString message = FromLatin1(d.message);
                    // The kit names the program folder in full: as the author knows it.
                    message.replace(kit_.ProgramFolder(), QStringLiteral("the program folder"));
                    out.push_back(Make(kLine, k, d.column, d.length, Severity::Error, CheckId::Include, message));
                }
            }
        }

        // Numbers too large for their bytes.
        if (line.size() < 4) continue;
        const SourceLine source = ReadSourceLine(line);
        const bool bytes = IsDirectiveOf(source, {".db", ".byte", ".defb"});
        const bool words = !bytes && IsDirectiveOf(source, {".dw", ".word", ".defw"});
        if (!bytes && !words) continue;
        // The operand is a view into the line itself, so the difference of the two pointers is its
        // column.
        const int offset = int(source.operand.data() - line.data());
        ForEachItem(source.operand, offset, [&](QStringView item, int at) {
            const std::optional<qint64> value = Literal(item);
            if (!value) return;
            // Both the signed and unsigned readings are allowed. For example, ".db 300" keeps 300
            // & 0xFF = 44, ".db -200" keeps 56, and ".dw 70000" keeps 4464.
            const qint64 low = bytes ? -128 : -32768, high = bytes ? 255 : 65535;
            if (*value >= low && *value <= high) return;
            const qint64 kept = *value & (bytes ? 0xFF : 0xFFFF);
            out.push_back(Make(
                kLine, k, at, int(item.size()), Severity::Warning, bytes ? CheckId::ByteRange : CheckId::WordRange,
                bytes ? QStringLiteral("%1 does not fit in a byte (.db holds -128 to 255): the assembler keeps only "
                                       "its low 8 bits, %2")
                            .arg(item)
                            .arg(kept)
                      : QStringLiteral("%1 does not fit in a word (.dw holds -32768 to 65535): the assembler keeps "
                                       "only its low 16 bits, %2")
                            .arg(item)
                            .arg(kept)));
        });
    }
}

// ---- Pictures -----------------------------------------------------------------------

void LevelSetChecks::CheckPictures(const LevelSetModel& m, int first, int end, Found& out) const {
    // Every line from first to end that begins a picture is examined. Its rows are read from the
    // lines below, even past `end`.
    for (int s = first; s < end; ++s) {
        const std::optional<PictureHead> head = PictureAt(m, s);
        if (!head) continue;
        const QString label = head->label.toString();
        int rows = 0;
        // Reads up to 8 rows and stops at the first line that carries a label, is not .db, or lies
        // past the text's end. A row that is wrong still counts toward the 8.
        for (int r = 1; r <= 8 && s + r < m.LineCount(); ++r) {
            const QStringView line = m.Line(s + r);
            const SourceLine row = ReadSourceLine(line);
            if (!row.label.isEmpty() || !row.IsDirective(".db")) break;
            ++rows;
            // A row ReadPictureRow accepts needs no message. Only the others get
            // PictureRowProblem's warning or error.
            if (ReadPictureRow(line).valid) continue;
            const int at = int(row.operand.data() - line.data());
            Problem p = PictureRowProblem(row.operand, r, label);
            p.line = s + r;
            p.column = at;
            p.length = int(row.operand.size());
            // Anchored on the size line, so a change that removes or moves the size line takes its
            // rows' problems with it.
            p.anchor = s;
            out.push_back(std::move(p));
        }
        // The row count warning goes on the label, which may be on the line above the size line.
        // It is anchored to the size line like the rows' problems.
        if (rows < 8) {
            const int column = int(head->label.data() - m.Line(head->labelLine).data());
            Problem p = Make(kPicture, head->labelLine, column, int(head->label.size()), Severity::Warning,
                             CheckId::PictureRows,
                             QStringLiteral("the picture %1 has %2 of its 8 rows: ").arg(label).arg(rows) +
                                 QStringLiteral("each row is a .db line of % and eight binary digits (.db "
                                                "%00000000), right after .db 8,8"));
            p.anchor = s;
            out.push_back(std::move(p));
        }
    }
}

// ---- Names --------------------------------------------------------------------------

QStringList LevelSetChecks::Candidates(const LevelSetModel& m) {
    // The set's defined labels are gathered once per check, and Finish drops them so the next
    // change gathers them again.
    if (!s_->defined) {
        QStringList defined;
        m.Labels().ForEach([&defined](const LabelIndex::Entry& e) {
            if (!e.definitions.isEmpty()) defined << e.name;
        });
        s_->defined = std::move(defined);
    }
    // The kit's patterns first: of two as near, the pattern is meant.
    QStringList out = kit_.PatternNames();
    // Order matters to NearestName: the first PatternNames().size() entries are preferred on a
    // tie. The included names come from a hash in no set order, but NearestName breaks ties by
    // name.
    out << *s_->defined << kit_.EntryPointNames();
    for (auto it = s_->includedNames.cbegin(); it != s_->includedNames.cend(); ++it) out << it.key();
    return out;
}

// Judges one name from the label index: repeated or clashing definitions, an unused label, or uses
// with no definition. A name the index does not hold gives nothing.
void LevelSetChecks::CheckName(const LevelSetModel& m, const QString& name, Found& out) {
    const LabelIndex::Entry* e = m.Labels().Find(name);
    if (!e) return;
    const std::span<const int> defs(e->definitions.constData(), size_t(e->definitions.size()));
    const std::span<const int> uses(e->uses.constData(), size_t(e->uses.size()));
    const KitName* entry = kit_.EntryPoint(name);
    const auto included = s_->includedNames.constFind(name);
    const KitName* inFile = included != s_->includedNames.cend() ? &*included : nullptr;

    // Where each line holds the name: its spans, definitions or uses.
    auto spans = [&](int line, bool definition, auto&& visit) {
        const QStringView text = m.Line(line);
        ForEachName(text, [&](const NameSpan& s) {
            if (s.definition == definition && text.mid(s.start, s.length) == name) visit(text, s);
        });
    };
    // Every problem of this pass carries the name, so a later change can remove the problems of
    // just the names it touched.
    auto add = [&](Problem p) {
        p.origin = kName;
        p.name = name;
        out.push_back(std::move(p));
    };

    if (!defs.empty()) {
        // How each definition gives the name its value: the assembler lets
        // an equate's value be given again, by another equate or a label,
        // but refuses anything after a label (or a fixed equate).
        std::vector<Definition> kinds;
        kinds.reserve(defs.size());
        for (int d : defs) {
            // A definition line where no definition span matches keeps the kind Label.
            Definition kind = Definition::Label;
            spans(d, true, [&](QStringView text, const NameSpan& s) { kind = DefinitionKind(text, s); });
            kinds.push_back(kind);
        }
        // Refused when any earlier definition is not an equate, or any later one is fixed. For
        // example, "x = 1" and then "x:" is only a warning, while "x:" and then "x = 1", or ".equ
        // x" and then ".equiv x", is an error.
        bool refused = false;
        for (size_t j = 1; j < kinds.size() && !refused; ++j)
            for (size_t i = 0; i < j && !refused; ++i)
                refused = kinds[i] != Definition::Equate || kinds[j] == Definition::Fixed;
        // Each definition line gets its own problem, and every message lists all the lines.
        if (defs.size() > 1) {
            for (int d : defs)
                spans(d, true, [&](QStringView, const NameSpan& s) {
                    add(Make(kName, d, s.start, s.length, refused ? Severity::Error : Severity::Warning,
                             CheckId::DefinedTwice,
                             refused ? QStringLiteral("%1 is defined %2 times, on %3: the assembler refuses all but "
                                                      "the first; rename or delete the others")
                                           .arg(name)
                                           .arg(defs.size())
                                           .arg(Lines(defs))
                                     : QStringLiteral("%1 is given a value %2 times, on %3: the assembler allows it, "
                                                      "but which value a use gets depends on where it stands; rename "
                                                      "or delete the others")
                                           .arg(name)
                                           .arg(defs.size())
                                           .arg(Lines(defs))));
                });
        }
        if (entry || inFile) {
            const KitName& kit = entry ? *entry : *inFile;
            // The kit's entry points are equates read before the set, which
            // the set's own definition replaces; a label of an included
            // file is refused after the set's, and refuses the set's after
            // it, unless the set's are all equates above the include.
            bool kitRefuses = std::find(kinds.begin(), kinds.end(), Definition::Fixed) != kinds.end();
            if (!entry) {
                int includeLine = -1;
                // The first .include line whose file defines the name. If none is found,
                // includeLine stays -1, every definition stands below it, and the clash is
                // refused.
                for (const auto& [line, written] : s_->includes)
                    if (const KitFiles::Included* file = kit_.Include(written); file && file->byName.contains(name)) {
                        includeLine = line;
                        break;
                    }
                for (size_t k = 0; k < defs.size(); ++k)
                    kitRefuses = kitRefuses || kinds[k] != Definition::Equate || defs[k] > includeLine;
            }
            for (int d : defs)
                spans(d, true, [&](QStringView, const NameSpan& s) {
                    add(Make(kName, d, s.start, s.length, kitRefuses ? Severity::Error : Severity::Warning,
                             CheckId::DefinedByKit,
                             entry ? QStringLiteral("%1 is one of the game's entry points, which %2 defines for every "
                                                    "level set: the level set's own %1 takes its place, and the game "
                                                    "never gets the entry point; choose another name")
                                         .arg(name, kit.file)
                             : kitRefuses ? QStringLiteral("%1 is defined in %2, which the level set includes: choose "
                                                           "another name")
                                                .arg(name, kit.file)
                                          : QStringLiteral("%1 is defined in %2, which the level set includes: the "
                                                           "file's %1 takes the place of the level set's; choose "
                                                           "another name")
                                                .arg(name, kit.file)));
                });
        }
        std::string latin1;
        ToLatin1(name, latin1);
        // Only a name defined once and used nowhere, which no kit file and no wizard shape
        // explains and which is not reserved, is told of as unused.
        if (defs.size() == 1 && uses.empty() && !entry && !inFile && !IsWizardLabel(name) &&
            !crvkit::IsReservedWord(latin1)) {
            // A record the table does not name is told of as such.
            const auto& kept = m.Kept();
            // Kept is searched by its first line. A record the table does not name gets
            // CheckShape's warning instead of this note.
            const auto at = std::lower_bound(kept.begin(), kept.end(), defs.front(),
                                             [](const KeptText& k, int line) { return k.first < line; });
            const bool unlisted = at != kept.end() && at->first == defs.front() && at->unlistedRecord;
            if (!unlisted)
                spans(defs.front(), true, [&](QStringView, const NameSpan& s) {
                    add(Make(kName, defs.front(), s.start, s.length, Severity::Information, CheckId::UnusedLabel,
                             QStringLiteral("%1 is defined but nothing uses it").arg(name)));
                });
        }
        // A defined name has no use to report as undefined, so its checks end here.
        return;
    }
    // Uses alone are reported only when the name is neither an entry point nor in an included file
    // nor an assembler word, and only when the kit's entry points are known. Without them,
    // CheckShape's KitUnknown note tells the author that these names are not checked.
    if (uses.empty() || entry || inFile || IsAssemblerWord(name) || !kit_.EntryPointsKnown()) return;

    // Used, defined nowhere.
    const KitName* kitPattern = kit_.Pattern(name);
    std::optional<QString> suggestion;
    // Looked up at most once per name, and only while the shared budget lasts. Once it is spent,
    // an empty text means that no suggestion is given.
    auto suggest = [&]() -> const QString& {
        if (!suggestion) {
            suggestion = QString();
            if (s_->suggestions > 0) {
                --s_->suggestions;
                suggestion = NearestName(name, Candidates(m), int(kit_.PatternNames().size()));
            }
        }
        return *suggestion;
    };
    int last = -1;
    for (int u : uses) {
        // The label index lists a line once per use, and spans already visits every use on the
        // line, so the repeated entry is skipped to avoid telling each use twice.
        if (u == last) continue; // a line that uses it twice is listed twice
        last = u;
        // A use on a line of the level table is told as a missing record instead of an undefined
        // name.
        const bool inTable = m.TableFirst() >= 0 && u >= m.TableFirst() && u <= m.TableLast();
        spans(u, false, [&](QStringView text, const NameSpan& s) {
            const bool pattern = UsedAsPattern(text, s.start + s.length);
            Problem p = Make(kName, u, s.start, s.length, Severity::Error, CheckId::UndefinedName, QString());
            if (kitPattern) {
                p.message = QStringLiteral(
                                "%1 is one of the kit's patterns, but the level set does not include "
                                "them: add the line .include \"%2\"")
                                .arg(name, KitFiles::PatternsInclude());
                add(std::move(p));
                return;
            }
            const QString& near = suggest();
            const QString mean = near.isEmpty() ? QString() : QStringLiteral(" (did you mean %1?)").arg(near);
            if (pattern) {
                const QStringList patterns = kit_.PatternNames();
                p.message = patterns.isEmpty()
                                ? QStringLiteral("%1 is not a pattern: no label %1 in the level set%2").arg(name, mean)
                                : QStringLiteral("%1 is not a pattern: the kit's patterns are %2%3")
                                      .arg(name, Sentence(patterns), mean);
            } else if (inTable) {
                p.message = QStringLiteral(
                                "the level table names %1, but no record is labelled %1: add the "
                                "record or correct the name%2")
                                .arg(name, mean);
            } else {
                p.message = QStringLiteral("%1 is not defined: no label %1 in the level set or the kit's files%2")
                                .arg(name, mean);
            }
            p.suggestion = near;
            add(std::move(p));
        });
    }
}

// Collects every indexed name first, then checks each one.
void LevelSetChecks::CheckAllNames(const LevelSetModel& m, Found& out) {
    QStringList names;
    m.Labels().ForEach([&names](const LabelIndex::Entry& e) { names << e.name; });
    for (const QString& name : names) CheckName(m, name, out);
}

// Needs the includes of lines first to end removed, and those below shifted, before it is called.
// AfterChange does this, and CheckAll clears the list. Returns whether the set of included files
// changed.
bool LevelSetChecks::ReadIncludes(const LevelSetModel& m, int first, int end) {
    auto& includes = s_->includes;
    // The lines found here are inserted at their sorted place, so includes stays ordered by line.
    const auto at = std::lower_bound(includes.begin(), includes.end(), first,
                                     [](const auto& i, int line) { return i.first < line; });
    std::vector<std::pair<int, QString>> found;
    for (int k = first; k < end; ++k) {
        const QStringView line = m.Line(k);
        // A quick substring test spares the parse of most lines. Only a quoted path after .include
        // counts, and the quotes are taken off.
        if (!line.contains(QLatin1String("include"), Qt::CaseInsensitive)) continue;
        const SourceLine source = ReadSourceLine(line);
        if (!source.IsDirective(".include") || source.operand.size() < 2 || source.operand.front() != u'"' ||
            source.operand.back() != u'"')
            continue;
        found.emplace_back(k, source.operand.mid(1, source.operand.size() - 2).toString());
    }
    includes.insert(at, found.begin(), found.end());

    QStringList files;
    for (const auto& i : includes) files << i.second;
    files.removeDuplicates();
    files.sort();
    // Same files as before: the included names stand, and the caller rechecks only the changed
    // names.
    if (files == s_->includedFiles) return false;
    s_->includedFiles = files;
    s_->includedNames.clear();
    s_->patternsIncluded = false;
    for (const QString& written : files) {
        const KitFiles::Included* file = kit_.Include(written);
        // A path the kit does not know adds no names. The name check finds its names undefined, or
        // the include problem from CheckLines tells of it.
        if (!file) continue;
        s_->patternsIncluded = s_->patternsIncluded || file->patternsFile;
        for (const KitName& n : file->names)
            if (!s_->includedNames.contains(n.name)) s_->includedNames.insert(n.name, n);
    }
    return true;
}

// ---- The name line and the level table ------------------------------------------------

void LevelSetChecks::CheckTop(const LevelSetModel& m, Found& out) {
    // The kit's rule over the lines up to the table's first line: it needs
    // no more to decide.
    auto prefix = [&m](int lines) {
        // The first `lines` lines, joined with newlines and converted to Latin-1 for the kit's
        // shape rule.
        std::string text, line;
        for (int k = 0; k < lines; ++k) {
            ToLatin1(m.Line(k), line);
            text += line;
            text += '\n';
        }
        return text;
    };
    // Without a table the model knows, the first lines: the kit's rule
    // ends at the table's first line, or says where the text went wrong
    // before it; only a problem at the end of them needs the whole text.
    int end = std::min(m.LineCount(), m.TableFirst() >= 0 ? m.TableFirst() + 1 : 64);
    std::vector<crvkit::Diagnostic> shape = crvkit::CheckLevelSetShape(prefix(end));
    // The kit's lines are 1-based, so a first problem at `end` or later lies on the last line
    // given or past it. Only then is the whole text checked, in case the cut itself caused the
    // problem.
    if (!shape.empty() && shape.front().line >= end && end < m.LineCount()) {
        end = m.LineCount();
        shape = crvkit::CheckLevelSetShape(prefix(end));
    }
    // The reach ends at the line after the first problem, or at `end`, but never above the line
    // after the name line. A change at or above it reruns this check.
    s_->topReach = end;
    for (const crvkit::Diagnostic& d : shape) {
        // The kit's 1-based line becomes a 0-based line kept inside the text.
        const int line = std::clamp(d.line - 1, 0, m.LineCount() - 1);
        s_->topReach = std::min(s_->topReach, line + 1);
        out.push_back(Make(kTop, line, 0, 0, Severity::Error, CheckId::LevelSetShape, FromLatin1(d.message)));
    }
    s_->topReach = std::max(s_->topReach, m.NameLine() + 1);

    // The name: 8 characters between its quotes, as the game reads it.
    if (m.NameLine() < 0 || !m.Name()) return;
    // The span between the line's first and last quotes. Without two quotes there is no span to
    // mark, and no message.
    const QStringView line = m.Line(m.NameLine());
    const qsizetype open = line.indexOf(u'"');
    const qsizetype close = line.lastIndexOf(u'"');
    if (open < 0 || close <= open) return;
    const QString name = *m.Name();
    if (name.size() == 8) return;
    // For example, "ABC" has 3 characters and the message proposes "ABC" padded with blanks to 8.
    // A name of 10 characters is told to be shortened.
    Problem p =
        Make(kTop, m.NameLine(), int(open + 1), int(close - open - 1), Severity::Warning, CheckId::NameLength,
             name.size() < 8 ? QStringLiteral("the level set's name has %1 characters between its quotes, and the game "
                                              "reads 8: fill it with blanks (\"%2\")")
                                   .arg(name.size())
                                   .arg(name.leftJustified(8, u' '))
                             : QStringLiteral("the level set's name has %1 characters between its quotes, and the game "
                                              "reads 8: the others would be read as the level table; shorten it")
                                   .arg(name.size()));
    out.push_back(std::move(p));
}

void LevelSetChecks::CheckShape(const LevelSetModel& m, Found& out) const {
    using P = LevelInfo::Problem;
    // The first place the label's text occurs on the line. Without one, the mark is at column 0
    // with no length.
    auto labelAt = [&m](int line, QStringView name) {
        const QStringView text = m.Line(line);
        const qsizetype at = text.indexOf(name);
        return std::pair<int, int>(at < 0 ? 0 : int(at), at < 0 ? 0 : int(name.size()));
    };
    for (const LevelInfo& level : m.Levels()) {
        // Only levels the Levels panel keeps as text are told of. A level it edits as a level has
        // no shape problem.
        if (!level.text) continue;
        int line = -1;
        switch (level.problem) {
        case P::NotInShape:
        case P::NotARecord: line = level.first; break;
        case P::SharedRecord: line = level.tableLine; break;
        case P::None:
        case P::NoRecord:     // the names' check says it, at the table's entry
        case P::DefinedTwice: // and so
            break;
        }
        if (line < 0) continue;
        const auto [column, length] = labelAt(line, level.label);
        out.push_back(Make(kShape, line, column, length, Severity::Information, CheckId::RecordShape,
                           level.problem == P::SharedRecord
                               ? QStringLiteral("%1: the game plays that record twice, and the Levels panel keeps "
                                                "the level as text")
                                     .arg(level.reason)
                               : QStringLiteral("%1: the Levels panel keeps the level as text; write its record as "
                                                "the level wizard writes records to edit it as a level")
                                     .arg(level.reason)));
    }
    // Records the table does not name.
    for (const KeptText& kept : m.Kept()) {
        // Each record the table does not name gets a warning on its label line. Its label also
        // skips the unused-label note in CheckName.
        if (!kept.unlistedRecord) continue;
        const SourceLine source = ReadSourceLine(m.Line(kept.first));
        const QString label = source.label.toString();
        Problem p = Make(kShape, kept.first, 0, int(label.size()), Severity::Warning, CheckId::UnlistedRecord,
                         QStringLiteral("the record %1 is not in the level table, so the game never plays it: add "
                                        ".dw %1 to the table, or delete the record")
                             .arg(label));
        out.push_back(std::move(p));
    }
    // "_game_finished" ends the table.
    const auto& table = m.TableEntries();
    if (m.TableFirst() >= 0 && !table.empty()) {
        const auto finished = std::find_if(
            table.begin(), table.end(), [](const TableEntry& e) { return e.label == QLatin1String(ws::GameFinished); });
        // Missing: the mark goes on the table's last line and the problem has no name. QuickFixes
        // offers to add the entry only in this case.
        if (finished == table.end()) {
            out.push_back(Make(kShape, m.TableLast(), 0, 0, Severity::Warning, CheckId::GameFinished,
                               QStringLiteral("the level table does not end with _game_finished, so the game reads "
                                              "on past it: add .dw _game_finished as its last line")));
        } else if (finished + 1 != table.end()) {
            const auto [column, length] = labelAt(finished->line, QStringLiteral("_game_finished"));
            Problem p = Make(kShape, finished->line, column, length, Severity::Warning, CheckId::GameFinished,
                             QStringLiteral("_game_finished is not the level table's last entry: the game ends "
                                            "there and never plays what follows; move it to the end"));
            // Carries the name of the entry it points at, which also tells QuickFixes not to add a
            // second _game_finished.
            p.name = QString::fromLatin1(ws::GameFinished); // about the entry there, not one missing
            out.push_back(std::move(p));
        }
    }
    if (!kit_.EntryPointsKnown())
        out.push_back(Make(kShape, 0, 0, 0, Severity::Information, CheckId::KitUnknown,
                           QStringLiteral("the build kit's Build\\Tools\\Corvane.inc is not in the program folder, "
                                          "so names the level set does not define are not checked")));
}

// ---- Whole texts and changes ---------------------------------------------------------

void LevelSetChecks::Finish(Found& found) {
    // A stable sort keeps problems at the same line and column in the order the passes produced
    // them.
    for (Problem& p : found) problems_.push_back(std::move(p));
    std::stable_sort(problems_.begin(), problems_.end(), [](const Problem& a, const Problem& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    s_->defined.reset();
    // Counts each change to the list, so views can tell when to read it again.
    ++generation_;
}

// Drops every problem and all remembered state, then runs each pass over the whole text. Assembler
// messages are dropped too, until SetAssemblerMessages gives them again.
void LevelSetChecks::CheckAll(const LevelSetModel& m) {
    problems_.clear();
    s_->includes.clear();
    s_->includedFiles.clear();
    s_->includedNames.clear();
    s_->patternsIncluded = false;
    s_->suggestions = kSuggestions;
    s_->defined.reset();
    Found found;
    CheckLines(m, 0, m.LineCount(), found);
    CheckPictures(m, 0, m.LineCount(), found);
    s_->includedFiles = {QStringLiteral("?")}; // so that the includes read below count as a change
    // Includes are read before the names are checked, because CheckName consults the included
    // names and include lines.
    ReadIncludes(m, 0, m.LineCount());
    CheckAllNames(m, found);
    CheckTop(m, found);
    CheckShape(m, found);
    Finish(found);
}

// Must run while the model still holds the old lines. It notes the names on the lines about to go
// and whether any of them defines one, together with the table bounds and unlisted records to
// compare with after the change.
void LevelSetChecks::BeforeChange(const LevelSetModel& m, int first, int removed) {
    s_->oldNames.clear();
    s_->definitionsTouched = false;
    for (int k = first; k < first + removed && k < m.LineCount(); ++k) {
        const QStringView line = m.Line(k);
        ForEachName(line, [&](const NameSpan& s) {
            s_->oldNames.insert(line.mid(s.start, s.length).toString());
            s_->definitionsTouched = s_->definitionsTouched || s.definition;
        });
    }
    // A change at or above the lines the top check depended on forces it to run again.
    s_->topHit = first <= s_->topReach;
    s_->tableFirst = m.TableFirst();
    s_->tableLast = m.TableLast();
    s_->unlisted.clear();
    for (const KeptText& k : m.Kept())
        if (k.unlistedRecord) s_->unlisted.push_back(k.first);
}

void LevelSetChecks::AfterChange(const LevelSetModel& m, int first, int removed, int added) {
    const int delta = added - removed;
    const int oldEnd = first + removed;
    // What the changed lines held goes; what stands below them moves.
    std::erase_if(problems_, [&](const Problem& p) {
        // Picture problems go with their size line, not their own line. The top and shape problems
        // are redone as a whole below.
        if (p.origin == kPicture) return p.anchor >= first && p.anchor < oldEnd; // its size line went
        if (p.origin == kTop || p.origin == kShape) return false;
        return p.line >= first && p.line < oldEnd;
    });
    for (Problem& p : problems_) {
        if (p.line >= oldEnd) p.line += delta;
        // The anchor moves with its size line, so the picture check below finds the problems that
        // belong to each picture.
        if (p.anchor >= oldEnd) p.anchor += delta;
    }
    auto& includes = s_->includes;
    std::erase_if(includes, [&](const auto& i) { return i.first >= first && i.first < oldEnd; });
    for (auto& i : includes)
        if (i.first >= oldEnd) i.first += delta;
    // A change below the top check's reach only moves the reach down or up with the lines.
    if (!s_->topHit && s_->topReach >= oldEnd) s_->topReach += delta;

    Found found;
    // Only the new lines are checked again one by one. The lines around them keep their problems.
    CheckLines(m, first, first + added, found);

    // The pictures whose size line or rows the change may have touched.
    const int from = std::max(0, first - 9), to = std::min(m.LineCount(), first + added + 9);
    std::erase_if(problems_,
                  [&](const Problem& p) { return p.origin == kPicture && p.anchor >= from && p.anchor < to; });
    CheckPictures(m, from, to, found);

    // Names: those of the lines before and after the change, or all of
    // them when the files the set includes changed.
    s_->suggestions = kSuggestions;
    // A new set of included files changes which names are defined, so every name is checked again.
    if (ReadIncludes(m, first, first + added)) {
        std::erase_if(problems_, [](const Problem& p) { return p.origin == kName; });
        CheckAllNames(m, found);
    } else {
        QSet<QString>& names = s_->oldNames;
        bool definitions = s_->definitionsTouched;
        for (int k = first; k < first + added; ++k) {
            const QStringView line = m.Line(k);
            ForEachName(line, [&](const NameSpan& s) {
                names.insert(line.mid(s.start, s.length).toString());
                definitions = definitions || s.definition;
            });
        }
        // What an undefined name's message says depends on the names the
        // set defines (the suggestion) and on the table's lines (a table
        // entry is told of as one).
        auto shifted = [&](int line) { return line >= oldEnd ? line + delta : line; };
        const bool tableMoved = m.TableFirst() != shifted(s_->tableFirst) || m.TableLast() != shifted(s_->tableLast);
        // A name defined more than once says on which lines.
        for (const Problem& p : problems_)
            if ((p.check == CheckId::UndefinedName && (definitions || tableMoved)) ||
                (p.check == CheckId::DefinedTwice && delta != 0))
                names.insert(p.name);
        // A record that came into the table or left it: its label's hint.
        std::vector<int> unlisted;
        for (const KeptText& k : m.Kept())
            if (k.unlistedRecord) unlisted.push_back(k.first);
        std::vector<int> before;
        // The old unlisted records that still exist, shifted to new lines. Shifting keeps their
        // order, so both lists are sorted for the difference.
        for (int line : s_->unlisted)
            if (line < first || line >= oldEnd) before.push_back(shifted(line));
        std::vector<int> differ;
        std::set_symmetric_difference(before.begin(), before.end(), unlisted.begin(), unlisted.end(),
                                      std::back_inserter(differ));
        // A record that joined or left the table changes whether its label is told of as unused,
        // so the label is checked again.
        for (int line : differ)
            if (line >= 0 && line < m.LineCount())
                if (const QStringView label = ReadSourceLine(m.Line(line)).label; !label.isEmpty())
                    names.insert(label.toString());
        if (!names.isEmpty()) {
            // The names' old problems are dropped and checked afresh. Problems of names the change
            // did not touch stay.
            std::erase_if(problems_, [&](const Problem& p) { return p.origin == kName && names.contains(p.name); });
            for (const QString& name : names) CheckName(m, name, found);
        }
    }
    // Reruns the top check when the change reached the old reach or touches the new one.
    if (s_->topHit || first <= s_->topReach) {
        std::erase_if(problems_, [](const Problem& p) { return p.origin == kTop; });
        CheckTop(m, found);
    }
    // Record shapes, the table's end and the kit note are redone after every change.
    std::erase_if(problems_, [](const Problem& p) { return p.origin == kShape; });
    CheckShape(m, found);
    s_->oldNames.clear();
    Finish(found);
}

ModelChange LevelSetChecks::Follow(LevelSetModel& m, int first, int lastNew, int lineCount,
                                   const std::function<QString(int)>& lineAt) {
    // The new lines run from first to lastNew, and the change in line count gives what was
    // removed. For example, with 100 lines before, first = 10, lastNew = 12 and lineCount = 101
    // give added = 3 and removed = 2.
    const int added = lastNew - first + 1;
    const int removed = added - (lineCount - m.LineCount());
    // Counts that cannot describe one change of the current model: the model follows anyway, and
    // everything is checked again.
    if (first < 0 || added < 0 || removed < 0 || first + removed > m.LineCount()) {
        const ModelChange change = m.Follow(first, lastNew, lineCount, lineAt);
        CheckAll(m);
        return change;
    }
    BeforeChange(m, first, removed);
    const ModelChange change = m.Follow(first, lastNew, lineCount, lineAt);
    AfterChange(m, first, removed, added);
    return change;
}

ModelChange LevelSetChecks::Apply(LevelSetModel& m, const LineEdits& edits) {
    if (edits.empty()) return m.Apply(edits);
    // The changed range runs from the first edit's line to the furthest line any edit removes. It
    // is handed to BeforeChange as one block.
    const int first = std::clamp(edits.front().first, 0, m.LineCount());
    int oldEnd = first;
    for (const LineEdit& e : edits) oldEnd = std::max(oldEnd, std::min(e.first + e.removed, m.LineCount()));
    const int before = m.LineCount();
    BeforeChange(m, first, oldEnd - first);
    const ModelChange change = m.Apply(edits);
    // The model keeps at least one line; count what it has.
    const int added = oldEnd - first + (m.LineCount() - before);
    // When the counts do not fit the model, everything is checked again.
    if (added < 0 || first + added > m.LineCount())
        CheckAll(m);
    else
        AfterChange(m, first, oldEnd - first, added);
    return change;
}

// Replaces all earlier assembler messages. Each message goes on its line, clamped into the text.
void LevelSetChecks::SetAssemblerMessages(const std::vector<AssemblerMessage>& messages, const LevelSetModel& m) {
    std::erase_if(problems_, [](const Problem& p) { return p.origin == kAssembler; });
    Found found;
    for (const AssemblerMessage& a : messages) {
        const int line = std::clamp(a.line, 0, m.LineCount() - 1);
        const std::span<const Problem> there = OnLines(line, line);
        // A message is skipped when its line already holds a problem whose severity is less than
        // or equal to the message's in the enum's order. Messages added in this loop are not yet
        // in problems_, so they do not hide one another.
        if (std::any_of(there.begin(), there.end(), [&a](const Problem& p) { return p.severity <= a.severity; }))
            continue;
        found.push_back(Make(kAssembler, line, 0, 0, a.severity, CheckId::Assembler, a.message));
    }
    Finish(found);
}

void LevelSetChecks::ClearAssemblerMessages() {
    // The generation changes only when a message actually went.
    const auto gone = std::erase_if(problems_, [](const Problem& p) { return p.origin == kAssembler; });
    if (gone > 0) ++generation_;
}

// ---- Quick fixes ----------------------------------------------------------------------

QList<QuickFix> QuickFixes(const Problem& p, const LevelSetModel& m) {
    // A problem whose line is gone, or whose span no longer fits the line, gets no edit that
    // depends on that span.
    QList<QuickFix> fixes;
    if (p.line < 0 || p.line >= m.LineCount()) return fixes;
    const QStringView line = m.Line(p.line);
    const bool spanInLine = p.column >= 0 && p.length > 0 && p.column + p.length <= line.size();
    switch (p.check) {
    case CheckId::UndefinedName:
        // Offered only while the marked text is still the name, so a stale problem cannot change
        // other text.
        if (!spanInLine || line.mid(p.column, p.length) != p.name) break;
        if (!p.suggestion.isEmpty())
            fixes << ReplaceFix(QStringLiteral("Change to %1").arg(p.suggestion), m, p.line, p.column, p.length,
                                p.suggestion);
        // The patterns message is recognised by the include path it names. AddPatternsInclude may
        // still refuse, and then only the rename is offered.
        if (p.message.contains(KitFiles::PatternsInclude())) {
            const EditResult include = LevelEdits::AddPatternsInclude(m);
            if (!include.Refused() && !include.edits.empty())
                fixes << QuickFix{QStringLiteral("Include the kit's patterns"), include.edits};
        }
        break;
    case CheckId::ControlCharacter: {
        // Every control character on the line goes, not just the one marked.
        QString without;
        for (QChar c : line)
            if (!IsControl(c.unicode())) without += c;
        fixes << QuickFix{QStringLiteral("Delete the control characters"), {LineEdit{p.line, 1, {without}}}};
        break;
    }
    case CheckId::PictureRow: {
        if (!spanInLine) break;
        const QStringView operand = line.mid(p.column, p.length);
        if (const QStringView digits = BinaryDigits(operand); !digits.isEmpty()) {
            // Too few digits: 0s at the end, so the row draws as the text
            // shows it; too many: the last ones go.
            const QString row = QStringLiteral("%") + digits.left(8).toString().leftJustified(8, u'0');
            if (digits.size() < 8)
                fixes << ReplaceFix(QStringLiteral("Pad with 0 (%1)").arg(row), m, p.line, p.column, p.length, row);
            else if (digits.size() > 8)
                fixes << ReplaceFix(digits.size() == 9 ? QStringLiteral("Remove the extra digit (%1)").arg(row)
                                                       : QStringLiteral("Remove the extra digits (%1)").arg(row),
                                    m, p.line, p.column, p.length, row);
            break;
        }
        const std::optional<qint64> value = Literal(operand);
        // Other readable values fitting a byte are rewritten in binary, such as "12" as
        // "%00001100". Names, expressions and out-of-range numbers get nothing.
        if (!value || *value < 0 || *value > 255) break;
        fixes << ReplaceFix(QStringLiteral("Write the row as binary digits"), m, p.line, p.column, p.length,
                            QStringLiteral("%") + QString::number(*value, 2).rightJustified(8, u'0'));
        break;
    }
    case CheckId::NameLength: {
        if (p.line != m.NameLine() || !m.Name() || !spanInLine) break;
        const QString& name = *m.Name();
        fixes << ReplaceFix(name.size() < 8 ? QStringLiteral("Fill the name with blanks to 8 characters")
                                            : QStringLiteral("Cut the name to 8 characters"),
                            m, p.line, p.column, p.length, name.leftJustified(8, u' ', true));
        break;
    }
    case CheckId::UnlistedRecord: {
        const QString label = ReadSourceLine(line).label.toString();
        if (label.isEmpty() || m.TableFirst() < 0) break;
        // Before "_game_finished" when that ends the table on a line of its own.
        const auto& table = m.TableEntries();
        // The entry goes after the table's last line, or before a final _game_finished that stands
        // alone as its line's operand, so the new record is played before the game ends.
        int at = m.TableLast() + 1;
        if (!table.empty() && table.back().label == QLatin1String(ws::GameFinished) &&
            ReadSourceLine(m.Line(table.back().line)).operand == QLatin1String(ws::GameFinished))
            at = table.back().line;
        fixes << QuickFix{QStringLiteral("Add %1 to the level table").arg(label),
                          {LineEdit{at, 0, {QStringLiteral("    .dw    ") + label}}}};
        break;
    }
    case CheckId::GameFinished:
        if (!p.name.isEmpty() || m.TableLast() < 0) break; // only when it is missing
        fixes << QuickFix{QStringLiteral("End the level table with _game_finished"),
                          {LineEdit{m.TableLast() + 1, 0, {QStringLiteral("    .dw    _game_finished")}}}};
        break;
    default: break;
    }
    return fixes;
}

// ---- Suggestions --------------------------------------------------------------------

QString NearestName(const QString& name, const QStringList& candidates, int preferred) {
    // Edit distance in half steps: a letter of another case costs 1, any
    // other change 2; near enough is one change in a short name, up to
    // three in a long one.
    const int limit = 2 * std::clamp(int(name.size()) / 3, 1, 3);
    QString best;
    int bestCost = limit + 1;
    bool bestPreferred = false;
    std::vector<int> previous, current, before;
    for (qsizetype index = 0; index < candidates.size(); ++index) {
        const QString& c = candidates[index];
        const bool isPreferred = index < preferred;
        // The name itself is no suggestion. Each character of length difference costs a whole
        // step, so a candidate longer or shorter by more than the limit allows is skipped without
        // the table.
        if (c == name || std::abs(int(c.size()) - int(name.size())) * 2 > limit) continue;
        const int n = int(name.size()), k = int(c.size());
        // Three rows of the table are kept: before holds row i-2 for swapped letters, previous
        // holds row i-1, and current is being filled. Row 0 is the cost of inserting j characters.
        before.assign(size_t(k + 1), 0);
        previous.resize(size_t(k + 1));
        current.resize(size_t(k + 1));
        for (int j = 0; j <= k; ++j) previous[size_t(j)] = 2 * j;
        int rowBest = 0;
        for (int i = 1; i <= n; ++i) {
            current[0] = 2 * i;
            rowBest = current[0];
            for (int j = 1; j <= k; ++j) {
                const QChar a = name[i - 1], b = c[j - 1];
                // Different case alone costs half a step, so "Shop" is 1 from "shop", while "shap"
                // is 2.
                const int swap = a == b ? 0 : a.toLower() == b.toLower() ? 1 : 2;
                int cost =
                    std::min({previous[size_t(j)] + 2, current[size_t(j - 1)] + 2, previous[size_t(j - 1)] + swap});
                // Two letters the other way round count as one change.
                if (i > 1 && j > 1 && a == c[j - 2] && name[i - 2] == b)
                    cost = std::min(cost, before[size_t(j - 2)] + 2);
                current[size_t(j)] = cost;
                rowBest = std::min(rowBest, cost);
            }
            // The check is strict, so a candidate as near as the best is still finished and can
            // win a tie below.
            if (rowBest > bestCost) break; // no nearer than the best found
            // Rotates the rows. Once the last row is done, previous holds it, and its last cell is
            // the full distance.
            before.swap(previous);
            previous.swap(current);
        }
        if (rowBest > bestCost) continue;
        const int cost = previous[size_t(k)];
        // The nearer candidate wins. On a tie, a preferred candidate beats one that is not, and
        // between equals the name that sorts first wins, so the result does not depend on the
        // candidates' order.
        const bool better = cost < bestCost || (cost == bestCost && !bestPreferred && isPreferred) ||
                            (cost == bestCost && bestPreferred == isPreferred && c < best);
        // A cost above the limit never wins, even though bestCost starts one above it.
        if (better && cost <= limit) {
            bestCost = cost;
            best = c;
            bestPreferred = isPreferred;
        }
    }
    return best;
}

} // namespace vantrel
