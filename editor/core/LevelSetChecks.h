#pragma once
// LevelSetChecks: the mistakes of a level set that can be seen in its text,
// each at its line and columns, with a severity and a message that says how
// to mend it, and a quick fix where one is plain. They run on the level-set
// model (core/LevelSetModel.h) and its label index, so the text window, the
// Levels panel and `vantrel --check` see the same problems:
//
//   names      a name used (level table, .dw/.db operands, pattern lines)
//              that neither the set nor the kit's files define; a label
//              defined twice, or also by the kit; a label or equate named
//              with a word the kit reserves (include, incbin, macro, irp,
//              irpc); a label nothing uses (a hint; the game finds the
//              wizard's own labels by themselves)
//   numbers    a .db value outside -128..255, a .dw value outside
//              -32768..65535: the assembler only warns and keeps the low bits
//   pictures   a row that is not % and eight binary digits; a picture of
//              fewer than eight rows
//   the name   no name line, or not 8 characters between its quotes
//   text       characters beyond the single-byte code page, control
//              characters (a tab is a blank to the assembler and stays)
//   includes   an .include or .incbin the kit refuses, by the kit's own rule
//              (crvkit::PrepareLine)
//   shape      the kit's rule for the name line and the level table
//              (crvkit::CheckLevelSetShape); a level record not in the table
//              (a warning); no "_game_finished" at the table's end; a level
//              record the model does not recognise (a note, with the reason)
//
// The severities keep one rule, which a test holds against the real kit:
// an error means the kit's compile of the set fails because of it; a
// warning, that it compiles, but very likely not as meant (a shifted
// picture row, a byte of 300, a name not 8 characters, a record outside the
// table); a note is information (docs/checks.md).
//
// The checks follow the model through its changes: after a change only the
// changed lines, the pictures around them, the names on the lines before
// and after the change and the level table's shape are checked again, so a
// keystroke costs next to nothing even in the largest set the kit compiles.
//
// Lines and columns are 0-based here, as the model's are. Window-free:
// QtCore only.
#include "core/KitFiles.h"
#include "core/LevelSetModel.h"
#include "core/LineEdits.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace vantrel {

enum class Severity { Error, Warning, Information };
// "error", "warning", "note": as compilers write them.
const char* SeverityName(Severity severity);

// Which check found a problem.
enum class CheckId {
    UndefinedName,
    DefinedTwice,
    DefinedByKit,
    ReservedName,
    UnusedLabel,
    ByteRange,
    WordRange,
    PictureRow,
    PictureRows,
    NameLength,
    ForeignCharacter,
    ControlCharacter,
    Include,
    LevelSetShape, // the kit's rule for the name line and the level table
    GameFinished,
    UnlistedRecord,
    RecordShape,
    KitUnknown, // the kit's files are not there: names are not checked
    Assembler,  // the assembler's own message (core/BackgroundAssembly.h)
};

// A change that mends a problem: line edits of the text, made as one step.
struct QuickFix {
    QString title; // "Change to ZigZag"
    LineEdits edits;
};

struct Problem {
    int line = 0;   // 0-based
    int column = 0; // 0-based, in characters
    int length = 0; // characters; 0: the line as a whole
    Severity severity = Severity::Error;
    CheckId check = CheckId::UndefinedName;
    QString message;
    // The name a mistyped one likely meant ("ZigZag" for "ZigZg"); empty when none.
    QString suggestion;
    bool FromAssembler() const { return check == CheckId::Assembler; }

    // The checks' own bookkeeping: which pass found it, the line it hangs
    // on (a picture's size line) and the name it is about.
    int origin = 0;
    int anchor = -1;
    QString name;
};

// A message of the assembler about a line (0-based).
struct AssemblerMessage {
    int line = 0;
    Severity severity = Severity::Error;
    QString message;
};

class LevelSetChecks {
public:
    explicit LevelSetChecks(KitFiles kit = {});
    ~LevelSetChecks();
    LevelSetChecks(LevelSetChecks&&) noexcept;
    LevelSetChecks& operator=(LevelSetChecks&&) noexcept;

    const KitFiles& Kit() const { return kit_; }
    // Other kit files: every name is checked again (CheckAll).
    void SetKit(KitFiles kit) { kit_ = std::move(kit); }

    // Checks the whole text of `model`.
    void CheckAll(const LevelSetModel& model);

    // Follows a change as LevelSetModel::Follow does and checks what it
    // changed: the model's lines [first, first + removed) are about to
    // become the new text's lines [first, lastNew].
    ModelChange Follow(LevelSetModel& model, int first, int lastNew, int lineCount,
                       const std::function<QString(int)>& lineAt);
    // The same for edits (LevelSetModel::Apply).
    ModelChange Apply(LevelSetModel& model, const LineEdits& edits);
    // The two halves, for a caller that changes the model itself: lines
    // [first, first + removed) of `model` are about to go (before the
    // change), and `added` lines stand in their place (after it).
    void BeforeChange(const LevelSetModel& model, int first, int removed);
    void AfterChange(const LevelSetModel& model, int first, int removed, int added);

    // Every problem, by line and column (the assembler's with them).
    const std::vector<Problem>& Problems() const { return problems_; }
    // The problems on lines [first, last].
    std::span<const Problem> OnLines(int first, int last) const;
    int Count(Severity severity) const;
    // Bumped by every change of the problems.
    quint64 Generation() const { return generation_; }

    // The assembler's messages on the text as it is now take the place of
    // the last ones. A message on a line that holds a check's problem of at
    // least its severity says nothing new and is left out.
    void SetAssemblerMessages(const std::vector<AssemblerMessage>& messages, const LevelSetModel& model);
    void ClearAssemblerMessages();

private:
    struct State;
    using Found = std::vector<Problem>;
    void Finish(Found& found);
    void CheckLines(const LevelSetModel& model, int first, int end, Found& out) const;
    void CheckPictures(const LevelSetModel& model, int first, int end, Found& out) const;
    void CheckName(const LevelSetModel& model, const QString& name, Found& out);
    void CheckAllNames(const LevelSetModel& model, Found& out);
    void CheckTop(const LevelSetModel& model, Found& out);
    void CheckShape(const LevelSetModel& model, Found& out) const;
    // Notes the includes on lines [first, end); true when the files the set
    // includes changed.
    bool ReadIncludes(const LevelSetModel& model, int first, int end);
    QStringList Candidates(const LevelSetModel& model);

    KitFiles kit_;
    std::vector<Problem> problems_;
    std::unique_ptr<State> s_;
    quint64 generation_ = 0;
};

// The changes that mend a problem of `model`'s text as it is now (the
// problem one of its checks' current problems): the suggested name, a name
// filled to 8 characters, the patterns include, a record put into the
// table, ... Empty when no change is plain.
QList<QuickFix> QuickFixes(const Problem& problem, const LevelSetModel& model);

// The nearest of `candidates` to `name` (letter case counts half): a typing
// mistake's likely meaning; empty when none is near enough. Of names as
// near, one of the first `preferred` candidates wins, then the first in
// alphabetical order.
QString NearestName(const QString& name, const QStringList& candidates, int preferred = 0);

} // namespace vantrel
