#pragma once
// Edits of a level set as levels: each operation looks at a LevelSetModel
// and gives the line edits (core/LineEdits.h) that make the change, or a
// refusal that says why not, with no edits (nothing is ever half done). The
// edits touch only the lines they must; a window applies them to its
// document as one step of its undo stack, `vantrel --apply` to the text it
// saves, and the model follows either (LevelSetModel::Apply).
//
// New and changed records are written in the wizard's own shapes
// (core/WizardShapes.h) for the set's setup: a plain level of a quick set
// without a pattern as the quick setup writes it, any other plain level as
// the custom setup writes it; a new boss level's label with its colon in a
// quick set and without in a custom set. A new plain level takes its enemies
// and pattern from the nearest plain level before it in the table (after
// it when there is none before; 0 and no pattern in a set without one),
// unless they are given.
//
// When the model's table is the wizard's (LevelSetModel::Renumbers), the
// table keeps the wizard's rule and the levels are labelled lev1..levN in
// table order: inserting, deleting, duplicating and moving renumber the
// labels of the records that follow, and their records stay in table order
// in the text, so that a wizard's set edited here is byte for byte what the
// wizard writes for the matching answers. Otherwise the table and labels
// are the author's own: a new level gets the next free levK label and only
// a table line of its own after its neighbour's, a deleted level's table
// line goes, a moved level's table line moves, and nothing is renumbered.
//
// A plain level given a pattern that the kit's Patterns.inc defines (and
// the level set does not) gets the patterns include too, where the custom
// setup writes it, when the set has none.
//
// Levels are numbered from 1, by their place in the table before the
// operation. Window-free: QtCore only.
#include "core/LevelSetModel.h"
#include "core/LineEdits.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vantrel {

// What to make of a level; what is left empty stays as it is.
struct LevelChange {
    std::optional<bool> boss;
    std::optional<int> enemies;                    // -32768..32767 (a .db holds 0..255 of them)
    std::optional<std::optional<QString>> pattern; // a pattern's label, or none
    bool IsEmpty() const { return !boss && !enemies && !pattern; }
};

// The level set's own values; what is left empty stays as it is.
struct LevelSetProperties {
    std::optional<QString> author, email;
    std::optional<QString> name; // at most 8 characters; filled with blanks to 8
    std::optional<int> phase, timer, power, strength;
};

struct EditResult {
    LineEdits edits;
    QString refusal; // why the operation is refused; then there are no edits
    bool Refused() const { return !refusal.isEmpty(); }
};

// What the operations know besides the text.
struct EditContext {
    // The patterns of the kit's Patterns.inc (core/KitPatterns.h). When
    // given, a new pattern must be one of them or a label the set defines;
    // when empty, any name is taken.
    QStringList kitPatterns;
};

namespace LevelEdits {

// Changes the kind, enemies or pattern of one or more levels, in one step.
// A boss level has no enemies and no pattern: giving it some without
// making it plain is refused. Levels kept as text are refused.
EditResult Set(const LevelSetModel& model, const std::vector<int>& levels, const LevelChange& change,
               const EditContext& context = {});
// A new level after level `after` (0: before the first), plain unless
// `change.boss`.
EditResult Insert(const LevelSetModel& model, int after, const LevelChange& change, const EditContext& context = {});
// A new level after the last.
EditResult Append(const LevelSetModel& model, const LevelChange& change, const EditContext& context = {});
// The patterns include (";Patterns File" and `.include "Build\Patterns.inc"`)
// where the custom setup writes it; no edits when the set has one.
EditResult AddPatternsInclude(const LevelSetModel& model);
// A copy of a level right after it.
EditResult Duplicate(const LevelSetModel& model, int level);
// Takes levels away, their table lines and records. Taking away every
// level is refused: a level set needs one.
EditResult Delete(const LevelSetModel& model, const std::vector<int>& levels);
// Moves a level to place `to` of the table (its number afterwards).
EditResult Move(const LevelSetModel& model, int level, int to);
// The author, e-mail, name, boss data and the enemy's strength.
EditResult SetProperties(const LevelSetModel& model, const LevelSetProperties& properties);

} // namespace LevelEdits

// Why a level set's name cannot be `name` (the wizard's rules: 1 to 8
// characters of the single-byte code page, no control character, and no
// double quote, which would end the name line's text); empty when it can.
QString LevelNameProblem(const QString& name);

} // namespace vantrel
