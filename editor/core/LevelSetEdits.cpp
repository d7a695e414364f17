/*
 * Builds the line edits for each level-set operation by reading a LevelSetModel and collecting
 * replacements, inserts and removals in an Edit. Done passes these through Normalized together
 * with a reader of the model's lines. Any failed check returns a refusal instead, so a refused
 * operation carries no edits. Records are written by the WizardShapes writer that a Record's shape
 * selects, and NewRecord picks that shape from the set's setup. When the model Renumbers, records
 * are placed with RecordPlace and every kept level is relabelled in table order by Renumber, which
 * also rewrites the table. Otherwise only single table lines are inserted, removed or moved, and a
 * new level gets FreeLabel's next levK.
 */
#include "core/LevelSetEdits.h"

#include "core/LevelSetText.h"
#include "core/SourceLine.h"
#include "core/WizardShapes.h"

#include <algorithm>
#include <set>

namespace vantrel {
namespace {

namespace ws = WizardShapes;
using Shape = LevelInfo::Shape;
using Problem = LevelInfo::Problem;

// What a record holds, to write it.
struct Record {
    // Selects the writer in RecordLines; Unknown is written as CustomPlain.
    Shape shape = Shape::CustomPlain;
    // Read only for Boss: NewRecord sets it in a quick set and leaves it false in a custom set.
    bool colon = false;
    // Written only by the plain writers; a boss record ignores it.
    int16_t enemies = 0;
    // Passed only to the custom-plain writer.
    std::optional<QString> pattern;
};

// Uses the view's size, so the bytes need no terminating NUL.
QString Text(std::string_view latin1) { return QString::fromLatin1(latin1.data(), qsizetype(latin1.size())); }

// The lines of a record, its blank line last.
QStringList RecordLines(const QString& label, const Record& r) {
    // Only the collected lines are returned, the writer's trailing blank line included; Set drops
    // that line when it replaces an existing record.
    ws::LineList out;
    const std::string name = ws::Latin1(label);
    switch (r.shape) {
    case Shape::Boss: ws::BossLevel(out, name, r.colon); break;
    case Shape::QuickPlain: ws::QuickPlainLevel(out, name, r.enemies); break;
    case Shape::CustomPlain:
    case Shape::Unknown: ws::CustomPlainLevel(out, name, r.enemies, r.pattern); break;
    }
    return out.lines;
}

// A record in the shape the set's setup writes.
Record NewRecord(const LevelSetModel& m, bool boss, int16_t enemies, const std::optional<QString>& pattern) {
    // A boss takes only its colon; its enemies stay 0 and its pattern empty.
    Record r;
    if (boss) {
        r.shape = Shape::Boss;
        r.colon = m.Setup() == LevelSetup::Quick;
        return r;
    }
    // Quick-plain only for a quick set without a pattern; e.g. a quick set given pattern "p1" gets
    // CustomPlain, since the quick writer takes no pattern.
    r.shape = m.Setup() == LevelSetup::Quick && !pattern ? Shape::QuickPlain : Shape::CustomPlain;
    r.enemies = enemies;
    r.pattern = pattern;
    return r;
}

// Copies the four fields in Record's order: shape, colon, enemies, pattern.
Record RecordOf(const LevelInfo& l) { return {l.shape, l.colon, l.enemies, l.pattern}; }

// The record of a level is its own to move or take away.
bool OwnsRecord(const LevelInfo& l) {
    // A level owns its record when it has one (first >= 0) and the record is well formed or only
    // not in the wizard's shape; records with other problems are never moved or removed.
    return l.first >= 0 && (l.problem == Problem::None || l.problem == Problem::NotInShape);
}

// The last line of a record with the blank line after it.
int BlockEnd(const LevelSetModel& m, int last) {
    const int next = last + 1;
    if (next < m.LineCount() && m.Line(next).trimmed().isEmpty()) return next;
    return last;
}

// The reason without its "level N: ".
QString Why(const LevelInfo& l) {
    // Cuts at the first ": "; a reason without one is returned whole, e.g. "level 3: defined
    // twice" gives "defined twice".
    const qsizetype at = l.reason.indexOf(QLatin1String(": "));
    return at >= 0 ? l.reason.mid(at + 2) : l.reason;
}

// 1 gives "1 level"; 0 and 2 give "0 levels" and "2 levels".
QString Levels(int n) { return n == 1 ? QStringLiteral("1 level") : QStringLiteral("%1 levels").arg(n); }

// The edits an operation collects.
class Edit {
public:
    // Holds the model by reference, so it must not outlive it; every line number given refers to
    // the model's lines before any collected edit.
    explicit Edit(const LevelSetModel& m) : m_(m) {}
    // Edits are kept in the order given; Insert removes nothing and Remove inserts nothing.
    void Replace(int first, int removed, QStringList lines) { edits_.push_back({first, removed, std::move(lines)}); }
    void Insert(int at, QStringList lines) { Replace(at, 0, std::move(lines)); }
    void Remove(int first, int count) { Replace(first, count, {}); }
    EditResult Done() const {
        // The refusal part of the result is left empty.
        return {Normalized(edits_, [this](int k) { return m_.Line(k); }), {}};
    }

private:
    const LevelSetModel& m_;
    LineEdits edits_;
};

EditResult Refuse(const QString& why) { return {{}, why}; }

QString NoSuchLevel(const LevelSetModel& m, int n) {
    return QStringLiteral("There is no level %1: the level set has %2.").arg(n).arg(Levels(int(m.Levels().size())));
}

QString KeptAsText(const LevelInfo& l) {
    return QStringLiteral("Level %1 is kept as text (%2): change it in the text.").arg(l.number).arg(Why(l));
}

// The range of int16_t, which Set and Insert cast the enemies to; e.g. 40000 is refused.
QString EnemiesProblem(int enemies) {
    if (enemies < -32768 || enemies > 32767)
        return QStringLiteral("The number of enemies must be a whole number from -32768 to 32767, not %1.")
            .arg(enemies);
    return {};
}

QString PatternProblem(const LevelSetModel& m, const EditContext& context, const std::optional<QString>& pattern) {
    // No pattern, the inner none of a change, needs no check.
    if (!pattern) return {};
    const QString& name = *pattern;
    if (!IsName(name) || !IsSingleByte(name))
        return QStringLiteral(
                   "\"%1\" is not the name of a pattern: a name begins with a letter or \"_\" and holds only "
                   "letters, digits, \"_\" and \".\".")
            .arg(name);
    // The kit is consulted only when its list is given; a label the set defines is accepted either
    // way.
    if (!context.kitPatterns.isEmpty() && !context.kitPatterns.contains(name) && m.Labels().Definitions(name).empty())
        return QStringLiteral(
                   "There is no pattern %1: the kit's patterns are %2, and the level set defines no label %1.")
            .arg(name, context.kitPatterns.join(QStringLiteral(", ")));
    return {};
}

// Returns the first message of enemies, pattern, then the boss rule; only an explicit boss == true
// trips that rule, and Set checks each level for an unset one.
QString ChangeProblem(const LevelSetModel& m, const LevelChange& change, const EditContext& context) {
    if (change.enemies) {
        if (QString why = EnemiesProblem(*change.enemies); !why.isEmpty()) return why;
    }
    if (change.pattern) {
        if (QString why = PatternProblem(m, context, *change.pattern); !why.isEmpty()) return why;
    }
    if (change.boss.value_or(false) && (change.enemies || change.pattern))
        return QStringLiteral("A boss level has no enemies and no pattern.");
    return {};
}

// The enemies and pattern of the nearest plain level to place `index` of
// the table (before it first).
Record Neighbour(const LevelSetModel& m, int index) {
    const std::vector<LevelInfo>& levels = m.Levels();
    // Plain means neither kept as text nor boss.
    auto plain = [](const LevelInfo& l) { return !l.text && !l.boss; };
    // Searches backward from index - 1, then forward from index; an index past the end clamps the
    // backward search to the last level. With no plain level, the default Record gives 0 enemies
    // and no pattern.
    for (int i = std::min(index, int(levels.size())) - 1; i >= 0; --i)
        if (plain(levels[size_t(i)])) return RecordOf(levels[size_t(i)]);
    for (int i = std::max(index, 0); i < int(levels.size()); ++i)
        if (plain(levels[size_t(i)])) return RecordOf(levels[size_t(i)]);
    return {};
}

// Where the record of a new level at table place `after` + 1 goes: after
// the record of the nearest level before it that has one, else before the
// record of the nearest after it, else where the levels end. `skip`: a
// level that does not count (the one being moved).
int RecordPlace(const LevelSetModel& m, const std::vector<int>& order, int after, int skip = -1) {
    const std::vector<LevelInfo>& levels = m.Levels();
    // Nearest place before `after` first; the record goes past that record's blank line (BlockEnd
    // + 1).
    for (int i = after - 1; i >= 0; --i) {
        const LevelInfo& l = levels[size_t(order[size_t(i)])];
        if (order[size_t(i)] != skip && OwnsRecord(l)) return BlockEnd(m, l.last) + 1;
    }
    // Then places from `after` on; the record goes at that record's first line.
    for (int i = after; i < int(order.size()); ++i) {
        const LevelInfo& l = levels[size_t(order[size_t(i)])];
        if (order[size_t(i)] != skip && OwnsRecord(l)) return l.first;
    }
    // No other owned record: at the end of the levels.
    return m.LevelsEnd();
}

// order[i] = i, each level at its current table place; Insert and Move edit this start.
std::vector<int> Identity(size_t n) {
    std::vector<int> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = int(i);
    return order;
}

// How many entries the table line holds.
int EntriesOn(const LevelSetModel& m, int line) {
    // Several .dw entries can share a line; edits that change a table line require it to hold one
    // entry.
    return int(std::count_if(m.TableEntries().begin(), m.TableEntries().end(),
                             [line](const TableEntry& e) { return e.line == line; }));
}

QString SharedTableLine(const LevelInfo& l) {
    return QStringLiteral("The table line of level %1 holds other entries too: change the table in the text.")
        .arg(l.number);
}

// The next levK label nothing defines or uses yet.
QString FreeLabel(const LevelSetModel& m) {
    // Starting at 0 gives lev1 in a set with no levK label.
    int highest = 0;
    m.Labels().ForEach([&highest](const LabelIndex::Entry& e) {
        // Needs at least one character after "lev".
        if (e.name.size() < 4 || !e.name.startsWith(QLatin1String("lev"))) return;
        bool ok = false;
        const int k = e.name.mid(3).toInt(&ok);
        // The fourth character must be a digit, so a label such as lev-2, which toInt would read
        // as a number, is skipped.
        if (ok && e.name.at(3).isDigit()) highest = std::max(highest, k);
    });
    // E.g. lev1, lev3 and lev12 give lev13; gaps are not reused.
    return QStringLiteral("lev%1").arg(highest + 1);
}

// Gives a level `label` in place of its label on the line that defines it.
QString Relabel(Edit& e, const LevelSetModel& m, const LevelInfo& l, const QString& label) {
    // Same label: nothing to do.
    if (l.label == label) return {};
    const std::span<const int> defs = m.Labels().Definitions(l.label);
    // Only a label defined on exactly one line is renamed; otherwise the refusal gives the count.
    if (defs.size() != 1)
        return QStringLiteral("%1 is defined %2 times: renumber it in the text.").arg(l.label).arg(defs.size());
    const QStringView line = m.Line(defs.front());
    // The definition line must start with the label and the next character must not continue a
    // name, so lev1 is not taken from a line starting lev10.
    if (!line.startsWith(l.label) || (line.size() > l.label.size() && IsNameChar(line[l.label.size()])))
        return QStringLiteral("%1 is not defined by a label of its own: renumber it in the text.").arg(l.label);
    // Only the label is swapped; the rest of the line, with or without a colon, is kept.
    e.Replace(defs.front(), 1, {label + line.mid(l.label.size()).toString()});
    return {};
}

// Renumbers the levels of a wizard's table to their places in `order`
// (indexes of the levels before the operation; -1 for a new one), leaving
// out `skip`, and writes the wizard's table for as many levels.
QString Renumber(Edit& e, const LevelSetModel& m, const std::vector<int>& order, int skip = -1) {
    // order[place] is a level's index before the operation, and place + 1 its new number; -1 is
    // skipped because a new record already has its label, and `skip` because Move rewrites that
    // label itself.
    for (size_t place = 0; place < order.size(); ++place) {
        if (order[place] < 0 || order[place] == skip) continue;
        const QString label = Text(ws::LevelLabel(int(place) + 1));
        if (QString why = Relabel(e, m, m.Levels()[size_t(order[place])], label); !why.isEmpty()) return why;
    }
    ws::LineList table;
    // The whole span from TableFirst to TableLast is replaced, so the table is never edited line
    // by line.
    ws::LevelTable(table, int(order.size()));
    e.Replace(m.TableFirst(), m.TableLast() - m.TableFirst() + 1, table.lines);
    return {};
}

bool HasPatternsInclude(const LevelSetModel& m) {
    // The include the model found counts, else any .include whose operand names patterns.inc, in
    // any case.
    if (m.IncludeLine() >= 0) return true;
    for (int k = 0; k < m.LineCount(); ++k) {
        const SourceLine line = ReadSourceLine(m.Line(k));
        if (line.IsDirective(".include") && line.operand.contains(QLatin1String("patterns.inc"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void AddInclude(Edit& e, const LevelSetModel& m) {
    if (HasPatternsInclude(m)) return;
    int at = m.LevelsEnd();
    // With a trailing line, the include goes after the line following it, and after one blank line
    // beyond that when there is one.
    if (m.TrailingLine() >= 0) at = BlockEnd(m, m.TrailingLine() + 1) + 1;
    ws::LineList include;
    ws::PatternsInclude(include);
    e.Insert(at, include.lines);
}

// The patterns include, when a pattern now named is the kit's and the set
// has none.
void EnsureInclude(Edit& e, const LevelSetModel& m, const std::vector<QString>& patterns) {
    // Needed when any named pattern has no definition in the set; AddInclude still adds nothing
    // when an include exists.
    const bool needed = std::any_of(patterns.begin(), patterns.end(),
                                    [&m](const QString& p) { return m.Labels().Definitions(p).empty(); });
    if (needed) AddInclude(e, m);
}

// A new level with record `r` at table place `after` + 1.
EditResult InsertRecord(const LevelSetModel& m, int after, const Record& r) {
    const std::vector<LevelInfo>& levels = m.Levels();
    const int n = int(levels.size());
    // `after` may equal n: a new last level, as Append asks.
    if (after < 0 || after > n)
        return Refuse(QStringLiteral("There is no place %1 in the level table: the level set has %2.")
                          .arg(after + 1)
                          .arg(Levels(n)));
    if (m.TableFirst() < 0) return Refuse(QStringLiteral("The level set has no level table to add a level to."));
    Edit e(m);
    std::vector<int> order = Identity(levels.size());
    // Found before the -1 is inserted, so only existing levels' records serve as anchors.
    const int place = RecordPlace(m, order, after);
    // -1 marks the new level's place for Renumber.
    order.insert(order.begin() + after, -1);
    if (m.Renumbers()) {
        // The new record gets lev(after + 1) directly; Renumber raises the labels of the levels
        // after it by one.
        const QString label = Text(ws::LevelLabel(after + 1));
        e.Insert(place, RecordLines(label, r));
        if (QString why = Renumber(e, m, order); !why.isEmpty()) return Refuse(why);
    } else {
        // Author's own table: a fresh levK label and a .dw line of its own.
        const QString label = FreeLabel(m);
        e.Insert(place, RecordLines(label, r));
        const QString entry = QStringLiteral("    .dw    ") + label;
        // After the neighbour's table line, which must hold only that entry.
        if (after > 0) {
            const LevelInfo& before = levels[size_t(after - 1)];
            if (EntriesOn(m, before.tableLine) > 1) return Refuse(SharedTableLine(before));
            e.Insert(before.tableLine + 1, {entry});
        } else if (n > 0) {
            if (EntriesOn(m, levels[0].tableLine) > 1) return Refuse(SharedTableLine(levels[0]));
            e.Insert(levels[0].tableLine, {entry});
        } else {
            // Empty table: before a GameFinished entry on a line of its own, else after the
            // table's last line.
            int at = m.TableLast() + 1;
            for (const TableEntry& t : m.TableEntries())
                if (t.label == QLatin1String(ws::GameFinished) && EntriesOn(m, t.line) == 1) {
                    at = t.line;
                    break;
                }
            e.Insert(at, {entry});
        }
    }
    // Duplicate reaches this too, so a copied pattern also gets its include.
    if (r.pattern) EnsureInclude(e, m, {*r.pattern});
    return e.Done();
}

// The levels named, each once, in order; or why not.
QString Chosen(const LevelSetModel& m, const std::vector<int>& numbers, std::vector<int>& indexes) {
    // The set sorts and drops duplicates; e.g. numbers {3, 1, 3} give indexes {0, 2}. Any number
    // outside 1..count refuses the whole call.
    std::set<int> unique;
    for (int n : numbers) {
        if (n < 1 || n > int(m.Levels().size())) return NoSuchLevel(m, n);
        unique.insert(n - 1);
    }
    indexes.assign(unique.begin(), unique.end());
    return {};
}

} // namespace

// The size counts UTF-16 units; e.g. "ABCDEFGHI" has 9 and is refused.
QString LevelNameProblem(const QString& name) {
    if (name.isEmpty() || name.size() > 8)
        return QStringLiteral("The level set's name must be 1 to 8 characters long; \"%1\" has %2.")
            .arg(name)
            .arg(name.size());
    if (!IsSingleByte(name))
        return QStringLiteral("The level set's name can only hold characters of the single-byte code page (Latin-1).");
    if (HasControlCharacter(name) || name.contains(QLatin1Char('"')))
        return QStringLiteral("The level set's name cannot hold control characters or a double quote.");
    return {};
}

namespace LevelEdits {

EditResult Set(const LevelSetModel& m, const std::vector<int>& numbers, const LevelChange& change,
               const EditContext& context) {
    std::vector<int> chosen;
    if (QString why = Chosen(m, numbers, chosen); !why.isEmpty()) return Refuse(why);
    if (QString why = ChangeProblem(m, change, context); !why.isEmpty()) return Refuse(why);
    const std::vector<LevelInfo>& levels = m.Levels();
    // Every chosen level is checked before any edit is queued.
    for (int i : chosen) {
        const LevelInfo& l = levels[size_t(i)];
        if (l.text) return Refuse(KeptAsText(l));
        // An unset boss counts as staying boss; only an explicit false lets a boss level take
        // enemies or a pattern.
        if (l.boss && change.boss.value_or(true) && (change.enemies || change.pattern))
            return Refuse(QStringLiteral("Level %1 is a boss level, which has no enemies and no pattern: make it a "
                                         "plain level to give it some.")
                              .arg(l.number));
    }
    Edit e(m);
    std::vector<QString> patterns;
    for (int i : chosen) {
        const LevelInfo& l = levels[size_t(i)];
        Record r;
        // An unset boss keeps the level's kind; a boss staying boss keeps its record, and a plain
        // level made boss gets a new boss record.
        if (change.boss.value_or(l.boss)) {
            r = l.boss ? RecordOf(l) : NewRecord(m, true, 0, std::nullopt);
        } else {
            // A boss made plain starts from the nearest plain level's enemies and pattern, as a
            // new level does.
            const Record was = l.boss ? Neighbour(m, i) : RecordOf(l);
            // The cast keeps the value, as ChangeProblem has already checked its range.
            const int16_t enemies = change.enemies ? int16_t(*change.enemies) : was.enemies;
            const std::optional<QString> pattern = change.pattern ? *change.pattern : was.pattern;
            r = NewRecord(m, false, enemies, pattern);
            // Each resulting pattern, given or kept, goes to EnsureInclude.
            if (pattern) patterns.push_back(*pattern);
        }
        QStringList lines = RecordLines(l.label, r);
        lines.removeLast(); // the record's own blank line stays as it is
        // Replaces first..last, which leaves out the blank line.
        e.Replace(l.first, l.last - l.first + 1, lines);
    }
    EnsureInclude(e, m, patterns);
    return e.Done();
}

EditResult Insert(const LevelSetModel& m, int after, const LevelChange& change, const EditContext& context) {
    if (QString why = ChangeProblem(m, change, context); !why.isEmpty()) return Refuse(why);
    // A boss insert takes no enemies or pattern; ChangeProblem has refused any given with it.
    if (change.boss.value_or(false)) return InsertRecord(m, after, NewRecord(m, true, 0, std::nullopt));
    // E.g. after = 2 looks first at index 1 (level 2, the one the new level follows), then
    // backward, then from index 2 on.
    const Record near = Neighbour(m, after);
    const int16_t enemies = change.enemies ? int16_t(*change.enemies) : near.enemies;
    const std::optional<QString> pattern = change.pattern ? *change.pattern : near.pattern;
    return InsertRecord(m, after, NewRecord(m, false, enemies, pattern));
}

EditResult Append(const LevelSetModel& m, const LevelChange& change, const EditContext& context) {
    // after = count: the new level ends the table.
    return Insert(m, int(m.Levels().size()), change, context);
}

EditResult AddPatternsInclude(const LevelSetModel& m) {
    Edit e(m);
    AddInclude(e, m);
    return e.Done();
}

EditResult Duplicate(const LevelSetModel& m, int level) {
    if (level < 1 || level > int(m.Levels().size())) return Refuse(NoSuchLevel(m, level));
    const LevelInfo& l = m.Levels()[size_t(level - 1)];
    if (l.text) return Refuse(KeptAsText(l));
    // The copy goes at place level + 1 and keeps shape, colon, enemies and pattern, boss and
    // Unknown shapes included.
    return InsertRecord(m, level, RecordOf(l));
}

EditResult Delete(const LevelSetModel& m, const std::vector<int>& numbers) {
    std::vector<int> chosen;
    if (QString why = Chosen(m, numbers, chosen); !why.isEmpty()) return Refuse(why);
    const std::vector<LevelInfo>& levels = m.Levels();
    // Deleting every level is refused; an empty choice gives no edits.
    if (!chosen.empty() && chosen.size() == levels.size())
        return Refuse(
            QStringLiteral("A level set needs at least one level: these are all %1.").arg(Levels(int(levels.size()))));
    Edit e(m);
    std::vector<int> order;
    for (size_t i = 0; i < levels.size(); ++i)
        if (!std::binary_search(chosen.begin(), chosen.end(), int(i))) order.push_back(int(i));
    for (int i : chosen) {
        const LevelInfo& l = levels[size_t(i)];
        // A refusal here discards the Edit along with the lines already queued.
        if (l.problem == Problem::DefinedTwice)
            return Refuse(
                QStringLiteral("Level %1 is kept as text (%2): delete it in the text.").arg(l.number).arg(Why(l)));
        // A record that a level staying in the table names too stays.
        const bool named =
            std::any_of(order.begin(), order.end(), [&](int k) { return levels[size_t(k)].label == l.label; });
        // A record that is not owned, or that a kept level also names, stays in the text.
        if (OwnsRecord(l) && !named) e.Remove(l.first, BlockEnd(m, l.last) - l.first + 1);
        if (!m.Renumbers()) {
            // In an author's table only the level's own table line goes.
            if (EntriesOn(m, l.tableLine) > 1) return Refuse(SharedTableLine(l));
            e.Remove(l.tableLine, 1);
        }
    }
    if (m.Renumbers() && !chosen.empty()) {
        // With renumbering the table is rewritten from order, so no table line is removed singly.
        if (QString why = Renumber(e, m, order); !why.isEmpty()) return Refuse(why);
    }
    return e.Done();
}

EditResult Move(const LevelSetModel& m, int level, int to) {
    const std::vector<LevelInfo>& levels = m.Levels();
    const int n = int(levels.size());
    if (level < 1 || level > n) return Refuse(NoSuchLevel(m, level));
    if (to < 1 || to > n) return Refuse(NoSuchLevel(m, to));
    Edit e(m);
    // Same place: no edits, and no refusal.
    if (level == to) return e.Done();
    const LevelInfo& l = levels[size_t(level - 1)];
    std::vector<int> order = Identity(levels.size());
    // E.g. level 2 to place 4 of 5 gives order {0, 2, 3, 1, 4}.
    order.erase(order.begin() + (level - 1));
    order.insert(order.begin() + (to - 1), level - 1);

    if (m.Renumbers()) {
        // The record goes with its level, so that the records stay in table order.
        if (!OwnsRecord(l)) return Refuse(KeptAsText(l));
        const QString label = Text(ws::LevelLabel(to));
        // Copies the record without its blank line, puts lev<to> in place of the old label on its
        // first line, then adds a blank line.
        QStringList lines = m.Lines(l.first, l.last - l.first + 1);
        lines[0] = label + lines[0].mid(l.label.size());
        lines << QString();
        // Searched in an order without the moved level, so its old record is not an anchor; to - 1
        // levels come before it.
        std::vector<int> rest = order;
        rest.erase(rest.begin() + (to - 1));
        const int place = RecordPlace(m, rest, to - 1);
        // Removal and insertion both use line numbers of the text before the move.
        e.Remove(l.first, BlockEnd(m, l.last) - l.first + 1);
        e.Insert(place, lines);
        // The moved level is skipped because its label is already set above.
        if (QString why = Renumber(e, m, order, level - 1); !why.isEmpty()) return Refuse(why);
        return e.Done();
    }
    // A table of the author's own: the level's table line moves, nothing else.
    const LevelInfo& target = levels[size_t(to - 1)];
    // Both table lines must hold one entry each. Moving up puts the line before the target's,
    // moving down after it; e.g. level 1 to 3 goes after level 3's line.
    if (EntriesOn(m, l.tableLine) > 1) return Refuse(SharedTableLine(l));
    if (EntriesOn(m, target.tableLine) > 1) return Refuse(SharedTableLine(target));
    e.Remove(l.tableLine, 1);
    e.Insert(to < level ? target.tableLine : target.tableLine + 1, {m.Line(l.tableLine).toString()});
    return e.Done();
}

EditResult SetProperties(const LevelSetModel& m, const LevelSetProperties& p) {
    Edit e(m);
    // Checks one text value and queues a whole-line replacement with its prefix; an unset value
    // passes with nothing done.
    auto text = [&](const std::optional<QString>& value, int line, const char* what, const char* prefix) -> QString {
        if (!value) return {};
        if (line < 0) return QStringLiteral("The level set has no %1 line to change.").arg(QLatin1String(what));
        if (value->isEmpty()) return QStringLiteral("The %1 cannot be empty.").arg(QLatin1String(what));
        if (HasControlCharacter(*value))
            return QStringLiteral("The %1 cannot hold line breaks, tabs or other control characters.")
                .arg(QLatin1String(what));
        if (!IsSingleByte(*value))
            return QStringLiteral("The %1 can only hold characters of the single-byte code page (Latin-1).")
                .arg(QLatin1String(what));
        e.Replace(line, 1, {QLatin1String(prefix) + *value});
        return {};
    };
    if (QString why = text(p.author, m.AuthorLine(), "author", ws::AuthorPrefix); !why.isEmpty()) return Refuse(why);
    if (QString why = text(p.email, m.EmailLine(), "e-mail", ws::EmailPrefix); !why.isEmpty()) return Refuse(why);
    if (p.name) {
        if (QString why = LevelNameProblem(*p.name); !why.isEmpty()) return Refuse(why);
        if (m.NameLine() < 0) return Refuse(QStringLiteral("The level set has no name line to change."));
        if (!m.NameInShape())
            return Refuse(
                QStringLiteral("The name line is kept as text (it is not as the level wizard writes it): "
                               "change it in the text."));
        // Padded with blanks to 8 characters; e.g. "ZAP" gets five blanks.
        e.Replace(m.NameLine(), 1, {Text(ws::NameLine(p.name->leftJustified(8, u' ')))});
    }
    auto number = [&](const std::optional<int>& value, const char* what, int line) -> QString {
        if (!value) return {};
        // The int16_t range, the same as for enemies.
        if (*value < -32768 || *value > 32767)
            return QStringLiteral("The %1 must be a whole number from -32768 to 32767, not %2.")
                .arg(QLatin1String(what))
                .arg(*value);
        e.Replace(line, 1, {Text(ws::NumberLine(*value))});
        return {};
    };
    // Boss values need the boss data the model recognised.
    if ((p.phase || p.timer || p.power) && !m.Boss())
        return Refuse(
            QStringLiteral("The boss data is kept as text (it is not as the level wizard writes it): "
                           "change it in the text."));
    if (m.Boss()) {
        const int at = m.Boss()->line;
        // Phase, timer and power lie at line offsets 3, 4 and 9 from the boss data's line.
        for (auto [value, what, offset] :
             {std::make_tuple(p.phase, "boss's phase", 3), std::make_tuple(p.timer, "boss's timer", 4),
              std::make_tuple(p.power, "boss's power", 9)})
            if (QString why = number(value, what, at + offset); !why.isEmpty()) return Refuse(why);
    }
    if (p.strength) {
        if (!m.Strength())
            return Refuse(
                QStringLiteral("The enemy's picture and strength are kept as text (they are not as the "
                               "level wizard writes them): change them in the text."));
        if (QString why = number(p.strength, "enemy's strength", m.StrengthLine()); !why.isEmpty()) return Refuse(why);
    }
    // Reached only when every given value passed; an earlier refusal drops lines already queued.
    return e.Done();
}

} // namespace LevelEdits
} // namespace vantrel
