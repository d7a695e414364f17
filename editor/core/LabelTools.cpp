/*
 * Answers the editor's label questions from the model's LabelIndex and the kit's names: the name
 * at a position, where a typed name starts, completions for a prefix, a name's definition and
 * references, and whether a rename is possible. The index gives the lines; each line is then read
 * again with ForEachName to find columns in the current text. RenameLabel builds on RenameProblem
 * and References and returns one whole-line edit per line.
 */
#include "core/LabelTools.h"

#include "core/SourceLine.h"
#include "core/WizardShapes.h"

#include "crvkit/SourceRules.h"

#include <QSet>

#include <algorithm>

namespace vantrel {
namespace {

namespace ws = WizardShapes;

// The assembler's own words, which no label may take.
bool IsAssemblerWord(QStringView name) {
    // Compared without regard to case, so "HL" and "Nz" are refused too.
    static const char* const kWords[] = {"a",  "b",  "c",  "d",  "e",  "h",   "l",   "i",   "r",
                                         "af", "bc", "de", "hl", "sp", "ix",  "iy",  "nz",  "z",
                                         "nc", "po", "pe", "p",  "m",  "ixh", "ixl", "iyh", "iyl"};
    for (const char* w : kWords)
        if (name.compare(QLatin1String(w), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool IsAsciiName(QStringView name) {
    if (!IsName(name)) return false;
    // Besides passing IsName, every character must be below 0x80, since RenameProblem passes the
    // name on as Latin-1.
    return std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Names in the order people count: "lev2" before "lev10".
bool NaturalLess(const QString& a, const QString& b) {
    // "lev2" and "lev10" agree on "lev". The digit runs 2 and 10 are then compared by length after
    // leading zeros (one digit against two), so "lev2" comes first. Leading zeros are stripped
    // down to one digit, so "000" counts as "0". Letters compare without case.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ie = i, je = j;
            while (ie < a.size() && a[ie].isDigit()) ++ie;
            while (je < b.size() && b[je].isDigit()) ++je;
            const QStringView na = QStringView(a).mid(i, ie - i), nb = QStringView(b).mid(j, je - j);
            // Without leading zeros, the longer number is the larger.
            QStringView ta = na, tb = nb;
            while (ta.size() > 1 && ta.front() == u'0') ta = ta.mid(1);
            while (tb.size() > 1 && tb.front() == u'0') tb = tb.mid(1);
            if (ta.size() != tb.size()) return ta.size() < tb.size();
            if (const int c = ta.compare(tb); c != 0) return c < 0;
            i = ie;
            j = je;
            continue;
        }
        const QChar ca = a[i].toLower(), cb = b[j].toLower();
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    // When one name runs out, the shorter rest comes first ("lev" before "lev2"). Ties fall back
    // to plain comparison, so "a007" and "a7", or "Abc" and "abc", still get a fixed order.
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return a < b;
}

// Works from the line of the name's first definition and tests in this order: listed levels,
// listed pictures, the boss-data label, an equate (.equ/.set or "NAME = value"), a record (.db, or
// the shop or game-finished label), a picture by its next size line, and otherwise a plain label.
// Never returns a kit or included kind.
NameKind KindOf(const LevelSetModel& m, const QString& name, int line, const QSet<QString>& levels,
                const QSet<QString>& pictures) {
    if (levels.contains(name)) return NameKind::Level;
    if (pictures.contains(name)) return NameKind::Picture;
    if (name == QLatin1String(ws::BossDataLabel)) return NameKind::BossData;
    const SourceLine source = ReadSourceLine(m.Line(line));
    if (IsEquateDirective(source.directive) || source.operand.startsWith(u'=')) return NameKind::Equate;
    if (source.IsDirective(".db") || name == QLatin1String(ws::Shop) || name == QLatin1String(ws::GameFinished))
        return NameKind::Record;
    // A picture by its size line, though not in the wizard's shape.
    if (line + 1 < m.LineCount() && IsPictureSizeLine(ReadSourceLine(m.Line(line + 1)))) return NameKind::Picture;
    return NameKind::Label;
}

// The spans of `name` on a line.
template <typename Visit>
void SpansOf(QStringView line, QStringView name, Visit&& visit) {
    ForEachName(line, [&](const NameSpan& s) {
        if (line.mid(s.start, s.length) == name) visit(s);
    });
}

} // namespace

std::optional<NameAt> NameAtPosition(const LevelSetModel& m, int line, int column) {
    if (line < 0 || line >= m.LineCount()) return std::nullopt;
    const QStringView text = m.Line(line);
    std::optional<NameAt> found;
    ForEachName(text, [&](const NameSpan& s) {
        // A column at the name's end still counts, so column 3 of "foo bar" finds foo. The first
        // span that matches wins.
        if (found || column < s.start || column > s.start + s.length) return;
        found = NameAt{text.mid(s.start, s.length).toString(), line, s.start, s.definition};
    });
    return found;
}

// In "ld a,lev12" at column 10, the walk back stops at the comma and gives 5, where lev12 begins.
// A result equal to `column` means no name is being typed there.
int NameStart(QStringView line, int column) {
    column = std::clamp(column, 0, int(line.size()));
    int k = column;
    while (k > 0 && IsNameChar(line[k - 1])) --k;
    // A name begins with a letter or "_"; the dotted words and numbers before are none.
    while (k < column && !IsNameStart(line[k])) ++k;
    if (k > 0 && line[k - 1] == u'.' && k < column) return column; // ".d" of a directive
    return k;
}

QString NameKindText(NameKind kind) {
    switch (kind) {
    case NameKind::Level: return QStringLiteral("level");
    case NameKind::Record: return QStringLiteral("record");
    case NameKind::Picture: return QStringLiteral("picture");
    case NameKind::BossData: return QStringLiteral("boss data");
    case NameKind::Pattern: return QStringLiteral("pattern (kit)");
    case NameKind::EntryPoint: return QStringLiteral("entry point (kit)");
    case NameKind::Equate: return QStringLiteral("value");
    case NameKind::Label: return QStringLiteral("label");
    case NameKind::Included: return QStringLiteral("label (included)");
    }
    return {};
}

std::vector<Completion> Completions(const LevelSetModel& m, const KitFiles& kit, const QString& prefix,
                                    bool patternFirst) {
    auto wanted = [&prefix](const QString& name) { return name.startsWith(prefix, Qt::CaseInsensitive); };
    // Only the names that may be listed: a keystroke in a large set looks
    // up a few, not every level's.
    QSet<QString> levels, pictures;
    for (const LevelInfo& l : m.Levels())
        if (wanted(l.label)) levels.insert(l.label);
    for (const PictureInfo& p : m.Pictures())
        if (wanted(p.label)) pictures.insert(p.label);
    std::vector<Completion> out;
    QSet<QString> seen;
    // Only names the set defines are offered. A set's own name hides a kit pattern or entry point
    // of the same name, which `seen` keeps out.
    m.Labels().ForEach([&](const LabelIndex::Entry& e) {
        if (e.definitions.isEmpty() || !wanted(e.name)) return;
        seen.insert(e.name);
        out.push_back({e.name, KindOf(m, e.name, e.definitions.front(), levels, pictures)});
    });
    for (const QString& name : kit.PatternNames())
        if (!seen.contains(name) && wanted(name)) {
            seen.insert(name);
            out.push_back({name, NameKind::Pattern});
        }
    for (const QString& name : kit.EntryPointNames())
        if (!seen.contains(name) && wanted(name)) {
            seen.insert(name);
            out.push_back({name, NameKind::EntryPoint});
        }
    // Names that start with the prefix exactly as typed, case included, come first. Then, when
    // patternFirst is set, kit patterns come before other names, and NaturalLess decides the rest.
    // With prefix "Lev", "Level9" comes before "level1".
    std::sort(out.begin(), out.end(), [&](const Completion& a, const Completion& b) {
        const bool ea = a.name.startsWith(prefix), eb = b.name.startsWith(prefix);
        if (ea != eb) return ea;
        if (patternFirst) {
            const bool pa = a.kind == NameKind::Pattern, pb = b.kind == NameKind::Pattern;
            if (pa != pb) return pa;
        }
        return NaturalLess(a.name, b.name);
    });
    return out;
}

std::optional<Location> Definition(const LevelSetModel& m, const KitFiles& kit, const QString& name) {
    // Uses the first definition line and the first definition span on it. The set's own definition
    // comes before the kit's, and kit entry points come before kit patterns.
    const std::span<const int> defs = m.Labels().Definitions(name);
    if (!defs.empty()) {
        const int line = defs.front();
        std::optional<Location> at;
        SpansOf(m.Line(line), name, [&](const NameSpan& s) {
            if (!at && s.definition)
                at = Location{QString(), QString(), line, s.start, s.length, true, m.Line(line).toString()};
        });
        if (at) return at;
    }
    for (const KitName* k : {kit.EntryPoint(name), kit.Pattern(name)})
        if (k) return Location{k->file, k->path, k->line, 0, int(name.size()), true, QString()};
    return std::nullopt;
}

std::vector<Location> References(const LevelSetModel& m, const QString& name) {
    std::vector<Location> out;
    const LabelIndex::Entry* e = m.Labels().Find(name);
    if (!e) return out;
    // A line can appear in both lists, or twice among the uses. After sort and unique each line is
    // read once, and SpansOf finds every occurrence on it.
    std::vector<int> lines(e->definitions.begin(), e->definitions.end());
    lines.insert(lines.end(), e->uses.begin(), e->uses.end());
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    for (int line : lines) {
        const QStringView text = m.Line(line);
        SpansOf(text, name, [&](const NameSpan& s) {
            out.push_back({QString(), QString(), line, s.start, s.length, s.definition, text.toString()});
        });
    }
    return out;
}

QString RenameProblem(const LevelSetModel& m, const KitFiles& kit, const QString& oldName, const QString& newName) {
    // The checks run in this order and the first failure gives the message; an empty result means
    // the rename may go ahead.
    if (m.Labels().Definitions(oldName).empty()) {
        if (const KitName* k = kit.EntryPoint(oldName) ? kit.EntryPoint(oldName) : kit.Pattern(oldName))
            return QStringLiteral(
                       "%1 is defined in the build kit's %2, not in the level set: it cannot be renamed "
                       "here.")
                .arg(oldName, k->file);
        return QStringLiteral("%1 is not a label of the level set.").arg(oldName);
    }
    if (newName == oldName) return QStringLiteral("The label is called %1 already.").arg(oldName);
    if (newName.isEmpty()) return QStringLiteral("Type the label's new name.");
    if (!IsAsciiName(newName))
        return QStringLiteral(
                   "\"%1\" is not a name the assembler takes: a label begins with a letter (A-Z, a-z) or "
                   "_, and holds letters, digits, _ and . only.")
            .arg(newName);
    const std::string latin1 = newName.toLatin1().toStdString();
    if (crvkit::IsReservedWord(latin1))
        return QStringLiteral(
                   "%1 is a word the build kit reserves (it reads files or makes macros): choose another "
                   "name.")
            .arg(newName);
    if (IsAssemblerWord(newName))
        return QStringLiteral("%1 is a register or condition of the Z80: choose another name.").arg(newName);
    if (const LabelIndex::Entry* e = m.Labels().Find(newName)) {
        // An entry exists only while one of its lists is non-empty, so front() always has a line;
        // it is shown 1-based.
        const int line = !e->definitions.isEmpty() ? e->definitions.front() : e->uses.front();
        return QStringLiteral("%1 is in use already (line %2): choose another name.").arg(newName).arg(line + 1);
    }
    if (const KitName* k = kit.EntryPoint(newName) ? kit.EntryPoint(newName) : kit.Pattern(newName))
        return QStringLiteral("%1 is defined in the build kit's %2: choose another name.").arg(newName, k->file);
    return {};
}

EditResult RenameLabel(const LevelSetModel& m, const KitFiles& kit, const QString& oldName, const QString& newName) {
    const QString problem = RenameProblem(m, kit, oldName, newName);
    if (!problem.isEmpty()) return {{}, problem};
    EditResult result;
    int lastLine = -1;
    QString text;
    const std::vector<Location> refs = References(m, oldName);
    // One edit a line; the names of a line replaced from its end.
    for (size_t k = 0; k < refs.size(); ++k) {
        const Location& r = refs[k];
        if (r.line != lastLine) {
            text = m.Line(r.line).toString();
            lastLine = r.line;
        }
        // Refs come grouped by line, so each line's text is taken once and turned into an edit at
        // its last reference.
        const bool lastOnLine = k + 1 == refs.size() || refs[k + 1].line != r.line;
        if (!lastOnLine) continue;
        // Working back from the line's last reference keeps earlier columns right when the new
        // name has a different length, given spans listed left to right. In "ld hl,foo+foo" the
        // reference at column 10 is replaced before the one at column 6. Each edit replaces one
        // line with the new text.
        for (size_t j = k + 1; j-- > 0 && refs[j].line == r.line;)
            text.replace(refs[j].column, refs[j].length, newName);
        result.edits.push_back({r.line, 1, {text}});
    }
    return result;
}

} // namespace vantrel
