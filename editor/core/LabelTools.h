#pragma once
// The label tools of the text window, without the window: the name at a
// place in the text, completions of labels and patterns with what each is,
// where a name is defined, every line that uses it, and renaming a label
// everywhere as one set of line edits (core/LineEdits.h) that a window
// applies as one undo step. They look names up in the level-set model's
// label index and the kit's files (core/KitFiles.h). Lines and columns are
// 0-based. Window-free: QtCore only.
#include "core/KitFiles.h"
#include "core/LevelSetEdits.h"
#include "core/LevelSetModel.h"

#include <QString>

#include <optional>
#include <vector>

namespace vantrel {

// A name on a line, and where.
struct NameAt {
    QString name;
    int line = 0;
    int column = 0;
    bool definition = false;
};
// The name under (or just before) column `column` of line `line`: a label,
// a pattern, an entry point; none in a comment, a quoted text or a number.
std::optional<NameAt> NameAtPosition(const LevelSetModel& model, int line, int column);

// The start of the name being typed before column `column` (its first
// character's column), or `column` itself when none is.
int NameStart(QStringView line, int column);

enum class NameKind {
    Level,      // a record the level table names
    Record,     // _shop and _game_finished, and records no table entry names
    Picture,    // an 8 by 8 picture
    BossData,   // the boss's data
    Pattern,    // one of the kit's patterns
    EntryPoint, // one of the game's entry points (Corvane.inc)
    Equate,     // a name given a value (.equ, =)
    Label,      // any other label of the set
    Included,   // a label of another file the set includes
};
// "level", "pattern (kit)", ...: a completion's kind as the list shows it.
QString NameKindText(NameKind kind);

struct Completion {
    QString name;
    NameKind kind;
};
// The names that may stand where `prefix` is typed, whose beginning is
// `prefix` (letter case aside), the exact case first, then in order of
// their names; a pattern line (`.dw X,pattern`) lists the patterns first.
// Names defined nowhere are left out.
std::vector<Completion> Completions(const LevelSetModel& model, const KitFiles& kit, const QString& prefix,
                                    bool patternFirst = false);

// Where a name is defined: in the set (file empty), or in a kit file.
struct Location {
    QString file; // empty: the level set itself; else as the set names it ("Build\Patterns.inc")
    QString path; // the kit file on disk
    int line = 0;
    int column = 0;
    int length = 0;
    bool definition = false;
    QString text; // the line's text (the level set's lines)
};
std::optional<Location> Definition(const LevelSetModel& model, const KitFiles& kit, const QString& name);

// Every place the set defines or uses a name, in line order (a line that
// holds it twice is there twice).
std::vector<Location> References(const LevelSetModel& model, const QString& name);

// Why a label cannot be renamed to `newName`: the old name is no label of
// the set (or the kit's), the new one is no name, is a word the kit or the
// assembler reserves, or is defined or used already. Empty when it can.
QString RenameProblem(const LevelSetModel& model, const KitFiles& kit, const QString& oldName, const QString& newName);
// Renames a label of the set, its definition and every use, as one set of
// line edits; refused with the reason RenameProblem gives.
EditResult RenameLabel(const LevelSetModel& model, const KitFiles& kit, const QString& oldName, const QString& newName);

} // namespace vantrel
