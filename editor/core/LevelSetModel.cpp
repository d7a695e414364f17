/*
 * Reads a level set's assembly text into parts in the level wizard's shapes and keeps them, a
 * label index and the derived levels current as lines are edited. The text is one string plus the
 * start of each line; Reader::ReadTop reads the author header, name line and level table, then
 * ReadAt reads one part at each non-blank line, noting in `reach` the furthest line it looked at.
 * Derive turns the table entries and parts into levels, pictures, boss values, the setup and the
 * text kept as it is. Apply either reads the whole text again or replaces lines from the last edit
 * to the first, updates the label index line by line, and calls Reread. Reread reads only the
 * parts whose reach touches the changed lines and reuses the old parts once it meets one. Compare
 * reports the changed levels as what lies between a common prefix and a common suffix.
 */
#include "core/LevelSetModel.h"

#include "core/SourceLine.h"
#include "core/WizardShapes.h"

#include <QLatin1String>

#include <algorithm>
#include <string>

namespace vantrel {

namespace ws = WizardShapes;

// ---- The parts --------------------------------------------------------------

struct LevelSetModel::Part {
    // The kind decides which fields below mean anything; Text and KeptRecord parts carry `reason`
    // instead of values.
    enum class Kind {
        Record,     // a level's record in a wizard's shape
        Trailing,   // "_shop" and "_game_finished"
        QuickHead,  // ";Level Descriptions"
        Include,    // ";Patterns File" and the include
        BossData,   // ";Boss Data" to the power
        EnemyImage, // img_enemy_1's picture and the strength
        Picture,    // any other picture in the wizard's shape
        KeptRecord, // a label line with a .db that is no record the wizard writes
        Text,       // anything else, kept as it is
    };
    Kind kind = Kind::Text;
    // Both ends are inclusive: ReadAll and Reread go on reading at last + 1.
    int first = 0, last = 0;
    // Reread compares this with the first changed line to decide whether the part must be read
    // again.
    int reach = 0;       // the last line reading the part looked at
    // PartLabel takes this many characters from the start of the first line.
    int labelLength = 0; // its label begins its first line
    LevelInfo::Shape shape = LevelInfo::Shape::Unknown;
    // Whether a boss record's label is followed by ':'; Derive counts such records as votes for
    // the quick setup.
    bool colon = false;
    int16_t a = 0, b = 0, c = 0; // Record: enemies; BossData: phase, timer, power; EnemyImage: strength
    std::optional<QString> pattern;
    // Eight picture rows; ImageOf takes column c from bit 7 - c, so the leftmost pixel is the high
    // bit.
    std::array<quint8, 8> rows{};
    // Why the lines are kept as text or why a record is not in the wizard's shape; it reaches
    // kept_ and the levels' reasons.
    QString reason;

    // Moves all three line numbers together when lines above the part were added or taken away;
    // Reread does this to old parts it reuses.
    void Shift(int delta) {
        first += delta;
        last += delta;
        reach += delta;
    }
};

namespace {

// How far a part's reading may look past its first line, beyond its own lines.
constexpr int kMaxLookahead = 16;
// More edits than this are applied by reading the whole text again.
constexpr size_t kEditsOneByOne = 16;

// An empty line counts as a gap, as does a line of only whitespace.
bool IsGap(QStringView line) {
    for (QChar c : line)
        if (!c.isSpace()) return false;
    return true;
}

// A comment has ';' as its first non-space character; an empty or all-space line is not one.
bool IsComment(QStringView line) {
    for (QChar c : line) {
        if (c == u';') return true;
        if (!c.isSpace()) return false;
    }
    return false;
}

// A label must begin in the first column, so an indented line has none.
bool HasLabel(QStringView line) { return !line.isEmpty() && IsNameStart(line.front()); }

// An exact whole-line comparison: one trailing space makes the line differ.
bool Is(QStringView line, const char* text) { return line == QLatin1String(text); }

// The length is passed, so shape lines held as std::string compare without needing a terminating
// zero.
bool Same(QStringView line, std::string_view latin1) {
    return line == QLatin1String(latin1.data(), qsizetype(latin1.size()));
}

// The decimal text of a 16-bit integer, as the wizard writes numbers.
std::optional<int16_t> Int16(QStringView text) {
    // "-" and 1 to 5 digits; whether they are written as the wizard writes
    // numbers is for the shape to say.
    qsizetype i = text.startsWith(u'-') ? 1 : 0;
    // Rejects "" and "-" and anything over five digits, so the sum below cannot overflow an int
    // before the range check.
    if (text.size() <= i || text.size() > i + 5) return std::nullopt;
    int value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    if (text.startsWith(u'-')) value = -value;
    // "40000" has five digits and passes above but is over 32767 and is refused here; "-32768" is
    // the lowest accepted.
    if (value < -32768 || value > 32767) return std::nullopt;
    return int16_t(value);
}

// What follows `prefix` on the line, or nothing.
std::optional<QStringView> After(QStringView line, const char* prefix) {
    // The prefix is compared as Latin-1 text, like the wizard's lines.
    const QLatin1String p(prefix);
    if (!line.startsWith(p)) return std::nullopt;
    return line.mid(p.size());
}

std::optional<int16_t> NumberLine(QStringView line) {
    const auto rest = After(line, "    .db    ");
    return rest ? Int16(*rest) : std::nullopt;
}

// One row of a picture as the wizard writes it.
std::optional<quint8> RowLine(QStringView line) {
    // Exactly eight binary digits must follow the '%'; a shorter or longer row is refused.
    const auto rest = After(line, "    .db    %");
    if (!rest || rest->size() != 8) return std::nullopt;
    quint8 bits = 0;
    for (QChar c : *rest) {
        if (c != u'0' && c != u'1') return std::nullopt;
        // Each digit shifts in from the right, so the first digit ends as the high bit:
        // "%10000001" gives 129.
        bits = quint8(bits << 1 | (c == u'1'));
    }
    return bits;
}

// Expands the rows to 64 cells, row after row; cell 8r + c is bit 7 - c of row r.
ws::Image ImageOf(const std::array<quint8, 8>& rows) {
    ws::Image image{};
    for (size_t r = 0; r < 8; ++r)
        for (size_t c = 0; c < 8; ++c) image[8 * r + c] = (rows[r] >> (7 - c)) & 1;
    return image;
}

// A shape's lines, kept between uses so that the lines of many like records
// are made once.
class Shape final : public ws::LineSink {
public:
    // Only the first `count` strings are current; the rest are kept so that their storage is
    // reused.
    std::vector<std::string> lines;
    size_t count = 0;
    // Overwrites a string already held rather than adding one, so rebuilding a shape of the same
    // length allocates nothing new.
    void Line(std::string_view latin1) override {
        if (count < lines.size())
            lines[count].assign(latin1);
        else
            lines.emplace_back(latin1);
        ++count;
    }
    // Keeps the strings for reuse; only the count goes back to zero.
    void Clear() { count = 0; }
};

} // namespace

// Reads parts from the model's lines, noting how far it looked.
class LevelSetModel::Reader {
public:
    // A Reader lives for one ReadAll or Reread, so its cached shapes and looked-up entries last
    // only that long; it reads lines through the model it refers to.
    explicit Reader(const LevelSetModel& model) : m_(model) {}

    // The index is recorded in reach even when it is out of range, so looking past the end counts
    // too; an empty view stands for a line that does not exist.
    QStringView At(int i) {
        reach = std::max(reach, i);
        return i >= 0 && i < m_.LineCount() ? m_.Line(i) : QStringView();
    }
    // Like At, records i in reach, so a check for a line past the end still widens what a later
    // edit must reread.
    bool Exists(int i) {
        reach = std::max(reach, i);
        return i >= 0 && i < m_.LineCount();
    }

    // Lines [from, to) of `shape` stand at line `at` on: the first of them
    // after the `skip` characters of the line's label.
    bool Matches(int at, const Shape& shape, size_t from, size_t to, qsizetype skip = 0) {
        // A shape with fewer lines than asked for never matches.
        if (to > shape.count) return false;
        for (size_t g = from; g < to; ++g) {
            const int line = at + int(g - from);
            if (!Exists(line)) return false;
            QStringView text = At(line);
            // Only the first line carries the label, and the shapes are written with an empty
            // label, so its label characters are cut off before comparing.
            if (g == from && skip > 0) text = text.mid(skip);
            if (!Same(text, shape.lines[g])) return false;
        }
        return true;
    }
    // The first of lines [from, to) of `shape` that differs, counted from `from`.
    int FirstDifference(int at, const Shape& shape, size_t from, size_t to, qsizetype skip = 0) {
        // Returns -1 when every line compared matches or the shape runs out; a line missing from
        // the text counts as a difference, so a record cut off after two lines gives 2.
        for (size_t g = from; g < to && g < shape.count; ++g) {
            const int line = at + int(g - from);
            if (!Exists(line)) return int(g - from);
            QStringView text = At(line);
            if (g == from && skip > 0) text = text.mid(skip);
            if (!Same(text, shape.lines[g])) return int(g - from);
        }
        return -1;
    }

    // Reads the part that begins at line i, which is not a gap; reach is reset first so the part's
    // reach covers only its own reading.
    Part ReadAt(int i);
    void ReadTop(LevelSetModel& m);
    // Adds the names of a record just read (by ReadAt) to the index, from
    // its shape's lines rather than by reading each of its lines.
    void IndexRecord(LevelSetModel& m, const Part& p);

    // The highest line index passed to At or Exists since the last reset, or -1.
    int reach = -1;

private:
    bool ReadRecord(int i, QStringView label, Part& p);
    QString RecordReason(int i, QStringView label);
    // The last line of a run of lines kept as text from line i: up to a gap
    // (a blank line), or a line that begins another part when `atLabels`.
    int RunEnd(int i, bool atLabels);
    // Lines that begin a part of their own and so end a run of kept text.
    bool IsAnchor(QStringView line) {
        return HasLabel(line) || Is(line, ws::LevelDescriptions) || Is(line, ws::PatternsFile) ||
               Is(line, ws::BossDataComment);
    }
    // Makes a new string only when the pattern name differs from the last one; the reference
    // changes on the next call, so callers copy it.
    const QString& Pattern(QStringView text) {
        if (lastPattern_ != text) lastPattern_ = text.toString();
        return lastPattern_;
    }
    // A record's lines with an empty label, made again only when what they
    // hold changes: one kept per kind, as a set's records take turns.
    const Shape& RecordShape(LevelInfo::Shape kind, int16_t n, const std::optional<QString>& pattern, bool colon) {
        // Boss records with and without a colon get slots 0 and 1, quick plain levels 2, and the
        // rest 3, so records of different kinds taking turns do not rebuild each other's lines.
        const size_t slot = kind == LevelInfo::Shape::Boss         ? (colon ? 0 : 1)
                            : kind == LevelInfo::Shape::QuickPlain ? 2
                                                                   : 3;
        Cached& c = records_[slot];
        // Rebuilt when the enemy count or pattern differs; the colon needs no check because it
        // chose the slot, and a boss shape is asked for with n = 0.
        if (!c.made || c.n != n || c.pattern != pattern) {
            c.shape.Clear();
            switch (kind) {
            case LevelInfo::Shape::Boss: ws::BossLevel(c.shape, "", colon); break;
            case LevelInfo::Shape::QuickPlain: ws::QuickPlainLevel(c.shape, "", n); break;
            case LevelInfo::Shape::CustomPlain: ws::CustomPlainLevel(c.shape, "", n, pattern); break;
            case LevelInfo::Shape::Unknown: break;
            }
            c.made = true;
            c.n = n;
            c.pattern = pattern;
            // New lines may hold other names, so IndexRecord must find them again.
            c.named = false;
        }
        // Set on every call, including those made by RecordReason; IndexRecord relies on the last
        // call made by a successful ReadRecord being the shape that matched.
        lastRecord_ = &c;
        return c.shape;
    }
    // One record shape per slot, with the names found on its lines so that like records are
    // indexed without reading each line.
    struct Cached {
        bool made = false;
        int16_t n = 0;
        std::optional<QString> pattern;
        Shape shape;
        // The names on its lines after the first, with their entries once
        // looked up; `plain`: the first line holds no name but the label.
        struct Name {
            // The line's offset from the record's first line.
            int line;
            QString text;
            bool definition;
            // Filled on first use by IndexRecord and reused for later records of this shape.
            const LabelIndex::Entry* entry = nullptr;
        };
        std::vector<Name> names;
        bool named = false, plain = false;
    };
    // Points into records_, which this reader owns; IndexRecord casts away the const to fill in
    // its names.
    const Cached* lastRecord_ = nullptr; // the shape of the record read last

    const LevelSetModel& m_;
    // Scratch lines for the parts that are not records, rebuilt for each use.
    Shape shape_;
    std::array<Cached, 4> records_;
    QString lastPattern_;
};

// Line i is always in the run even when it is itself an anchor; with a blank at i + 2, lines i and
// i + 1 make the run and i + 1 is returned.
int LevelSetModel::Reader::RunEnd(int i, bool atLabels) {
    int j = i + 1;
    for (;; ++j) {
        // At the end of the text the check on the line past it still raises reach, so adding lines
        // after a final run rereads that run.
        if (!Exists(j)) break;
        const QStringView line = At(j);
        if (IsGap(line) || (atLabels && IsAnchor(line))) break;
    }
    return j - 1;
}

// Finds the names of the shape's lines once: every line but the last, which the record does not
// cover (ReadRecord matches count - 1 lines).
void LevelSetModel::Reader::IndexRecord(LevelSetModel& m, const Part& p) {
    Cached* c = const_cast<Cached*>(lastRecord_);
    if (c && !c->named) {
        c->names.clear();
        c->plain = true;
        for (size_t g = 0; g + 1 < c->shape.count; ++g) {
            const QString line = QString::fromLatin1(c->shape.lines[g].data(), qsizetype(c->shape.lines[g].size()));
            ForEachName(line, [&](const NameSpan& s) {
                // The shape's first line is written with an empty label, so any name ForEachName
                // finds there stands on the record's first line besides its label.
                if (g == 0)
                    c->plain = false;
                else
                    c->names.push_back({int(g), line.mid(s.start, s.length), s.definition});
            });
        }
        c->named = true;
    }
    // Falls back to indexing each line when there is no shape, the first line holds more names
    // than the label, or the record's span differs from the shape's, e.g. a shape of 6 lines needs
    // last - first == 4.
    if (!c || !c->plain || int(c->shape.count) - 2 != p.last - p.first) {
        for (int k = p.first; k <= p.last; ++k) m.labels_.AddLine(k, m.Line(k));
        return;
    }
    // The label is the record's definition on its first line.
    m.labels_.Add(m.labels_.Name(m.Line(p.first).left(p.labelLength)), p.first, true);
    for (Cached::Name& name : c->names) {
        // The entry is looked up once per cached shape and reused for each later record that has
        // it.
        if (!name.entry) name.entry = m.labels_.Name(name.text);
        m.labels_.Add(name.entry, p.first + name.line, name.definition);
    }
}

// Tries the boss shape first, then a plain level, quick or custom by its third line; on success it
// fills shape, colon, enemies, pattern and last.
bool LevelSetModel::Reader::ReadRecord(int i, QStringView label, Part& p) {
    const QStringView rest = At(i).mid(label.size());
    const qsizetype skip = label.size();
    // A boss record names the boss's data on its fourth line; a plain level
    // of 7 enemies begins as one does.
    if ((rest == u":    .db    7" || rest == u"    .db    7") && Is(At(i + 3), "    .dw    boss_data")) {
        const bool colon = rest.front() == u':';
        const Shape& boss = RecordShape(LevelInfo::Shape::Boss, 0, std::nullopt, colon);
        // A shape of N lines covers N - 1 lines of the record, its last line being left out, so
        // the record ends at i + N - 2.
        if (Matches(i, boss, 0, boss.count - 1, skip)) {
            p.shape = LevelInfo::Shape::Boss;
            p.colon = colon;
            p.last = i + int(boss.count) - 2;
            return true;
        }
    }
    // A plain level needs the colon after its label; a line without one ends the reading here.
    const auto count = After(rest, ":    .db    ");
    const auto n = count ? Int16(*count) : std::nullopt;
    if (!n) return false;
    // "    .db    0" as the third line picks the quick shape; anything else is tried as a custom
    // one.
    if (Is(At(i + 2), "    .db    0")) {
        const Shape& quick = RecordShape(LevelInfo::Shape::QuickPlain, *n, std::nullopt, false);
        if (!Matches(i, quick, 0, quick.count - 1, skip)) return false;
        p.shape = LevelInfo::Shape::QuickPlain;
        p.last = i + int(quick.count) - 2;
    } else {
        std::optional<QString> pattern;
        // A custom level with a pattern has 22 on its third line and ".dw name,pattern" on its
        // fourth; chopped(8) drops ",pattern", so "    .dw    foo,pattern" gives "foo".
        if (Is(At(i + 2), "    .db    22")) {
            const QStringView line = At(i + 3);
            if (const auto named = After(line, "    .dw    "); named && named->endsWith(u",pattern"))
                pattern = Pattern(named->chopped(8));
        }
        // Without a pattern found the shape is built with none, and the full match decides whether
        // the record is one.
        const Shape& custom = RecordShape(LevelInfo::Shape::CustomPlain, *n, pattern, false);
        if (!Matches(i, custom, 0, custom.count - 1, skip)) return false;
        p.shape = LevelInfo::Shape::CustomPlain;
        p.pattern = pattern;
        p.last = i + int(custom.count) - 2;
    }
    // A boss record returns before this, so its enemy count stays 0.
    p.a = *n;
    return true;
}

// Says why a labelled .db line is not a record in the wizard's shape, by finding the first line
// that differs from the closest shape.
QString LevelSetModel::Reader::RecordReason(int i, QStringView label) {
    const QStringView rest = At(i).mid(label.size());
    const qsizetype skip = label.size();
    auto role = [](const char* const* names, int k) { return QString::fromLatin1(names[k]); };
    if (rest == u":    .db    7" || rest == u"    .db    7") {
        const bool colon = rest.front() == u':';
        const Shape& boss = RecordShape(LevelInfo::Shape::Boss, 0, std::nullopt, colon);
        const int k = FirstDifference(i, boss, 0, boss.count - 1, skip);
        // A boss record's lines name the boss's data and pictures; a plain
        // level of 7 enemies begins the same way.
        if (k > 1 || Is(At(i + 2), "    .db    4"))
            return QStringLiteral("line %1 of the boss record is not as the level wizard writes it").arg(k + 1);
    }
    const auto count = After(rest, ":    .db    ");
    const auto n = count ? Int16(*count) : std::nullopt;
    // The first line has no colon and count, or the count is not a 16-bit number.
    if (!n) return QStringLiteral("its first line is not as the level wizard writes a level's");

    // The tables are indexed by k, the offset of the first line that differs.
    static const char* const kQuickRoles[] = {"first line", "count line", "last line"};
    static const char* const kCustomRoles[] = {"first line", "first count line", "second count line", "last line"};
    static const char* const kPatternRoles[] = {"first line",   "first count line",  "pattern's first line",
                                                "pattern line", "second count line", "last line"};
    const Shape& quick = RecordShape(LevelInfo::Shape::QuickPlain, *n, std::nullopt, false);
    const int kq = FirstDifference(i, quick, 0, quick.count - 1, skip);
    std::optional<QString> pattern;
    if (Is(At(i + 2), "    .db    22")) {
        const auto named = After(At(i + 3), "    .dw    ");
        // Here the pattern is whatever comes before the first comma, or empty when the fourth line
        // is no .dw, so the custom shape is still tried with a pattern.
        pattern = named ? named->toString().section(u',', 0, 0) : QString();
    }
    const Shape& custom = RecordShape(LevelInfo::Shape::CustomPlain, *n, pattern, false);
    const size_t customLines = custom.count - 1;
    const int kc = FirstDifference(i, custom, 0, customLines, skip);
    // The shape the record follows the longest.
    const bool isQuick = kq < 0 || (kc >= 0 && kq > kc);
    const int k = isQuick ? kq : kc;
    const int lines = isQuick ? int(quick.count) - 1 : int(customLines);
    // Both shapes match over their lines, yet ReadRecord did not take the record.
    if (k < 0) return QStringLiteral("its record is not as the level wizard writes it");
    // The line that differs is missing, blank, or begins another label, so the record was cut
    // short: k = 2 of 3 lines reads "ends after 2 of the 3 lines".
    if (!Exists(i + k) || IsGap(At(i + k)) || (k > 0 && HasLabel(At(i + k))))
        return QStringLiteral("its record ends after %1 of the %2 lines the level wizard writes").arg(k).arg(lines);
    const QString name = isQuick ? role(kQuickRoles, k) : role(pattern ? kPatternRoles : kCustomRoles, k);
    // A differing count line is reported against the enemy count given on the first line.
    if (name.contains(QLatin1String("count line")))
        return QStringLiteral("the %1 does not match %2 enemies").arg(name).arg(*n);
    return QStringLiteral("the %1 of its record is not as the level wizard writes it").arg(name);
}

LevelSetModel::Part LevelSetModel::Reader::ReadAt(int i) {
    // A part's reach must cover only its own reading, so the mark left by the last part is
    // cleared.
    reach = -1;
    Part p;
    p.first = p.last = i;
    const QStringView line = At(i);
    QString why;
    bool atLabels = true;

    // The wizard's comments and underscore labels, told apart from the
    // records by their first character.
    const QChar head = line.isEmpty() ? QChar() : line.front();
    // Only lines that begin with ';' or '_' are tested against the wizard's fixed sections.
    const bool marked = head == u';' || head == u'_';
    // A section of two fixed lines (and the blank line after them).
    auto twoLines = [&](void (*write)(ws::LineSink&), Part::Kind kind, QString notAs) {
        shape_.Clear();
        write(shape_);
        if (Matches(i, shape_, 0, 2)) {
            p.kind = kind;
            p.last = i + 1;
        } else {
            why = std::move(notAs);
            atLabels = false;
        }
    };
    // The quick head is one line and needs nothing after it, so its part is just line i.
    if (marked && Is(line, "_shop:  .db 0,19")) {
        twoLines(ws::TrailingRecords, Part::Kind::Trailing,
                 QStringLiteral("the shop and game-end records are not as the level wizard writes them"));
    } else if (marked && Is(line, ws::LevelDescriptions)) {
        p.kind = Part::Kind::QuickHead;
    } else if (marked && Is(line, ws::PatternsFile)) {
        twoLines(ws::PatternsInclude, Part::Kind::Include,
                 QStringLiteral("the patterns include is not as the level wizard writes it"));
    } else if (marked && Is(line, ws::BossDataComment)) {
        // The phase, timer and power are read from lines i + 3, i + 4 and i + 9 and the shape is
        // built with them, so all ten lines i to i + 9 must match.
        const auto phase = NumberLine(At(i + 3)), timer = NumberLine(At(i + 4)), power = NumberLine(At(i + 9));
        if (phase && timer && power) {
            shape_.Clear();
            ws::BossData(shape_, *phase, *timer, *power);
            if (Matches(i, shape_, 0, 10)) {
                p.kind = Part::Kind::BossData;
                p.last = i + 9;
                p.a = *phase;
                p.b = *timer;
                p.c = *power;
            }
        }
        // Any failure above leaves the kind as Text, and the section is kept as text.
        if (p.kind != Part::Kind::BossData) {
            why = QStringLiteral("the boss data is not as the level wizard writes it");
            atLabels = false;
        }
    } else if (HasLabel(line)) {
        // A record's first line as the wizard writes it, read at once.
        qsizetype end = 1;
        while (end < line.size() && IsNameChar(line[end])) ++end;
        const QStringView rest = line.mid(end);
        if ((rest.startsWith(u":    .db    ") || rest.startsWith(u"    .db    ")) && ReadRecord(i, line.left(end), p)) {
            p.kind = Part::Kind::Record;
            p.labelLength = int(end);
            // The reach is copied before returning, since these returns skip the copy made at the
            // end.
            p.reach = reach;
            return p;
        }
        const SourceLine source = ReadSourceLine(line);
        const QStringView label = source.label;
        // A picture is a line of only its label and ':', followed by a size line; the wizard's
        // form then needs "8,8" and eight rows of bits.
        if (line.size() == label.size() + 1 && line.back() == u':' && IsPictureSizeLine(ReadSourceLine(At(i + 1)))) {
            // A picture: the wizard's size line and eight rows.
            std::array<quint8, 8> rows{};
            bool ok = Is(At(i + 1), "    .db    8,8");
            for (int r = 0; ok && r < 8; ++r) {
                const auto bits = RowLine(At(i + 2 + r));
                ok = bits.has_value();
                if (ok) rows[size_t(r)] = *bits;
            }
            const std::string name = label.toLatin1().toStdString();
            if (ok && label == QLatin1String(ws::EnemyImageLabel) && IsGap(At(i + 10))) {
                if (const auto strength = NumberLine(At(i + 11))) {
                    shape_.Clear();
                    ws::EnemyImage(shape_, ImageOf(rows), *strength);
                    if (Matches(i, shape_, 1, 13)) {
                        p.kind = Part::Kind::EnemyImage;
                        p.last = i + 11;
                        p.c = *strength;
                    }
                }
            }
            // Any other picture, or the enemy image when its strength does not match, is tried as
            // a plain picture of ten lines, i to i + 9.
            if (ok && p.kind != Part::Kind::EnemyImage) {
                shape_.Clear();
                ws::Picture(shape_, name, ImageOf(rows));
                ok = Matches(i, shape_, 0, 10);
                if (ok) {
                    p.kind = Part::Kind::Picture;
                    p.last = i + 9;
                }
            }
            if (ok) {
                p.labelLength = int(label.size());
                p.rows = rows;
            } else {
                why = QStringLiteral("the picture %1 is not as the level wizard writes it").arg(label);
                atLabels = false;
            }
        } else if (source.IsDirective(".db")) {
            p.labelLength = int(label.size());
            if (ReadRecord(i, label, p)) {
                p.kind = Part::Kind::Record;
            } else {
                p.kind = Part::Kind::KeptRecord;
                p.reason = RecordReason(i, label);
                p.last = RunEnd(i, true);
            }
            p.reach = reach;
            return p;
        } else {
            // Any other labelled line is kept as text; atLabels stays on, so the run stops at the
            // next anchor.
            why = QStringLiteral("the label %1 is not one the level wizard writes").arg(label);
        }
    }

    // Lines no other kind claimed, including unlabelled code; the reason says "a comment" only
    // when every line of the run is a comment.
    if (p.kind == Part::Kind::Text) {
        p.last = RunEnd(i, atLabels);
        if (why.isEmpty()) {
            bool comments = true;
            for (int k = i; k <= p.last && comments; ++k) comments = IsComment(At(k));
            why = comments ? QStringLiteral("a comment") : QStringLiteral("lines the level wizard does not write");
        }
        p.reason = why;
    }
    p.reach = reach;
    return p;
}

// The author header, the name line and the level table, from the first line.
void LevelSetModel::Reader::ReadTop(LevelSetModel& m) {
    // ReadTop is run again by Reread, so all the top's state is cleared first.
    reach = -1;
    m.author_.reset();
    m.email_.reset();
    m.name_.reset();
    m.authorLine_ = m.emailLine_ = m.nameLine_ = -1;
    m.nameInShape_ = false;
    m.tableFirst_ = m.tableLast_ = -1;
    m.table_.clear();
    m.tableNames_.clear();
    m.topKept_.clear();
    m.wizardTable_ = false;

    int i = 0;
    if (const auto name = After(At(0), ws::AuthorPrefix); name && Exists(0)) {
        m.author_ = name->toString();
        m.authorLine_ = 0;
        i = 1;
        if (const auto email = After(At(1), ws::EmailPrefix); email && Exists(1)) {
            m.email_ = email->toString();
            m.emailLine_ = 1;
            i = 2;
            // The fixed source line and the credit line are counted in the top but not stored.
            if (Is(At(2), ws::SourceLine)) {
                i = 3;
                if (At(3).startsWith(QLatin1String(ws::CreditPrefix))) i = 4;
            }
        }
    }
    m.topLast_ = i - 1;

    // Comments up to the next line of code, kept as text when that line
    // belongs to the top.
    std::vector<KeptText> comments;
    // Skips blank and comment lines, joining adjacent comment lines into one range: comments at 3,
    // 4 and 6 give 3-4 and 6-6. It returns the first line of code.
    auto skip = [&](int from) {
        comments.clear();
        int k = from;
        for (; Exists(k); ++k) {
            const QStringView line = At(k);
            if (IsGap(line)) continue;
            if (!IsComment(line)) break;
            if (!comments.empty() && comments.back().last == k - 1)
                comments.back().last = k;
            else
                comments.push_back({k, k, QStringLiteral("a comment")});
        }
        return k;
    };
    // The comments count as the top's only when a top line follows them; otherwise they are read
    // again as parts.
    auto keep = [&] { m.topKept_.insert(m.topKept_.end(), comments.begin(), comments.end()); };

    int k = skip(i);
    if (Exists(k)) {
        const QStringView line = At(k);
        const SourceLine source = ReadSourceLine(line);
        // The name line is an unlabelled .db whose operand is a quoted string; the name is what
        // lies inside the quotes.
        if (source.label.isEmpty() && source.IsDirective(".db") && source.operand.size() >= 2 &&
            source.operand.front() == u'"' && source.operand.back() == u'"') {
            keep();
            m.nameLine_ = k;
            const QString name = source.operand.mid(1, source.operand.size() - 2).toString();
            m.name_ = name;
            m.nameInShape_ = Same(line, ws::NameLine(name));
            if (!m.nameInShape_)
                m.topKept_.push_back({k, k, QStringLiteral("the name line is not as the level wizard writes it")});
            m.topLast_ = k;
            i = k + 1;
        }
    }

    // The table: .dw lines of names, with blank and comment lines between.
    auto entries = [](QStringView line, std::vector<QStringView>& names) {
        names.clear();
        // The wizard's entry line, at once.
        if (const auto name = After(line, "    .dw    "); name && IsName(*name)) {
            names.push_back(*name);
            return true;
        }
        const SourceLine source = ReadSourceLine(line);
        if (!source.label.isEmpty() || !source.IsDirective(".dw")) return false;
        QStringView rest = source.operand;
        for (;;) {
            const qsizetype comma = rest.indexOf(u',');
            const QStringView name = (comma < 0 ? rest : rest.left(comma)).trimmed();
            if (!IsName(name)) return false;
            names.push_back(name);
            if (comma < 0) return true;
            rest = rest.mid(comma + 1);
        }
    };
    std::vector<QStringView> names;
    k = skip(i);
    // The table begins at the first code line after the name line and runs until a line that is
    // not a table line; blank and comment lines inside it are passed over.
    if (Exists(k) && entries(At(k), names)) {
        keep();
        m.tableFirst_ = k;
        std::vector<KeptText> inside;
        for (; Exists(k); ++k) {
            const QStringView line = At(k);
            if (IsGap(line)) continue;
            if (IsComment(line)) {
                inside.push_back({k, k, QStringLiteral("a comment")});
                continue;
            }
            if (!entries(line, names)) break;
            for (QStringView name : names) {
                const LabelIndex::Entry* e = m.labels_.Find(name);
                // The name is stored as the index spells it when it is found there.
                m.table_.push_back({e ? e->name : name.toString(), k});
                m.tableNames_.push_back(e);
            }
            m.tableLast_ = k;
        }
        // Comments after the last table line belong to the parts that follow, so only those before
        // it stay with the top.
        for (const KeptText& c : inside)
            if (c.first < m.tableLast_) m.topKept_.push_back(c);
        m.topLast_ = m.tableLast_;

        // The wizard's table for as many levels.
        int levels = 0;
        for (const TableEntry& entry : m.table_)
            if (entry.label != QLatin1String(ws::Shop) && entry.label != QLatin1String(ws::GameFinished)) ++levels;
        if (levels > 0) {
            shape_.Clear();
            ws::LevelTable(shape_, levels);
            m.wizardTable_ = int(shape_.count) == m.tableLast_ - m.tableFirst_ + 1 &&
                             Matches(m.tableFirst_, shape_, 0, shape_.count);
        }
    }
    // Reread rereads the top when a change is at or before this line.
    m.topReach_ = reach;
}

// Copies the label from the part's first line, labelLength characters long.
QString LevelSetModel::PartLabel(const Part& p) const { return Line(p.first).left(p.labelLength).toString(); }

// ---- LevelInfo --------------------------------------------------------------

bool LevelInfo::SameContent(const LevelInfo& o) const {
    // Line positions (first, last, tableLine), uses and problem are left out, so a level that only
    // moved counts as unchanged in Compare.
    return number == o.number && label == o.label && shopAfter == o.shopAfter && text == o.text && reason == o.reason &&
           shape == o.shape && boss == o.boss && colon == o.colon && enemies == o.enemies && pattern == o.pattern;
}

// ---- The model --------------------------------------------------------------

LevelSetModel::LevelSetModel() { SetText(QString()); }
// Each constructor reads its text at once; the empty text gives one empty line.
LevelSetModel::LevelSetModel(QStringView text) { SetText(text); }
LevelSetModel::LevelSetModel(QString text) { SetText(std::move(text)); }
LevelSetModel::~LevelSetModel() = default;
LevelSetModel::LevelSetModel(LevelSetModel&&) noexcept = default;
LevelSetModel& LevelSetModel::operator=(LevelSetModel&&) noexcept = default;

// Requires 0 <= line < LineCount(); a line ends at the character before the next line's start,
// which is its '\n', and the last line runs to the end of the text.
QStringView LevelSetModel::Line(int line) const {
    const size_t i = size_t(line);
    const int begin = starts_[i];
    const int end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : int(text_.size());
    return QStringView(text_).mid(begin, end - begin);
}

// Stops at the last line, so asking for more lines than exist returns fewer.
QStringList LevelSetModel::Lines(int first, int count) const {
    QStringList out;
    out.reserve(count);
    for (int k = first; k < first + count && k < LineCount(); ++k) out << Line(k).toString();
    return out;
}

void LevelSetModel::SetLines(QString text) {
    text_ = std::move(text);
    // Paragraph separators count as line ends, like '\n'.
    if (text_.contains(QChar::ParagraphSeparator)) text_.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    starts_.clear();
    starts_.reserve(size_t(text_.size() / 16 + 1));
    // There is always at least one line: "a\nb\n" gives starts 0, 2 and 4, the third line empty.
    starts_.push_back(0);
    const QStringView all(text_);
    for (qsizetype at = all.indexOf(u'\n'); at >= 0; at = all.indexOf(u'\n', at + 1)) starts_.push_back(int(at + 1));
}

void LevelSetModel::SetText(QStringView text) { SetText(text.toString()); }

void LevelSetModel::SetText(QString text) {
    SetLines(std::move(text));
    ReadAll();
}

void LevelSetModel::ReadAll() {
    // The parts and the label index in one walk through the lines: a
    // record's names come from its shape, read once for all its like.
    labels_.Clear();
    Reader reader(*this);
    reader.ReadTop(*this);
    // The top's lines are indexed one by one.
    for (int k = 0; k <= topLast_; ++k) labels_.AddLine(k, Line(k));
    // Looked up again now that the top's lines are in the index.
    for (size_t e = 0; e < table_.size(); ++e) tableNames_[e] = labels_.Find(table_[e].label);
    parts_.clear();
    parts_.reserve(size_t(LineCount() / 8 + 8));
    for (int p = topLast_ + 1;;) {
        // Blank lines between the parts hold no names.
        while (p < LineCount() && IsGap(Line(p))) ++p;
        if (p >= LineCount()) break;
        parts_.push_back(reader.ReadAt(p));
        const Part& part = parts_.back();
        // Records are indexed through their shape; every other part, line by line.
        if (part.kind == Part::Kind::Record)
            reader.IndexRecord(*this, part);
        else
            for (int k = part.first; k <= part.last; ++k) labels_.AddLine(k, Line(k));
        p = part.last + 1;
    }
    Derive();
}

// Lines [first, first + removed) of the text become `lines` (which hold no
// line end). Taking away every line leaves one empty line.
void LevelSetModel::ReplaceText(int first, int removed, const QStringList& lines) {
    // Nothing removed and nothing added leaves the text and the line starts alone.
    if (removed == 0 && lines.isEmpty()) return;
    const int count = LineCount();
    const int size = int(text_.size());
    const QString joined = lines.join(QLatin1Char('\n'));
    int begin = 0, end = 0; // the characters replaced
    QString with;
    if (first < count) {
        begin = starts_[size_t(first)];
        const int endLine = first + removed;
        if (removed == 0) {
            end = begin;
            with = joined + QLatin1Char('\n');
        } else if (endLine < count) {
            if (lines.isEmpty()) {
                end = starts_[size_t(endLine)];
            } else {
                end = starts_[size_t(endLine)] - 1;
                with = joined;
            }
        } else if (lines.isEmpty() && first > 0) {
            begin -= 1; // the line end before the first line taken away goes too
            end = size;
        } else {
            end = size;
            with = joined;
        }
    } else {
        // Lines past the end are appended after a new line end.
        begin = end = size;
        with = QLatin1Char('\n') + joined;
    }
    text_.replace(begin, end - begin, with);

    // The starts of the new lines, and of the lines after them.
    std::vector<int> fresh;
    // For an append, size + 1 is where the first new line starts, just past the added line end.
    const int from = first < count ? starts_[size_t(first)] : size + 1;
    const int newEnd = from + int(joined.size());
    // New starts are made for the new lines, or for the one empty line left when every line is
    // taken away.
    if (!lines.isEmpty() || (first < count && first + removed >= count && first == 0)) {
        fresh.push_back(from);
        for (int c = from; c < newEnd; ++c)
            if (text_[c] == u'\n') fresh.push_back(c + 1);
    }
    const int charDelta = int(with.size()) - (end - begin);
    // The starts of the removed lines give way to the fresh ones, and every later start moves by
    // the change in characters.
    const size_t a = size_t(first), b = size_t(std::min(first + removed, count));
    starts_.erase(starts_.begin() + ptrdiff_t(a), starts_.begin() + ptrdiff_t(b));
    starts_.insert(starts_.begin() + ptrdiff_t(a), fresh.begin(), fresh.end());
    for (size_t k = a + fresh.size(); k < starts_.size(); ++k) starts_[k] += charDelta;
    // Keeps at least one line.
    if (starts_.empty()) starts_.push_back(0);
}

ModelChange LevelSetModel::ReplaceLines(int first, int removed, const QStringList& lines) {
    // One edit, applied like any list of edits.
    return Apply(LineEdits{LineEdit{first, removed, lines}});
}

ModelChange LevelSetModel::Follow(int first, int lastNew, int lineCount, const std::function<QString(int)>& lineAt) {
    const int added = lastNew - first + 1;
    const int removed = added - (lineCount - LineCount());
    // Numbers that cannot describe an edit of this text lead to reading every line from lineAt.
    if (first < 0 || added < 0 || removed < 0 || first + removed > LineCount()) {
        // Not a change of this text: read the whole of it.
        QStringList all;
        for (int k = 0; k < lineCount; ++k) all << lineAt(k);
        const std::vector<LevelInfo> before = levels_;
        SetText(all.join(QLatin1Char('\n')));
        return Compare(before, true, true);
    }
    QStringList lines;
    lines.reserve(added);
    for (int k = first; k <= lastNew; ++k) lines << lineAt(k);
    return ReplaceLines(first, removed, lines);
}

ModelChange LevelSetModel::Apply(const LineEdits& edits) {
    // Everything a property change could touch, gathered into one value so that before and after
    // compare in one step.
    auto props = [this] {
        QStringList p{author_.value_or(QString()), email_.value_or(QString()), name_.value_or(QString())};
        return std::make_tuple(p, author_.has_value(), email_.has_value(), name_.has_value(), nameInShape_, setup_,
                               boss_ ? std::make_tuple(boss_->phase, boss_->timer, boss_->power)
                                     : std::make_tuple(int16_t(0), int16_t(0), int16_t(-1)),
                               boss_.has_value(), strength_, renumbers_, includeLine_ >= 0, pictures_.size());
    };
    const auto propsBefore = props();
    const std::vector<PictureInfo> picturesBefore = pictures_;
    const std::vector<KeptText> keptBefore = kept_;
    // Moved out, since Derive builds levels_ again and Compare needs the old ones.
    std::vector<LevelInfo> before = std::move(levels_);
    const int linesBefore = LineCount();

    for (const LineEdit& e : edits) {
        for (const QString& line : e.lines) {
            // A line with a line end in it is really several lines, so the edits are applied to a
            // list of all the lines and the whole text is read again.
            if (line.contains(QLatin1Char('\n')) || line.contains(QChar::ParagraphSeparator)) {
                // Lines with line ends in them: the text made of them, read whole.
                QStringList all = Lines(0, LineCount());
                ApplyEdits(all, edits);
                SetText(all.join(QLatin1Char('\n')));
                return Compare(before, true, true);
            }
        }
    }

    // Beyond kEditsOneByOne edits the text is built in one pass. The clamps keep each edit at or
    // after the end of the last one and within the old text.
    if (edits.size() > kEditsOneByOne) {
        // The new text in one pass: the lines between the edits as they are.
        QString text;
        text.reserve(text_.size() + 64 * qsizetype(edits.size()));
        const int count = LineCount();
        // Each line copied ends in a line end; the text's last line has none, so one is added for
        // it.
        auto copy = [&](int from, int to) { // lines [from, to), each with a line end
            if (from >= to) return;
            if (to < count) {
                text += QStringView(text_).mid(starts_[size_t(from)], starts_[size_t(to)] - starts_[size_t(from)]);
            } else {
                text += QStringView(text_).mid(starts_[size_t(from)]);
                text += QLatin1Char('\n');
            }
        };
        int at = 0;
        for (const LineEdit& e : edits) {
            const int first = std::clamp(e.first, at, count);
            copy(at, first);
            for (const QString& line : e.lines) {
                text += line;
                text += QLatin1Char('\n');
            }
            at = std::clamp(first + e.removed, first, count);
        }
        copy(at, count);
        // Drops the final line end added above, so no empty line is left at the end.
        text.chop(1);
        SetText(std::move(text));
    } else {
        // Applied from the last edit to the first, so the line numbers of the edits still to come
        // stay right.
        for (auto e = edits.rbegin(); e != edits.rend(); ++e) {
            const int first = std::clamp(e->first, 0, LineCount());
            const int removed = std::clamp(e->removed, 0, LineCount() - first);
            // The old lines' names leave the index before their text is replaced.
            for (int k = first; k < first + removed; ++k) labels_.RemoveLine(k, Line(k));
            const int countBefore = LineCount();
            ReplaceText(first, removed, e->lines);
            const int delta = LineCount() - countBefore;
            const int added = removed + delta;
            // Entries on lines after the removed ones move by the change in line count before the
            // new lines are added.
            labels_.Shift(first + removed, delta);
            for (int k = first; k < first + added; ++k) labels_.AddLine(k, Line(k));
            // Each edit rereads its own parts; Derive runs once after all of them.
            Reread(first, first + removed, first + added, delta);
        }
        Derive();
    }
    // Compare is told nothing about properties or kept text; these are set from the snapshots
    // taken before the edits.
    ModelChange change = Compare(before, false, false);
    change.lineCountChanged = LineCount() != linesBefore;
    change.propertiesChanged = props() != propsBefore || pictures_ != picturesBefore;
    change.keptChanged = kept_ != keptBefore;
    return change;
}

// Reads again the parts that lines [first, newEnd) (once [first, oldEnd))
// reach, until the reading meets a part it read before.
void LevelSetModel::Reread(int first, int oldEnd, int newEnd, int delta) {
    std::vector<Part> old = std::move(parts_);
    parts_.clear();
    parts_.reserve(old.size() + 4);
    Reader reader(*this);
    size_t keep = 0; // old parts before the change that stay as they are
    int from = first;
    // A change the top's reading reached rereads the top, and every old part becomes a candidate
    // to be met again.
    if (first <= topReach_) {
        reader.ReadTop(*this);
        from = topLast_ + 1;
    } else {
        // The first part at or after the change, then back over the parts
        // whose reading looked into the changed lines.
        size_t after = size_t(
            std::lower_bound(old.begin(), old.end(), first, [](const Part& p, int line) { return p.first < line; }) -
            old.begin());
        keep = after;
        for (size_t k = after; k-- > 0;) {
            if (old[k].reach >= first)
                keep = k;
            else if (old[k].first < first - kMaxLookahead)
                break;
        }
        if (keep < after) from = std::min(from, old[keep].first);
    }
    parts_.insert(parts_.end(), std::make_move_iterator(old.begin()),
                  std::make_move_iterator(old.begin() + ptrdiff_t(keep)));
    // The old parts past the change, which may be met.
    const auto tail = std::lower_bound(old.begin() + ptrdiff_t(keep), old.end(), oldEnd,
                                       [](const Part& p, int line) { return p.first < line; });
    for (int p = from;;) {
        while (p < LineCount() && IsGap(Line(p))) ++p;
        if (p >= LineCount()) break;
        // Past the new lines, line p was line p - delta before: with delta = +2 a part now at 52
        // meets an old part at 50, and that part and all after it are reused, moved by delta.
        if (p >= newEnd) {
            const auto met = std::lower_bound(tail, old.end(), p - delta,
                                              [](const Part& part, int line) { return part.first < line; });
            if (met != old.end() && met->first == p - delta) {
                for (auto it = met; it != old.end(); ++it) {
                    it->Shift(delta);
                    parts_.push_back(std::move(*it));
                }
                break;
            }
        }
        parts_.push_back(reader.ReadAt(p));
        p = parts_.back().last + 1;
    }
}

void LevelSetModel::Derive() {
    using Kind = Part::Kind;
    boss_.reset();
    strength_.reset();
    strengthLine_ = includeLine_ = trailingLine_ = -1;
    pictures_.clear();
    // Kept text begins with the top's comments.
    kept_ = topKept_;
    bool quickHead = false;
    int quickVotes = 0, customVotes = 0;
    // The first Include, Trailing, BossData and EnemyImage part each win; every picture is listed.
    for (const Part& p : parts_) {
        switch (p.kind) {
        case Kind::QuickHead: quickHead = true; break;
        case Kind::Include:
            if (includeLine_ < 0) includeLine_ = p.first;
            break;
        case Kind::Trailing:
            if (trailingLine_ < 0) trailingLine_ = p.first;
            break;
        case Kind::BossData:
            if (!boss_) boss_ = BossValues{p.a, p.b, p.c, p.first};
            break;
        case Kind::EnemyImage:
            if (!strength_) {
                strength_ = p.c;
                // The strength line is the enemy image's last line.
                strengthLine_ = p.last;
            }
            pictures_.push_back({PartLabel(p), p.first, p.rows});
            break;
        case Kind::Picture: pictures_.push_back({PartLabel(p), p.first, p.rows}); break;
        case Kind::Record:
            if (p.shape == LevelInfo::Shape::QuickPlain || (p.shape == LevelInfo::Shape::Boss && p.colon))
                ++quickVotes;
            else
                ++customVotes;
            break;
        case Kind::KeptRecord:
        case Kind::Text: break;
        }
    }
    // A quick head decides Quick; otherwise an include, or at least as many custom votes as quick
    // ones (none of either included), decides Custom.
    setup_ = quickHead                                        ? LevelSetup::Quick
             : includeLine_ >= 0 || customVotes >= quickVotes ? LevelSetup::Custom
                                                              : LevelSetup::Quick;

    // The levels, in table order, each with its record.
    levels_.clear();
    levels_.reserve(table_.size());
    // Maps each part's index to the index of the level whose record it is, or -1.
    levelOfPart_.assign(parts_.size(), -1);
    // Records stand in table order as a rule: the part after the last one
    // found is tried first.
    size_t next = 0;
    // The part right after the last one found is checked first, so records in table order take no
    // search; otherwise the part must begin exactly on the definition's line.
    auto partAt = [this, &next](int line) -> int {
        if (next < parts_.size() && parts_[next].first == line) return int(next++);
        const auto it =
            std::lower_bound(parts_.begin(), parts_.end(), line, [](const Part& p, int l) { return p.first < l; });
        if (it == parts_.end() || it->first != line) return -1;
        next = size_t(it - parts_.begin()) + 1;
        return int(next - 1);
    };
    // A "_shop" entry marks the level just before it; a shop after another shop or after
    // "_game_finished" marks nothing.
    bool previousIsLevel = false;
    for (const TableEntry& entry : table_) {
        const QString& label = entry.label;
        if (label == QLatin1String(ws::Shop)) {
            if (previousIsLevel) levels_.back().shopAfter = true;
            previousIsLevel = false;
            continue;
        }
        previousIsLevel = false;
        if (label == QLatin1String(ws::GameFinished)) continue;
        previousIsLevel = true;
        LevelInfo level;
        // Numbers start at 1 and count only levels, not shop or game-end entries.
        level.number = int(levels_.size()) + 1;
        level.label = label;
        level.tableLine = entry.line;
        // The table's own use keeps the name's entry in the index.
        const LabelIndex::Entry* names = tableNames_[size_t(&entry - table_.data())];
        const std::span<const int> defs =
            names ? std::span<const int>(names->definitions.constData(), size_t(names->definitions.size()))
                  : std::span<const int>();
        level.uses = names ? int(names->uses.size()) : 0;
        auto trouble = [&level](LevelInfo::Problem problem, const QString& why) {
            level.text = true;
            level.problem = problem;
            level.reason = QStringLiteral("level %1: %2").arg(level.number).arg(why);
        };
        // The cases in turn: no definition, several, a definition that begins no part, a part an
        // earlier level already has, a record, a kept record, and any other part.
        if (defs.empty()) {
            trouble(LevelInfo::Problem::NoRecord, QStringLiteral("no record is labelled %1").arg(label));
        } else if (defs.size() > 1) {
            trouble(LevelInfo::Problem::DefinedTwice,
                    QStringLiteral("%1 is defined %2 times").arg(label).arg(defs.size()));
            level.first = level.last = defs.front();
        } else if (const int pi = partAt(defs.front()); pi < 0) {
            trouble(LevelInfo::Problem::NotARecord, QStringLiteral("%1 is not a level record").arg(label));
            level.first = level.last = defs.front();
        } else {
            const Part& p = parts_[size_t(pi)];
            level.first = p.first;
            level.last = p.last;
            // A shared record keeps its lines but none of the record's values.
            if (levelOfPart_[size_t(pi)] >= 0) {
                trouble(LevelInfo::Problem::SharedRecord,
                        QStringLiteral("its record is level %1's too").arg(levelOfPart_[size_t(pi)] + 1));
            } else if (p.kind == Kind::Record) {
                levelOfPart_[size_t(pi)] = int(levels_.size());
                level.shape = p.shape;
                level.boss = p.shape == LevelInfo::Shape::Boss;
                level.colon = p.colon;
                level.enemies = p.a;
                level.pattern = p.pattern;
            } else if (p.kind == Kind::KeptRecord) {
                levelOfPart_[size_t(pi)] = int(levels_.size());
                trouble(LevelInfo::Problem::NotInShape, p.reason);
            } else {
                trouble(LevelInfo::Problem::NotARecord, QStringLiteral("%1 is not a level record").arg(label));
                // The level covers only the definition's line, not the whole part.
                level.last = level.first;
            }
        }
        levels_.push_back(std::move(level));
    }

    // What is kept as text: the parts not read, and records no level names.
    for (size_t k = 0; k < parts_.size(); ++k) {
        const Part& p = parts_[k];
        if (p.kind == Kind::Text) {
            kept_.push_back({p.first, p.last, p.reason});
        } else if (p.kind == Kind::KeptRecord) {
            const int level = levelOfPart_[k];
            kept_.push_back(
                {p.first, p.last,
                 level >= 0 ? levels_[size_t(level)].reason : QStringLiteral("%1: %2").arg(PartLabel(p), p.reason)});
        } else if (p.kind == Kind::Record && levelOfPart_[k] < 0) {
            const QString label = PartLabel(p);
            const size_t defined = labels_.Definitions(label).size();
            kept_.push_back({p.first, p.last,
                             defined > 1 ? QStringLiteral("the record %1 is defined %2 times").arg(label).arg(defined)
                                         : QStringLiteral("the record %1 is not in the level table").arg(label),
                             defined <= 1});
        }
    }
    // Top comments and parts are gathered apart, so they are sorted by first line; stable, so
    // equal starts keep their order.
    std::stable_sort(kept_.begin(), kept_.end(),
                     [](const KeptText& a, const KeptText& b) { return a.first < b.first; });

    // Only the wizard's table, with each level defined once and its label used once in all, lets
    // levels be renumbered; no levels at all also passes.
    renumbers_ = wizardTable_ && std::all_of(levels_.begin(), levels_.end(), [](const LevelInfo& l) {
                     return l.problem != LevelInfo::Problem::NoRecord &&
                            l.problem != LevelInfo::Problem::DefinedTwice && l.uses == 1;
                 });
}

// Finds the levels alike at the front and at the back; the back is held to what the front left, so
// they never overlap.
ModelChange LevelSetModel::Compare(const std::vector<LevelInfo>& before, bool props, bool kept) const {
    ModelChange change;
    const size_t n = std::min(before.size(), levels_.size());
    size_t p = 0;
    while (p < n && before[p].SameContent(levels_[p])) ++p;
    size_t s = 0;
    while (s < n - p && before[before.size() - 1 - s].SameContent(levels_[levels_.size() - 1 - s])) ++s;
    change.firstLevel = int(p);
    change.removedLevels = int(before.size() - p - s);
    change.addedLevels = int(levels_.size() - p - s);
    // Apply sets this from the line counts after calling Compare.
    change.lineCountChanged = true;
    change.propertiesChanged = props;
    change.keptChanged = kept;
    return change;
}

QString LevelSetModel::TableNote() const {
    if (tableFirst_ < 0) return QStringLiteral("The level set has no level table.");
    if (renumbers_)
        return QStringLiteral(
            "The level table is the wizard's: it keeps \"_shop\" after every third level and "
            "\"_game_finished\" last, and the levels are labelled lev1, lev2, ... in table order.");
    return QStringLiteral(
        "The level table or its labels were made by hand and are kept as they are: a new level gets the next "
        "free levK label and a table line of its own, and no level is renumbered.");
}

// The last part beginning at or before the line gives its level when the line lies inside it;
// otherwise a table line gives the first level listed on it.
int LevelSetModel::LevelAtLine(int line) const {
    const auto it =
        std::upper_bound(parts_.begin(), parts_.end(), line, [](int l, const Part& p) { return l < p.first; });
    if (it != parts_.begin()) {
        const size_t k = size_t(it - parts_.begin()) - 1;
        if (line <= parts_[k].last && levelOfPart_[k] >= 0) return levelOfPart_[k];
    }
    if (tableFirst_ >= 0 && line >= tableFirst_ && line <= tableLast_) {
        // The table's entries are in file order.
        const auto level = std::lower_bound(levels_.begin(), levels_.end(), line,
                                            [](const LevelInfo& l, int at) { return l.tableLine < at; });
        if (level != levels_.end() && level->tableLine == line) return int(level - levels_.begin());
    }
    return -1;
}

// The trailing records' first line when there are any; otherwise the line after the last level's
// record, never before the line after the top, never past the text's end.
int LevelSetModel::LevelsEnd() const {
    if (trailingLine_ >= 0) return trailingLine_;
    int end = topLast_ + 1;
    for (const LevelInfo& level : levels_)
        if (level.last >= 0) end = std::max(end, level.last + 1);
    return std::min(end, LineCount());
}

// One fact a line, in a fixed order.
QString DescribeLevelSet(const LevelSetModel& m) {
    QStringList out;
    // A missing value shows as "-", a present one in quotes.
    auto opt = [](const std::optional<QString>& v) {
        return v ? QStringLiteral("\"%1\"").arg(*v) : QStringLiteral("-");
    };
    out << QStringLiteral("author %1 @%2, email %3 @%4, name %5 @%6 %7")
               .arg(opt(m.Author()))
               .arg(m.AuthorLine())
               .arg(opt(m.Email()))
               .arg(m.EmailLine())
               .arg(opt(m.Name()))
               .arg(m.NameLine())
               .arg(m.NameInShape());
    out << QStringLiteral("setup %1, table %2-%3, renumbers %4, include %5, trailing %6")
               .arg(m.Setup() == LevelSetup::Quick ? QStringLiteral("quick") : QStringLiteral("custom"))
               .arg(m.TableFirst())
               .arg(m.TableLast())
               .arg(m.Renumbers())
               .arg(m.IncludeLine())
               .arg(m.TrailingLine());
    // Boss and strength lines appear only when the set has them.
    if (m.Boss())
        out << QStringLiteral("boss %1 %2 %3 @%4")
                   .arg(m.Boss()->phase)
                   .arg(m.Boss()->timer)
                   .arg(m.Boss()->power)
                   .arg(m.Boss()->line);
    if (m.Strength()) out << QStringLiteral("strength %1 @%2").arg(*m.Strength()).arg(m.StrengthLine());
    for (const PictureInfo& p : m.Pictures()) {
        QStringList rows;
        for (quint8 r : p.rows) rows << QString::number(r);
        out << QStringLiteral("picture %1 @%2: %3").arg(p.label).arg(p.line).arg(rows.join(u','));
    }
    for (const LevelInfo& l : m.Levels())
        out << QStringLiteral(
                   "level %1 %2 table@%3 shop %4 text %5 [%6] lines %7-%8 shape %9 boss %10 colon %11 "
                   "enemies %12 pattern %13")
                   .arg(l.number)
                   .arg(l.label)
                   .arg(l.tableLine)
                   .arg(l.shopAfter)
                   .arg(l.text)
                   .arg(l.reason)
                   .arg(l.first)
                   .arg(l.last)
                   .arg(int(l.shape))
                   .arg(l.boss)
                   .arg(l.colon)
                   .arg(l.enemies)
                   .arg(opt(l.pattern));
    for (const KeptText& k : m.Kept()) out << QStringLiteral("kept %1-%2: %3").arg(k.first).arg(k.last).arg(k.reason);
    QStringList names;
    m.Labels().ForEach([&names](const LabelIndex::Entry& e) {
        QStringList d, u;
        for (int l : e.definitions) d << QString::number(l);
        for (int l : e.uses) u << QString::number(l);
        names << QStringLiteral("name %1 defined %2 used %3").arg(e.name, d.join(u','), u.join(u','));
    });
    // Sorted, so the output does not depend on the order in which the index visits its names.
    names.sort();
    out << names;
    // Every line that maps to a level, in line order.
    for (int k = 0; k < m.LineCount(); ++k)
        if (m.LevelAtLine(k) >= 0) out << QStringLiteral("line %1 -> level %2").arg(k).arg(m.LevelAtLine(k));
    return out.join(u'\n');
}

} // namespace vantrel
