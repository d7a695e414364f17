// The operations on the level-set model against the wizard's own output:
// each edit of a wizard's set that matches other answers gives the wizard's
// bytes for those answers; undoing the edits gives the bytes back; the
// model follows the edits as a fresh reading would; refusals change nothing;
// a table made by hand keeps its labels.
#include "LevelSetFixtures.h"
#include "core/LevelSetEdits.h"
#include "core/LevelSetModel.h"
#include "core/LevelSetText.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace vantrel;
using fixtures::Custom;
using fixtures::Quick;
using fixtures::WizardText;

namespace {

// Converts to std::string so that gtest prints both sides of a failed comparison as readable text.
std::string S(const QString& text) { return text.toStdString(); }

// Pattern names the edits treat as supplied by the kit; only the cases that choose a kit pattern
// pass it to Set. Against this list "Zigzag" is refused while "ZigZag" is accepted, so names must
// match in case.
const EditContext kKit{{"Circle", "Figure_8", "Huge_Oval", "Oval", "ZigZag"}};

// The text after the edits, checked on the way: the edits touch only what
// they say, undoing them gives the text back, and the model that follows
// them reads as a fresh one.
QString Applied(const QString& text, const EditResult& result) {
    // EXPECT rather than ASSERT, so a refusal is reported and the checks below still run on
    // whatever edits came back.
    EXPECT_FALSE(result.Refused()) << S(result.refusal);
    const QStringList before = text.split(u'\n');
    QStringList lines = before;
    ApplyEdits(lines, result.edits);
    const QString after = lines.join(u'\n');

    QStringList undone = lines;
    // InverseEdits needs the lines the edits removed, and the lambda reads them by index from
    // `before`. It must therefore be the split of the original text, not of `lines`, which
    // ApplyEdits has already changed.
    ApplyEdits(undone, InverseEdits(result.edits, [&before](int k) { return before[k]; }));
    EXPECT_EQ(S(undone.join(u'\n')), S(text)) << "undo does not give the text back";

    // The model is read from the old text and then given the edits, as an editor's model would be.
    // The comparison with `fresh` below catches any bookkeeping that drifts from a full re-read.
    LevelSetModel followed(text);
    followed.Apply(result.edits);
    EXPECT_EQ(S(followed.Text()), S(after));
    const LevelSetModel fresh(after);
    EXPECT_EQ(followed.Levels().size(), fresh.Levels().size());
    // Runs over the shorter list, so a size mismatch that was already reported does not index past
    // the end.
    for (size_t i = 0; i < std::min(followed.Levels().size(), fresh.Levels().size()); ++i) {
        EXPECT_TRUE(followed.Levels()[i].SameContent(fresh.Levels()[i])) << i;
        // `first` is the record's first line, so a stale offset after inserted or removed lines
        // shows up here even when the contents match.
        EXPECT_EQ(followed.Levels()[i].first, fresh.Levels()[i].first) << i;
    }
    EXPECT_EQ(followed.Kept(), fresh.Kept());
    return after;
}

// One table row: the answers for the wizard text before the edit, the operation run on its model,
// and the answers whose wizard text the result must equal.
struct Case {
    std::string name;
    modWizard::Answers from;
    std::function<EditResult(const LevelSetModel&)> operation;
    modWizard::Answers to;
};

} // namespace

TEST(LevelEdits, AWizardSetEditedIsTheWizardsSetForTheMatchingAnswers) {
    using namespace LevelEdits;
    // Collects the numbers of the non-boss levels, so Set reaches every plain level whatever the
    // boss spacing.
    auto plainLevels = [](const LevelSetModel& m) {
        std::vector<int> plain;
        for (const LevelInfo& l : m.Levels())
            if (!l.boss) plain.push_back(l.number);
        return plain;
    };
    // Takes the answers by value, so the caller's set is left as it was.
    auto named = [](modWizard::Answers a, const char* name) {
        a.txtLevelName = QString::fromLatin1(name);
        return a;
    };
    // Copies the answers and applies an arbitrary change to the copy, for expected sets that
    // differ in several fields.
    auto with = [](modWizard::Answers a, auto change) {
        change(a);
        return a;
    };
    // Custom's third answer is the boss spacing. Making levels 2, 4 and 6 bosses of a 6-level set
    // turns "9" into "2", and "99" leaves a 9-level set with no bosses.
    const std::vector<Case> cases = {
        {"deleting the last level of 7, quick", Quick("7"), [](auto& m) { return Delete(m, {7}); }, Quick("6")},
        {"deleting the last level of 7, custom", Custom("7", "7", "2", "ZigZag"),
         [](auto& m) { return Delete(m, {7}); }, Custom("6", "7", "2", "ZigZag")},
        {"deleting the last level of 7, a boss", Custom("7", "7", "7", "Oval"), [](auto& m) { return Delete(m, {7}); },
         Custom("6", "7", "7", "Oval")},
        {"deleting levels 1, 5 and 9 of 9 alike", Custom("9", "4", "99", "Circle"),
         [](auto& m) {
             // The numbers may come in any order. Because the set has no bosses and all its levels
             // are alike, removing any three leaves the wizard's 6-level text with labels lev1 to
             // lev6.
             return Delete(m, {9, 1, 5});
         },
         Custom("6", "4", "99", "Circle")},
        {"appending a plain level to 6, quick", Quick("6"), [](auto& m) { return Append(m, {}); }, Quick("7")},
        {"appending a boss level to 5, quick", Quick("5"),
         [](auto& m) {
             // The braces hold the new level's boss flag, enemy count and pattern, in that order,
             // as the Set cases below use them.
             return Append(m, {true, {}, {}});
         },
         Quick("6")},
        {"appending a plain level to 6, custom", Custom("6", "7", "3", "ZigZag"), [](auto& m) { return Append(m, {}); },
         Custom("7", "7", "3", "ZigZag")},
        {"appending a boss level to 5, custom", Custom("5", "7", "3", "ZigZag"),
         [](auto& m) {
             return Append(m, {true, {}, {}});
         },
         Custom("6", "7", "3", "ZigZag")},
        {"inserting a level first", Custom("5", "2", "9", "No Pattern"), [](auto& m) { return Insert(m, 0, {}); },
         Custom("6", "2", "9", "No Pattern")},
        {"inserting a level in the middle", Quick("4"),
         [](auto& m) {
             // Places count from 0 ("inserting a level first" uses 0), so place 2 makes the new
             // boss level 3. The expected answers are not compared for this case; the loop's
             // branch for its name checks the boss flags instead.
             return Insert(m, 2, {true, {}, {}});
         },
         with(Quick("5"), [](auto&) {})}, // 1 2 B 3 4 -> lev3 boss, lev4 plain, lev5 plain? (checked below)
        {"duplicating a level", Custom("5", "6", "9", "Oval"), [](auto& m) { return Duplicate(m, 3); },
         Custom("6", "6", "9", "Oval")},
        {"every plain level from 5 to 7 enemies", Custom("7", "5", "3", "ZigZag"),
         [&](auto& m) {
             // Only the plain levels are named, so boss records stay as they were and the result
             // matches the wizard's set with 7 enemies.
             return Set(m, plainLevels(m), {{}, 7, {}});
         },
         Custom("7", "7", "3", "ZigZag")},
        {"every plain level from ZigZag to Circle", Custom("7", "5", "3", "ZigZag"),
         [&](auto& m) {
             // A kit pattern is accepted only because kKit is passed; without it the name would
             // not be known.
             return Set(m, plainLevels(m), {{}, {}, QString("Circle")}, kKit);
         },
         Custom("7", "5", "3", "Circle")},
        {"every plain level to no pattern", Custom("7", "5", "3", "ZigZag"),
         [&](auto& m) {
             // An explicitly empty optional, unlike the bare {} of the other cases, asks for no
             // pattern. The result equals the wizard's "No Pattern" answer.
             return Set(m, plainLevels(m), {{}, {}, std::optional<QString>()});
         },
         Custom("7", "5", "3", "No Pattern")},
        {"levels 2, 4 and 6 made boss levels", Custom("6", "7", "9", "Oval"),
         [](auto& m) {
             // Turning levels 2, 4 and 6 into bosses gives the wizard's spacing-2 set, from a set
             // that had no bosses in its 6 levels.
             return Set(m, {2, 4, 6}, {true, {}, {}});
         },
         Custom("6", "7", "2", "Oval")},
        {"every boss level made plain", Custom("6", "7", "2", "Oval"),
         [](auto& m) {
             // The reverse: unmarking every boss of a spacing-2 set gives the set with no bosses.
             return Set(m, {2, 4, 6}, {false, {}, {}});
         },
         Custom("6", "7", "9", "Oval")},
        {"a quick level of 0 enemies given 5", Quick("3"),
         [](auto& m) {
             // No wizard answer gives quick levels 5 enemies, so the expected answers stay unused.
             // The loop's branch for this name checks the written lines instead.
             return Set(m, {1, 2}, {{}, 5, {}});
         },
         Quick("3")}, // checked below: the quick shape with 5 in both places
        {"the name", Quick("3"),
         [](auto& m) {
             // The seven fields are author, e-mail, name, boss phase, timer, power and strength,
             // as the next case's expected answers show. An empty slot leaves that property alone.
             return SetProperties(m, {{}, {}, QString("XYZ"), {}, {}, {}, {}});
         },
         named(Quick("3"), "XYZ")},
        {"author, e-mail, boss data and strength", Custom("4", "7", "2", "ZigZag"),
         [](auto& m) {
             return SetProperties(m, {QString("Bea"), QString("bea@example.org"), {}, 2, 3, 90, 5});
         },
         with(Custom("4", "7", "2", "ZigZag"),
              [](modWizard::Answers& a) {
                  a.txtName = "Bea";
                  a.txtEmail = "bea@example.org";
                  a.txtPhase = "2";
                  a.txtTimer = "3";
                  a.txtPower = "90";
                  a.txtStrength = "5";
              })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = WizardText(c.from);
        const LevelSetModel m(text);
        // The wizard's own text must be one whose labels the edits may renumber; otherwise deletes
        // and inserts would keep old labels, and the texts could not equal the wizard's.
        ASSERT_TRUE(m.Renumbers());
        // Applied checks undo and the following model on the way, before any comparison of the
        // result.
        const QString after = Applied(text, c.operation(m));
        if (c.name == "inserting a level in the middle") {
            const LevelSetModel edited(after);
            ASSERT_EQ(edited.Levels().size(), 5u);
            std::vector<bool> bosses;
            for (const LevelInfo& l : edited.Levels()) bosses.push_back(l.boss);
            // Quick 4 gives 1 2 B 3 4 after the insert. Old level 3, a boss in the quick set,
            // becomes level 4, and old level 4 becomes a plain level 5.
            EXPECT_EQ(bosses, (std::vector<bool>{false, false, true, true, false}));
            // Even with the irregular boss spacing, nothing falls back to text and the labels
            // still renumber.
            EXPECT_TRUE(edited.Kept().empty());
            EXPECT_TRUE(edited.Renumbers());
            continue;
        }
        if (c.name == "a quick level of 0 enemies given 5") {
            // Both count lines of lev1 now hold 5, and lev2 begins with 5 as well.
            EXPECT_TRUE(after.contains("lev1:    .db    5\n    .db    10,5,3\n    .db    0\n\nlev2:    .db    5\n"));
            // Level 2 keeps the quick shape instead of turning custom.
            EXPECT_EQ(LevelSetModel(after).Levels()[1].shape, LevelInfo::Shape::QuickPlain);
            continue;
        }
        EXPECT_EQ(S(after), S(WizardText(c.to)));
    }
}

TEST(LevelEdits, MovingALevelRenumbersAndKeepsTheRecordsInTableOrder) {
    const QString text = WizardText(Custom("6", "7", "3", "ZigZag")); // bosses at 3 and 6
    const LevelSetModel m(text);
    // Level 6, a boss of the spacing-3 set, moves to place 1. The flags become B 1 2 B 4 5, with
    // old level 3 now level 4.
    const QString up = Applied(text, LevelEdits::Move(m, 6, 1));
    const LevelSetModel moved(up);
    std::vector<bool> bosses;
    int line = -1;
    for (const LevelInfo& l : moved.Levels()) {
        bosses.push_back(l.boss);
        // Labels follow the new numbers, so the move rewrites label lines instead of keeping each
        // record's old name.
        EXPECT_EQ(l.label, QStringLiteral("lev%1").arg(l.number));
        // Each record must start below the previous level's record, so the record order matches
        // the table order.
        EXPECT_GT(l.first, line) << "records out of table order";
        line = l.first;
    }
    EXPECT_EQ(bosses, (std::vector<bool>{true, false, false, true, false, false}));
    EXPECT_TRUE(moved.Kept().empty());
    // Down again: the wizard's set.
    EXPECT_EQ(S(Applied(up, LevelEdits::Move(moved, 1, 6))), S(text));
    // Moving to its own place changes nothing.
    EXPECT_TRUE(LevelEdits::Move(m, 2, 2).edits.empty());
}

TEST(LevelEdits, APatternFromTheKitBringsTheIncludeToAQuickSet) {
    const QString text = WizardText(Quick("4"));
    const LevelSetModel m(text);
    // Level 2 of a quick set takes a kit pattern and 4 enemies. That level becomes custom-shaped
    // while the set stays Quick, and the include is added just before the boss data.
    const QString after = Applied(text, LevelEdits::Set(m, {2}, {{}, 4, QString("ZigZag")}, kKit));
    const LevelSetModel edited(after);
    EXPECT_EQ(edited.Setup(), LevelSetup::Quick);
    EXPECT_EQ(edited.Levels()[1].shape, LevelInfo::Shape::CustomPlain);
    EXPECT_EQ(edited.Levels()[1].pattern, "ZigZag");
    EXPECT_GE(edited.IncludeLine(), 0);
    EXPECT_TRUE(after.contains(
        "_game_finished: .db 0,16\n\n;Patterns File\n    .include \"Build\\Patterns.inc\"\n\n;Boss Data"));
    // A second pattern needs no second include; a pattern of the set's own none.
    EXPECT_EQ(Applied(after, LevelEdits::Set(edited, {1}, {{}, {}, QString("Oval")}, kKit)).count("Patterns.inc"), 1);
    QString own = text;
    // Adds a label "Mine" whose record has a pattern's form, so the set defines a pattern of its
    // own.
    own.replace(";Boss Data", "Mine:\n    .db    1\n    .db    0,0\n\n;Boss Data");
    const LevelSetModel ownModel(own);
    // A pattern the set defines takes precedence over the kit and needs no include.
    EXPECT_FALSE(
        Applied(own, LevelEdits::Set(ownModel, {1}, {{}, {}, QString("Mine")}, kKit)).contains("Patterns.inc"));
}

TEST(LevelEdits, RefusalsSayWhyAndChangeNothing) {
    using namespace LevelEdits;
    const QString text = WizardText(Custom("4", "7", "2", "ZigZag"));
    QString broken = text;
    // Level 3's first count line no longer matches its 7 enemies, so the model `b` keeps level 3
    // as text.
    broken.replace("lev3:    .db    7\n    .db    10,4,3", "lev3:    .db    7\n    .db    10,5,3");
    const LevelSetModel m(text), b(broken);
    struct Refusal {
        const char* name;
        EditResult result;
        const char* says;
    };
    // Every result is computed from the unedited models, so each refusal is judged alone.
    const Refusal refusals[] = {
        {"every level deleted", Delete(m, {1, 2, 3, 4}), "A level set needs at least one level"},
        {"no level 5", Set(m, {5}, {{}, 3, {}}), "There is no level 5: the level set has 4 levels."},
        {"no level 0 to move", Move(m, 0, 2), "There is no level 0"},
        {"no place to insert", Insert(m, 5, {}), "There is no place 6 in the level table"},
        {"enemies out of range", Set(m, {1}, {{}, 40000, {}}), "from -32768 to 32767, not 40000"},
        {"enemies of a boss", Set(m, {2}, {{}, 3, {}}), "Level 2 is a boss level"},
        {"a new boss with enemies", Append(m, {true, 3, {}}), "A boss level has no enemies and no pattern."},
        {"a pattern that is no name", Set(m, {1}, {{}, {}, QString("Zig Zag")}), "is not the name of a pattern"},
        {"a pattern nobody defines", Set(m, {1}, {{}, {}, QString("Zigzag")}, kKit), "There is no pattern Zigzag"},
        {"a level kept as text", Set(b, {3}, {{}, 5, {}}), "Level 3 is kept as text (the first count line"},
        {"duplicating a level kept as text", Duplicate(b, 3), "Level 3 is kept as text"},
        {"a name of 9 characters", SetProperties(m, {{}, {}, QString("ABCDEFGHI"), {}, {}, {}, {}}),
         "1 to 8 characters"},
        {"an empty name", SetProperties(m, {{}, {}, QString(), {}, {}, {}, {}}), "1 to 8 characters"},
        {"a name with a quote", SetProperties(m, {{}, {}, QString("A\"B"), {}, {}, {}, {}}), "double quote"},
        {"a name beyond Latin-1", SetProperties(m, {{}, {}, QString::fromUtf8("Ωmega"), {}, {}, {}, {}}),
         "single-byte"},
        {"an author with a tab", SetProperties(m, {QString("A\tB"), {}, {}, {}, {}, {}, {}}), "control characters"},
        {"a power out of range", SetProperties(m, {{}, {}, {}, {}, {}, 99999, {}}), "boss's power"},
        // Nothing half done: the good change before the bad one is not made either.
        {"a good name and a bad strength", SetProperties(m, {{}, {}, QString("OK"), {}, {}, {}, -40000}),
         "enemy's strength"},
    };
    // Each refusal must carry no edits at all and a message containing the expected words.
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(r.result.Refused());
        EXPECT_TRUE(r.result.edits.empty());
        EXPECT_NE(S(r.result.refusal).find(r.says), std::string::npos) << S(r.result.refusal);
    }
    // A level kept as text may still go, with its record.
    const QString gone = Applied(broken, Delete(b, {3}));
    EXPECT_FALSE(gone.contains("10,5,3"));
    // With its only odd level gone, nothing in the set is left kept as text.
    EXPECT_TRUE(LevelSetModel(gone).Kept().empty());
}

TEST(LevelEdits, ATableMadeByHandKeepsItsLabels) {
    QFile f(QStringLiteral(LEVEL_FIXTURES "/handmade.crv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = DecodeLevelSet(f.readAll());
    const LevelSetModel m(text);
    // The handmade table does not renumber, so edits keep existing labels and choose unused ones
    // for new levels.
    ASSERT_FALSE(m.Renumbers());

    // A new level: the next free levK, its own table line after its
    // neighbour's, its record after the neighbour's record.
    const QString added = Applied(text, LevelEdits::Insert(m, 1, {}));
    // Place 1 puts the new lev9 entry between intro and lev7 in the table.
    EXPECT_TRUE(added.contains("    .dw    intro\n    .dw    lev9\n    .dw    lev7\n"));
    // In the custom setup's shape: the set includes the patterns.
    EXPECT_TRUE(added.contains(
        "    .db    0\n\nlev9:    .db    3\n    .db    10,2,3\n    .db    10,0,3\n    .db    0\n\nlev7:"));
    const LevelSetModel a(added);
    EXPECT_EQ(a.Levels()[1].label, "lev9");
    EXPECT_EQ(a.Levels()[2].label, "lev7");
    // The new level is fully recognised, not kept as text.
    EXPECT_FALSE(a.Levels()[1].text);

    // Deleting level 1: its table line goes, its record stays for level 4.
    const QString deleted = Applied(text, LevelEdits::Delete(m, {1}));
    // Only the table line of level 1 goes. Its record "intro" stays because level 4 also plays it.
    EXPECT_TRUE(deleted.contains("; the table\n    .dw    lev7\n"));
    EXPECT_TRUE(deleted.contains("intro:    .db    3"));
    // Deleting level 3 (lev8): its table line and its record.
    const QString third = Applied(text, LevelEdits::Delete(m, {3}));
    EXPECT_FALSE(third.contains("lev8"));
    // lev8 appears nowhere after deleting level 3, and the table closes up around it.
    EXPECT_TRUE(third.contains("    .dw    _shop\n    .dw    intro\n"));

    // Moving: the table line alone.
    const QString moved = Applied(text, LevelEdits::Move(m, 3, 1));
    EXPECT_TRUE(
        moved.contains("; the table\n    .dw    lev8\n    .dw    intro\n    .dw    lev7\n    .dw    _shop\n"
                       "    .dw    intro\n"));
    // Moving only reorders the table, so the single lev8 record remains.
    EXPECT_EQ(moved.count("lev8:"), 1);
    // The two records keep their relative order in the file, since no record block moves.
    EXPECT_EQ(text.indexOf("lev8:") > text.indexOf("lev7:"), moved.indexOf("lev8:") > moved.indexOf("lev7:"));
}

TEST(LevelEdits, EditsOfALargeSetStayFewForTheTableAndOnePerRenumberedRecord) {
    const QString text = WizardText(Custom("100", "7", "3", "ZigZag"));
    const LevelSetModel m(text);
    // The last level goes: its record and its table line.
    EXPECT_EQ(LevelEdits::Delete(m, {100}).edits.size(), 2u);
    // The first goes: its record, the end of the table, and one label line
    // of each record after it.
    const EditResult first = LevelEdits::Delete(m, {1});
    // 7 removed record lines, plus 1 for the table's last entry (the entries lev1 to lev99 stay),
    // plus one removed and one added label line for each of the 99 records after it: 206 changed
    // lines.
    EXPECT_EQ(ChangedLines(first.edits), 7 + 1 + 2 * 99);
    Applied(text, first);
    // For a document that would rather take few edits: the same text.
    const LineEdits few = Coalesced(first.edits, 3, [&m](int k) { return m.Line(k).toString(); });
    EXPECT_EQ(few.size(), 3u);
    QStringList a = text.split(u'\n'), b = a;
    ApplyEdits(a, first.edits);
    ApplyEdits(b, few);
    // The merged edits must give exactly the same lines as the original ones.
    EXPECT_EQ(a, b);
}
