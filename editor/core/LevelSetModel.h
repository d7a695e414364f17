#pragma once
// LevelSetModel: a level set's text read into its parts as the level wizard
// writes them (core/WizardShapes.h): the author header, the name line, the
// level table, each level's record, the trailing records, the patterns
// include, the boss data, the enemy's picture with its strength and the
// boss's pictures. What it does not recognise (a record edited by hand into
// another shape, labels the wizard does not write, comments, code) it keeps
// as text and says why; it never rewrites such text. A recognised part is
// one whose lines are exactly the wizard's lines for what it holds, so that
// writing a part back from what the model read gives its very same text.
//
// The model holds its own copy of the text and follows changes to it:
// ReplaceLines reads again only the parts the changed lines reach (and the
// level table when it is touched), keeps the label index line by line, and
// says which levels changed. A panel beside a QTextDocument passes each
// contentsChange on:
//
//     // position, added: QTextDocument::contentsChange's arguments
//     const int first = doc->findBlock(position).blockNumber();
//     const int lastNew = doc->findBlock(std::min(position + added, doc->characterCount() - 1)).blockNumber();
//     model.Follow(first, lastNew, doc->blockCount(),
//                  [doc](int line) { return doc->findBlockByNumber(line).text(); });
//
// Lines are 0-based everywhere in this interface, as QTextDocument's blocks
// are; a text of n line ends has n + 1 lines, the last one empty when the
// text ends with a line end. Edits of the text are LineEdits (core/LineEdits.h);
// the operations that make them from levels are in core/LevelSetEdits.h.
// Window-free: QtCore only.
#include "core/LabelIndex.h"
#include "core/LineEdits.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

enum class LevelSetup { Quick, Custom };

// One level, at its place in the level table.
struct LevelInfo {
    enum class Shape {
        Unknown,     // kept as text
        QuickPlain,  // the quick setup's plain record: the enemies in both places
        CustomPlain, // the custom setup's plain record, with or without a pattern
        Boss,
    };
    // Why a level is kept as text.
    enum class Problem {
        None,
        NoRecord,     // no line defines its label
        DefinedTwice, // more than one line does
        NotARecord,   // its label is defined by something else than a record
        SharedRecord, // an earlier level of the table names the same record
        NotInShape,   // its record is not in a shape the wizard writes
    };
    int number = 0;         // 1-based position among the levels of the table
    QString label;          // the name its table entry gives
    int tableLine = -1;     // the line of its table entry
    bool shopAfter = false; // "_shop" is the table's next entry
    // Kept as text: its record is missing, defined twice or not in a shape
    // the wizard writes. `reason` says which ("level 4: the second count
    // line does not match 7 enemies"); the fields below are unknown.
    bool text = false;
    QString reason;
    Problem problem = Problem::None;
    // The record's lines, its label line to its last line (the blank line
    // that ends a wizard's record is not counted); -1 when it has none. A
    // level kept as text has them too when its label line is known.
    int first = -1;
    int last = -1;
    Shape shape = Shape::Unknown;
    bool boss = false;
    bool colon = false;             // a boss record whose label has its colon (the quick setup's)
    int16_t enemies = 0;            // plain levels
    std::optional<QString> pattern; // plain levels of the custom shape; none for "No Pattern"
    int uses = 0;                   // how many lines use its label (its table entry is one)

    // The same level for a table of levels: all but the line numbers.
    bool SameContent(const LevelInfo& other) const;
};

// One entry of the level table: a level's label, "_shop" or "_game_finished".
struct TableEntry {
    QString label;
    int line = 0;
    bool operator==(const TableEntry&) const = default;
};

// Text the model keeps as it is, with why.
struct KeptText {
    int first = 0;
    int last = 0;
    QString reason;
    // A record in the wizard's shape that no entry of the level table names.
    bool unlistedRecord = false;
    bool operator==(const KeptText&) const = default;
};

// An 8 by 8 picture in the wizard's shape: its label, its label line and
// its eight rows, bit 7 the leftmost cell.
struct PictureInfo {
    QString label;
    int line = 0;
    std::array<quint8, 8> rows{};
    bool operator==(const PictureInfo&) const = default;
};

struct BossValues {
    int16_t phase = 0, timer = 0, power = 0;
    int line = 0; // the ";Boss Data" line
    bool operator==(const BossValues&) const = default;
};

// What a change of the text changed in the model.
struct ModelChange {
    // The levels [firstLevel, firstLevel + removedLevels) of the old list
    // became [firstLevel, firstLevel + addedLevels) of the new one (0-based
    // indexes of Levels()); nothing changed when both are 0. Only what a
    // table of levels shows counts, not line numbers.
    int firstLevel = 0;
    int removedLevels = 0;
    int addedLevels = 0;
    bool lineCountChanged = false; // the levels' line numbers below the change moved
    bool propertiesChanged = false;
    bool keptChanged = false;
    bool LevelsChanged() const { return removedLevels != 0 || addedLevels != 0; }
};

class LevelSetModel {
public:
    LevelSetModel(); // one empty line
    // The text with "\n" line ends (U+2029, which a QTextDocument puts
    // between its blocks, counts as one too; U+2028, a line break inside a
    // document's block, stays in its line as the document keeps it).
    explicit LevelSetModel(QStringView text);
    explicit LevelSetModel(QString text); // shared, not copied
    ~LevelSetModel();
    LevelSetModel(LevelSetModel&&) noexcept;
    LevelSetModel& operator=(LevelSetModel&&) noexcept;
    LevelSetModel(const LevelSetModel&) = delete;
    LevelSetModel& operator=(const LevelSetModel&) = delete;

    // Reads a whole new text.
    void SetText(QStringView text);
    void SetText(QString text);

    // ---- The text ----
    int LineCount() const { return int(starts_.size()); }
    QStringView Line(int line) const;
    QStringList Lines(int first, int count) const;
    QString Text() const { return text_; }

    // ---- Following changes ----
    // Lines [first, first + removed) become `lines` (0 <= first, first +
    // removed <= LineCount()), which hold no line end. A text keeps at
    // least one line: taking away every line leaves one empty line.
    ModelChange ReplaceLines(int first, int removed, const QStringList& lines);
    // Applies edits made against the current text (core/LineEdits.h) as
    // one change; many edits at once are applied by reading the whole text
    // again, which then costs less than one by one.
    ModelChange Apply(const LineEdits& edits);
    // After a change of a text this model followed, where the new text's
    // lines [first, lastNew] are new and it has `lineCount` lines now:
    // fetches the new lines with `lineAt` and replaces the old ones.
    ModelChange Follow(int first, int lastNew, int lineCount, const std::function<QString(int)>& lineAt);

    // ---- The parts ----
    // The author header's name and e-mail; none when its lines are missing.
    const std::optional<QString>& Author() const { return author_; }
    const std::optional<QString>& Email() const { return email_; }
    int AuthorLine() const { return authorLine_; } // -1 when none
    int EmailLine() const { return emailLine_; }
    // The level set's name between the quotes of its name line (8
    // characters when the wizard wrote it); none without a name line.
    const std::optional<QString>& Name() const { return name_; }
    int NameLine() const { return nameLine_; }
    // The name line is the wizard's `    .db "NAME    "`.
    bool NameInShape() const { return nameInShape_; }
    // Quick when the quick setup's ";Level Descriptions" opens the levels,
    // custom when the patterns include is there; otherwise what most plain
    // records are.
    LevelSetup Setup() const { return setup_; }

    // The level table's lines; -1 when there is none.
    int TableFirst() const { return tableFirst_; }
    int TableLast() const { return tableLast_; }
    // Its entries in order; a line may hold several.
    const std::vector<TableEntry>& TableEntries() const { return table_; }
    // The table is the wizard's for its number of levels, and each level's
    // label is defined once and used only by its table entry: the table
    // keeps the wizard's rule ("_shop" after every third level,
    // "_game_finished" last) and the labels are lev1..levN in table order.
    // Otherwise the table and its labels were made by hand and are kept as
    // they are: a new level gets the next free levK name and a table line of
    // its own.
    bool Renumbers() const { return renumbers_; }
    // A sentence for a panel saying which of the two it is.
    QString TableNote() const;

    // The levels in table order.
    const std::vector<LevelInfo>& Levels() const { return levels_; }
    // The index into Levels() of the level whose record or table entry holds
    // `line`; -1 when none does.
    int LevelAtLine(int line) const;

    // The boss data and the enemy's strength; none when not in the wizard's shape.
    const std::optional<BossValues>& Boss() const { return boss_; }
    const std::optional<int16_t>& Strength() const { return strength_; }
    int StrengthLine() const { return strengthLine_; }
    // The pictures in the wizard's shape, in file order.
    const std::vector<PictureInfo>& Pictures() const { return pictures_; }
    // The patterns include's lines; -1 when there is none in the wizard's shape.
    int IncludeLine() const { return includeLine_; }
    // The trailing records' first line ("_shop:"); -1 when not in the wizard's shape.
    int TrailingLine() const { return trailingLine_; }
    // The boss data's, enemy picture's or any part's first line after the
    // levels: where new text for the end of the levels goes before.
    int LevelsEnd() const;

    // What the model keeps as text, in file order.
    const std::vector<KeptText>& Kept() const { return kept_; }

    // Every name the text defines and uses.
    const LabelIndex& Labels() const { return labels_; }

private:
    struct Part;
    struct Top;
    class Reader;

    void ReadAll();
    void SetLines(QString text);
    void ReplaceText(int first, int removed, const QStringList& lines);
    void Reread(int first, int oldEnd, int newEnd, int delta);
    void Derive();
    QString PartLabel(const Part& part) const;
    ModelChange Compare(const std::vector<LevelInfo>& before, bool props, bool kept) const;

    QString text_;            // the lines, joined by "\n"
    std::vector<int> starts_; // where each line begins in text_
    LabelIndex labels_;

    // The parts read.
    std::vector<Part> parts_; // the body's parts after the table, in file order
    int topLast_ = -1;        // the last line of the header, name line and table
    int topReach_ = -1;       // the last line reading them looked at
    std::vector<KeptText> topKept_;
    std::vector<TableEntry> table_;
    std::vector<const LabelIndex::Entry*> tableNames_; // each entry's name in the label index

    // What they say.
    std::optional<QString> author_, email_, name_;
    int authorLine_ = -1, emailLine_ = -1, nameLine_ = -1;
    bool nameInShape_ = false;
    int tableFirst_ = -1, tableLast_ = -1;
    bool wizardTable_ = false, renumbers_ = false;
    LevelSetup setup_ = LevelSetup::Custom;
    std::vector<LevelInfo> levels_;
    std::vector<int> levelOfPart_; // per part: its index in levels_, or -1
    std::optional<BossValues> boss_;
    std::optional<int16_t> strength_;
    int strengthLine_ = -1, includeLine_ = -1, trailingLine_ = -1;
    std::vector<PictureInfo> pictures_;
    std::vector<KeptText> kept_;
};

// Everything a model read, one fact a line: two models that read the same
// text alike describe it alike (tests, fuzzing, a look while debugging).
QString DescribeLevelSet(const LevelSetModel& model);

} // namespace vantrel
