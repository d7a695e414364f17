// The checks of a level set: one mistake at a time in the kit's own 4-level
// set, each found at its exact line and columns with its severity; every
// set the wizard writes found clean (numbers the wizard writes as entered
// and a byte cannot hold get the range warning, never an error); the
// checks following random edits always equal a fresh check of the text;
// the quick fixes mend what they say; the label tools (completion, where a
// name is defined, its references, renaming) and the suggestions.
#include "CheckFixtures.h"
#include "CoreTestSupport.h"
#include "LevelSetFixtures.h"
#include "core/KitFiles.h"
#include "core/LabelTools.h"
#include "core/LevelSetChecks.h"
#include "core/LevelSetText.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

using namespace vantrel;

namespace {

// Tests compare names and titles as std::string, so gtest can print them and compare them with the
// char literals in the tables.
std::string S(const QString& text) { return text.toStdString(); }

QStringList KitSet() {
    QFile f(QStringLiteral(KIT_FIXTURES "/ABC     .crv"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return DecodeLevelSet(f.readAll()).split(QLatin1Char('\n'));
}

// A program folder with the kit's include files.
struct KitRoot {
    // TestRoot gives the temporary folder; root.Build(...) names paths under its Build folder.
    TestRoot root;
    KitRoot() {
        // QFile::copy does not create folders, so Tools must exist before Corvane.inc is copied
        // into it.
        QDir().mkpath(root.Build(QStringLiteral("Tools")));
        QFile::copy(QStringLiteral(KIT_DIR "/Corvane.inc"), root.Build(QStringLiteral("Tools/Corvane.inc")));
        QFile::copy(QStringLiteral(KIT_DIR "/Patterns.inc"), root.Build(QStringLiteral("Patterns.inc")));
    }
    // Each call reads the kit files again from the root folder, so each Check gets a KitFiles of
    // its own.
    KitFiles Kit() const { return KitFiles::Read(root.dir.path()); }
};

// Checks the whole text from scratch: a fresh model and a fresh LevelSetChecks for every call, so
// no state carries over from an earlier check.
std::vector<Problem> Check(const QStringList& lines, const KitFiles& kit) {
    const LevelSetModel model(lines.join(QLatin1Char('\n')));
    LevelSetChecks checks(kit);
    checks.CheckAll(model);
    return checks.Problems();
}

std::string Describe(const std::vector<Problem>& problems) {
    std::string out;
    for (const Problem& p : problems)
        out += "  " + std::to_string(p.line) + ":" + std::to_string(p.column) + "+" + std::to_string(p.length) + " " +
               SeverityName(p.severity) + " " + S(p.message) + "\n";
    return out;
}

// Everything a problem says, for comparing two checks of one text.
QString Facts(const std::vector<Problem>& problems) {
    // Unlike Describe, this takes in the check id and the suggestion as well. The lines are
    // sorted, so two checks that find the same problems in a different order still compare equal.
    // Duplicates stay in, so a problem reported twice does not match one reported once.
    QStringList out;
    for (const Problem& p : problems)
        out << QStringLiteral("%1:%2+%3 %4 %5 %6 [%7]")
                   .arg(p.line)
                   .arg(p.column)
                   .arg(p.length)
                   .arg(int(p.severity))
                   .arg(int(p.check))
                   .arg(p.message, p.suggestion);
    out.sort();
    return out.join(u'\n');
}

} // namespace

// ---- one mistake at a time --------------------------------------------------------

TEST(LevelSetChecks, FindEachMistakeAtItsLineAndColumns) {
    KitRoot kit;
    const QStringList base = KitSet();
    ASSERT_EQ(base.size(), 102);
    // The untouched set must be clean, or every fixture's expected list would also pick up its
    // problems.
    ASSERT_TRUE(Check(base, kit.Kit()).empty()) << Describe(Check(base, kit.Kit()));

    // Each fixture edits its own copy of the base. Problems are compared by position, so a
    // fixture's expected list must be in the order the checks report them.
    for (const fixtures::CheckFixture& c : fixtures::CheckFixtures()) {
        SCOPED_TRACE(c.name);
        QStringList lines = base;
        c.edit(lines);
        const std::vector<Problem> found = Check(lines, kit.Kit());
        // ASSERT rather than EXPECT: a size mismatch must stop the test before c.expected[k] is
        // indexed past its end.
        ASSERT_EQ(found.size(), c.expected.size()) << Describe(found);
        for (size_t k = 0; k < found.size(); ++k) {
            const Problem& p = found[k];
            const fixtures::ExpectedProblem& e = c.expected[k];
            EXPECT_EQ(p.line, e.line) << Describe(found);
            EXPECT_EQ(p.column, e.column) << S(p.message);
            EXPECT_EQ(p.length, e.length) << S(p.message);
            EXPECT_EQ(p.severity, e.severity) << S(p.message);
            EXPECT_EQ(p.check, e.check) << S(p.message);
            // The message only has to contain the fixture's words, not equal them.
            EXPECT_TRUE(p.message.contains(QString::fromUtf8(e.says))) << S(p.message);
        }
    }
}

TEST(LevelSetChecks, WithoutTheKitNamesAreLeftAloneAndThatIsSaid) {
    TestRoot root;
    // Only Patterns.inc is copied, so Tools/Corvane.inc is absent from this root.
    QFile::copy(QStringLiteral(KIT_DIR "/Patterns.inc"), root.Build(QStringLiteral("Patterns.inc")));
    // The kit images point at a folder that does not exist.
    ProgramFolder::SetKitImages({root.dir.filePath(QStringLiteral("nowhere"))});
    QStringList lines = KitSet();
    // A misspelled pattern. Without the kit, this must give one Information problem, KitUnknown,
    // and no UndefinedName error.
    lines[16] = QStringLiteral("    .dw    ZigZg,pattern");
    const std::vector<Problem> found = Check(lines, KitFiles::Read(root.dir.path()));
    // The kit images are put back before any ASSERT can return early, so later tests never see the
    // missing folder.
    ProgramFolder::SetKitImages({});
    ASSERT_EQ(found.size(), 1u) << Describe(found);
    EXPECT_EQ(found[0].check, CheckId::KitUnknown);
    EXPECT_EQ(found[0].severity, Severity::Information);
}

// ---- the wizard's own sets ----------------------------------------------------------

TEST(LevelSetChecks, EveryWizardSetIsCleanButForNumbersItsBytesCannotHold) {
    KitRoot kit;
    // The answers whose numbers a byte cannot hold: the wizard writes them as
    // entered, and the assembler keeps their low bits.
    const QStringList outOfRange = {QStringLiteral("32767 enemies"), QStringLiteral("-32768 enemies"),
                                    QStringLiteral("rounded boss data")};
    for (const fixtures::AnswerSet& set : fixtures::WizardAnswerSets()) {
        SCOPED_TRACE(set.name);
        const QString text = fixtures::WizardText(set.answers);
        ASSERT_FALSE(text.isEmpty());
        const std::vector<Problem> found = Check(text.split(QLatin1Char('\n')), kit.Kit());
        const bool expectWarnings = std::any_of(outOfRange.begin(), outOfRange.end(), [&set](const QString& s) {
            return QString::fromStdString(set.name).contains(s);
        });
        // This branch comes before the warnings branch, so a set with this pattern may only have
        // UndefinedName problems, whatever its name says.
        if (set.answers.cboPatterns == QLatin1String(" no pattern ")) {
            // A pattern typed into the wizard's box that is none of the
            // kit's: the kit refuses the set, and so do the checks.
            ASSERT_FALSE(found.empty());
            for (const Problem& p : found) EXPECT_EQ(p.check, CheckId::UndefinedName) << S(p.message);
            continue;
        }
        if (!expectWarnings) {
            EXPECT_TRUE(found.empty()) << Describe(found);
            continue;
        }
        // Sets with out-of-range numbers must have at least one problem, and each one must be a
        // ByteRange warning, never an error.
        EXPECT_FALSE(found.empty());
        for (const Problem& p : found) {
            EXPECT_EQ(p.severity, Severity::Warning) << S(p.message);
            EXPECT_EQ(p.check, CheckId::ByteRange) << S(p.message);
        }
    }
}

// ---- following changes ---------------------------------------------------------------

TEST(LevelSetChecks, FollowingEditsEqualsCheckingAfresh) {
    KitRoot kit;
    QStringList lines = KitSet();
    // A few mistakes to begin with.
    lines[16] = QStringLiteral("    .dw    ZigZg,pattern");
    lines[14] = QStringLiteral("    .db    300,4,3");
    lines[67] = QStringLiteral("    .db    %0001100");
    LevelSetModel model(lines.join(u'\n'));
    LevelSetChecks checks(kit.Kit());
    checks.CheckAll(model);

    // Pieces that make and mend mistakes of every kind.
    const QStringList pieces = {QStringLiteral("lev1"),
                                QStringLiteral("ZigZag"),
                                QStringLiteral("Zig"),
                                QStringLiteral(","),
                                QStringLiteral("%0101"),
                                QStringLiteral("    .db    "),
                                QStringLiteral("\n"),
                                QStringLiteral("8,8"),
                                QStringLiteral("include"),
                                QStringLiteral(":"),
                                QStringLiteral("300"),
                                QStringLiteral("\""),
                                QStringLiteral("lev4:"),
                                QStringLiteral("_game_finished"),
                                QStringLiteral(";"),
                                QStringLiteral("\x01"),
                                QStringLiteral("    .include \"Build\\Patterns.inc\"\n"),
                                QStringLiteral("img:\n    .db 8,8\n")};
    // The fixed seed makes the 600 steps the same on every run, so the step number in a failure
    // points at the same edit each time.
    QRandomGenerator rng(23);
    QString text = model.Text();
    for (int step = 0; step < 600; ++step) {
        // Replace a stretch of characters with a piece (or nothing).
        const int at = int(rng.bounded(int(text.size()) + 1));
        // One step in four also cuts characters: at most 40, and never past the end. With 100
        // characters and at = 90, the bound is min(40, 10) + 1 = 11, so the cut is 0 to 10.
        const int cut = rng.bounded(4) == 0 ? int(rng.bounded(std::min<int>(40, int(text.size()) - at) + 1)) : 0;
        // One time in three the piece is empty, which makes the step a pure deletion, or no change
        // at all when the cut is 0 too.
        const QString piece = rng.bounded(3) == 0 ? QString() : pieces[int(rng.bounded(int(pieces.size())))];
        const QString before = text;
        text.replace(at, cut, piece);
        // The lines that changed, as a text document reports them.
        const int first = int(QStringView(before).left(at).count(u'\n'));
        const int lastNew = int(QStringView(text).left(at + piece.size()).count(u'\n'));
        const QStringList now = text.split(u'\n');
        // Follow gets the new line count and a getter for the new lines, and updates both the
        // model and its problems.
        checks.Follow(model, first, lastNew, int(now.size()), [&now](int k) { return now[k]; });
        // Follow must have applied the edit to the model itself, not only to its problems.
        ASSERT_EQ(model.Text(), text);
        const LevelSetModel fresh(text);
        LevelSetChecks again(kit.Kit());
        again.CheckAll(fresh);
        // The followed problems must equal a fresh check of the same text, as sorted Facts.
        ASSERT_EQ(S(Facts(checks.Problems())), S(Facts(again.Problems()))) << "after step " << step;
    }
}

// ---- quick fixes -------------------------------------------------------------------------

TEST(LevelSetChecks, QuickFixesMendWhatTheySay) {
    KitRoot kit;
    const QStringList base = KitSet();
    struct Case {
        const char* name;
        int line;
        // The line index is into the base set. An empty text removes the line instead, which
        // shifts the lines after it up by one.
        const char* text; // the line's new text; an empty line removes it
        CheckId check;
        const char* title;
    };
    const Case cases[] = {
        {"the suggested pattern", 16, "    .dw    ZigZg,pattern", CheckId::UndefinedName, "Change to ZigZag"},
        {"the suggested label", 23, "    .dw    boss_dta", CheckId::UndefinedName, "Change to boss_data"},
        {"the patterns include", 51, "", CheckId::UndefinedName, "Include the kit's patterns"},
        {"a short name filled", 5, "    .db \"ABC\"", CheckId::NameLength, "Fill the name with blanks to 8 characters"},
        {"a long name cut", 5, "    .db \"ABCDEFGHIJ\"", CheckId::NameLength, "Cut the name to 8 characters"},
        {"a decimal row", 68, "    .db    60", CheckId::PictureRow, "Write the row as binary digits"},
        {"a row of seven digits", 67, "    .db    %0001100", CheckId::PictureRow, "Pad with 0 (%00011000)"},
        {"a row of nine digits", 67, "    .db    %000110001", CheckId::PictureRow,
         "Remove the extra digit (%00011000)"},
        {"a row of ten digits", 67, "    .db    %0001100011", CheckId::PictureRow,
         "Remove the extra digits (%00011000)"},
        {"a control character", 0, ";Programmed\x7f By", CheckId::ControlCharacter, "Delete the control characters"},
        {"a record put into the table", 11, "    .dw    _shop", CheckId::UnlistedRecord, "Add lev4 to the level table"},
        {"the table's end", 12, "    ;", CheckId::GameFinished, "End the level table with _game_finished"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines = base;
        // The first character decides: an empty C string means removal.
        if (*c.text)
            lines[c.line] = QString::fromLatin1(c.text);
        else
            lines.removeAt(c.line);
        LevelSetModel model(lines.join(u'\n'));
        LevelSetChecks checks(kit.Kit());
        checks.CheckAll(model);
        // Takes the first problem of the case's check. Only the first quick fix is tested, both
        // its title and its effect.
        const auto problem = std::find_if(checks.Problems().begin(), checks.Problems().end(),
                                          [&c](const Problem& p) { return p.check == c.check; });
        ASSERT_NE(problem, checks.Problems().end()) << Describe(checks.Problems());
        const QList<QuickFix> fixes = QuickFixes(*problem, model);
        ASSERT_FALSE(fixes.isEmpty());
        EXPECT_EQ(S(fixes.front().title), c.title);
        // Apply edits the model through the same checks object, and the counts below are read from
        // it, so Apply must leave its problems current. Information problems may remain.
        checks.Apply(model, fixes.front().edits);
        EXPECT_EQ(checks.Count(Severity::Error) + checks.Count(Severity::Warning), 0) << Describe(checks.Problems());
    }
    // A problem with nothing plain to do has no fix.
    QStringList lines = base;
    // 300 on this line gives exactly one problem, and QuickFixes must offer nothing for it.
    lines[49] = QStringLiteral("    .db    300,4,3");
    const LevelSetModel model(lines.join(u'\n'));
    LevelSetChecks checks(kit.Kit());
    checks.CheckAll(model);
    ASSERT_EQ(checks.Problems().size(), 1u);
    EXPECT_TRUE(QuickFixes(checks.Problems().front(), model).isEmpty());
}

TEST(LevelSetChecks, SuggestTheNearestName) {
    // The candidates mix kit patterns with the set's labels.
    const QStringList names = {QStringLiteral("Circle"), QStringLiteral("Figure_8"), QStringLiteral("Huge_Oval"),
                               QStringLiteral("Oval"),   QStringLiteral("ZigZag"),   QStringLiteral("boss_data"),
                               QStringLiteral("lev12")};
    const struct {
        const char* typed;
        const char* meant;
    } cases[] = {
        {"ZigZg", "ZigZag"},
        {"zigzag", "ZigZag"},
        {"ZIgZag", "ZigZag"},
        {"Cirlce", "Circle"},
        {"boss_dta", "boss_data"},
        {"Figure8", "Figure_8"},
        {"Ovl", "Oval"},
        {"lev21", "lev12"},
        {"Square", ""},
        {"x", ""},
        {"ZigZag", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(S(NearestName(QString::fromLatin1(c.typed), names)), c.meant) << c.typed;
}

// ---- the label tools ----------------------------------------------------------------------

TEST(LabelTools, CompleteFindAndRename) {
    KitRoot kit;
    const KitFiles files = kit.Kit();
    const LevelSetModel model(KitSet().join(u'\n'));

    // Completions with their kinds, the exact case first.
    std::vector<Completion> found = Completions(model, files, QStringLiteral("lev"));
    QStringList names;
    for (const Completion& c : found) names << c.name;
    // The completions for "lev" come back in this order, and the first one is of kind Level.
    EXPECT_EQ(names, QStringList({"lev1", "lev2", "lev3", "lev4"}));
    EXPECT_EQ(found[0].kind, NameKind::Level);
    // A lowercase "z" still finds ZigZag, so the prefix matches regardless of case.
    found = Completions(model, files, QStringLiteral("z"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(S(found[0].name), "ZigZag");
    EXPECT_EQ(S(NameKindText(found[0].kind)), "pattern (kit)");
    found = Completions(model, files, QStringLiteral("b"));
    names.clear();
    for (const Completion& c : found) names << c.name + QLatin1Char('/') + NameKindText(c.kind);
    EXPECT_EQ(names, QStringList({"boss_data/boss data", "bossl/picture", "bossr/picture"}));
    // With an empty prefix and the last argument true, the first completion is the kit pattern
    // Circle.
    found = Completions(model, files, QString(), true);
    EXPECT_EQ(found.front().kind, NameKind::Pattern);
    EXPECT_EQ(S(found.front().name), "Circle");

    // The name at a place, and where it is defined.
    const std::optional<NameAt> at = NameAtPosition(model, 23, 15);
    ASSERT_TRUE(at);
    EXPECT_EQ(S(at->name), "boss_data");
    EXPECT_FALSE(NameAtPosition(model, 23, 2));
    // NameStart walks back from the position to where the name begins: 14 in "    .dw    bos"
    // gives 11. Right after ".dw" it returns the position itself, meaning an empty name.
    EXPECT_EQ(NameStart(u"    .dw    bos", 14), 11);
    EXPECT_EQ(NameStart(u"    .dw", 7), 7);
    // A label of the set has an empty file and its line in the set. Kit names give their file as a
    // backslash path inside the program folder.
    std::optional<Location> def = Definition(model, files, QStringLiteral("boss_data"));
    ASSERT_TRUE(def);
    EXPECT_EQ(def->line, 54);
    EXPECT_TRUE(def->file.isEmpty());
    def = Definition(model, files, QStringLiteral("ZigZag"));
    ASSERT_TRUE(def);
    EXPECT_EQ(S(def->file), "Build\\Patterns.inc");
    def = Definition(model, files, QStringLiteral("pattern"));
    ASSERT_TRUE(def);
    EXPECT_EQ(S(def->file), "Build\\Tools\\Corvane.inc");

    // Its references, the definition with them.
    const std::vector<Location> refs = References(model, QStringLiteral("boss_data"));
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(refs[0].line, 23);
    // Column 11 is just past the 11 characters of "    .dw    ".
    EXPECT_EQ(refs[0].column, 11);
    EXPECT_EQ(refs[1].line, 40);
    EXPECT_EQ(refs[2].line, 54);
    EXPECT_TRUE(refs[2].definition);

    // Renamed everywhere, each line once.
    EditResult renamed = RenameLabel(model, files, QStringLiteral("bossl"), QStringLiteral("boss_left"));
    ASSERT_FALSE(renamed.Refused()) << S(renamed.refusal);
    ASSERT_EQ(renamed.edits.size(), 3u);
    EXPECT_EQ(S(renamed.edits[0].lines.front()), "    .dw    boss_left,is_boss1l");
    EXPECT_EQ(renamed.edits[2].first, 79);
    EXPECT_EQ(S(renamed.edits[2].lines.front()), "boss_left:");
    QStringList lines = KitSet();
    // Applying the edits to a fresh copy of the set must leave no definition of bossl and exactly
    // two uses of boss_left.
    ApplyEdits(lines, renamed.edits);
    const LevelSetModel after(lines.join(u'\n'));
    EXPECT_TRUE(after.Labels().Definitions(QStringLiteral("bossl")).empty());
    EXPECT_EQ(after.Labels().Uses(QStringLiteral("boss_left")).size(), 2u);

    // Refused: a name in use, a word the kit or the Z80 reserves, no name,
    // a label the set does not define.
    const struct {
        const char* from;
        const char* to;
        const char* says;
    } refusals[] = {
        {"bossl", "bossr", "bossr is in use already (line 91)"},
        {"bossl", "Circle", "defined in the build kit's Build\\Patterns.inc"},
        {"bossl", "incbin", "a word the build kit reserves"},
        {"bossl", "hl", "a register or condition of the Z80"},
        {"bossl", "2nd", "is not a name the assembler takes"},
        {"bossl", "bo ss", "is not a name the assembler takes"},
        {"bossl", "b\u00f6ss", "is not a name the assembler takes"},
        {"bossl", "bossl", "called bossl already"},
        {"ZigZag", "Zig", "cannot be renamed here"},
        {"nothing", "other", "nothing is not a label of the level set"},
    };
    for (const auto& r : refusals) {
        const EditResult refused = RenameLabel(model, files, QString::fromUtf8(r.from), QString::fromUtf8(r.to));
        EXPECT_TRUE(refused.Refused()) << r.to;
        EXPECT_TRUE(refused.edits.empty());
        EXPECT_TRUE(refused.refusal.contains(QString::fromUtf8(r.says))) << S(refused.refusal);
    }
}
