// The level-set model: every answer set the wizard's tests use read back
// into exactly its answers and written back to the same bytes; hand-edited
// level sets kept as text with the reason; the model following edits equal
// to a fresh reading; the label index; line edits and their inverses.
#include "LevelSetFixtures.h"
#include "core/KitPatterns.h"
#include "core/LevelSetModel.h"
#include "core/LevelSetText.h"
#include "core/SourceLine.h"
#include "core/WizardShapes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

using namespace vantrel;
using fixtures::ExpectedOf;
using fixtures::WizardAnswerSets;
using fixtures::WizardText;

namespace {

// Converts to std::string so that gtest prints the text in its failure messages.
std::string S(const QString& text) { return text.toStdString(); }

// A file that fails to open is reported, and the function then returns the decoding of empty
// bytes.
QString Fixture(const char* name) {
    QFile f(QStringLiteral(LEVEL_FIXTURES "/%1").arg(QLatin1String(name)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return DecodeLevelSet(f.readAll());
}

} // namespace

// ---- the wizard's own level sets -------------------------------------------

TEST(LevelSetModel, ReadsEveryWizardSetIntoItsAnswersAndBackToItsBytes) {
    for (const fixtures::AnswerSet& set : WizardAnswerSets()) {
        SCOPED_TRACE(set.name);
        const QByteArray bytes = fixtures::WizardBytes(set.answers);
        ASSERT_FALSE(bytes.isEmpty());
        LineEnds ends;
        // DecodeLevelSet records the file's line-end style in `ends`, so EncodeLevelSet can write
        // the same bytes back.
        const QString text = DecodeLevelSet(bytes, &ends);
        const LevelSetModel m(text);

        // Written back unchanged: the same bytes.
        QByteArray again;
        ASSERT_TRUE(EncodeLevelSet(m.Text(), ends.style, &again));
        EXPECT_EQ(again, bytes);

        // Read into exactly the answers.
        const fixtures::Expected e = ExpectedOf(set.answers);
        const modWizard::Answers typed = set.answers.Typed();
        EXPECT_EQ(m.Author(), typed.txtName);
        EXPECT_EQ(m.Email(), typed.txtEmail);
        EXPECT_EQ(m.Name(), e.name);
        EXPECT_TRUE(m.NameInShape());
        EXPECT_EQ(m.Setup(), e.custom ? LevelSetup::Custom : LevelSetup::Quick);
        EXPECT_TRUE(m.Renumbers());
        // gtest evaluates the streamed message only on failure, so front() runs only when Kept is
        // not empty.
        EXPECT_TRUE(m.Kept().empty()) << S(m.Kept().front().reason);
        ASSERT_EQ(int(m.Levels().size()), e.levels);
        for (const LevelInfo& l : m.Levels()) {
            SCOPED_TRACE(l.number);
            EXPECT_FALSE(l.text) << S(l.reason);
            EXPECT_EQ(l.label, QStringLiteral("lev%1").arg(l.number));
            // In the wizard's output, every third level has a shop after it.
            EXPECT_EQ(l.shopAfter, l.number % 3 == 0);
            EXPECT_EQ(l.boss, e.IsBoss(l.number));
            // Any line of a level's record or table entry maps to its zero-based index, so level 5
            // maps to 4.
            EXPECT_EQ(m.LevelAtLine(l.first), l.number - 1);
            EXPECT_EQ(m.LevelAtLine(l.last), l.number - 1);
            EXPECT_EQ(m.LevelAtLine(l.tableLine), l.number - 1);
            EXPECT_EQ(m.Line(l.first).left(l.label.size()), l.label);
            if (l.boss) {
                // A boss record's label has a colon in quick sets and none in custom ones.
                EXPECT_EQ(l.colon, !e.custom);
                continue;
            }
            EXPECT_EQ(l.enemies, e.enemies);
            EXPECT_EQ(l.pattern, e.pattern);
            EXPECT_EQ(l.shape, e.custom ? LevelInfo::Shape::CustomPlain : LevelInfo::Shape::QuickPlain);
        }
        ASSERT_TRUE(m.Boss());
        EXPECT_EQ(m.Boss()->phase, e.phase);
        EXPECT_EQ(m.Boss()->timer, e.timer);
        EXPECT_EQ(m.Boss()->power, e.power);
        EXPECT_EQ(m.Strength(), e.strength);
        EXPECT_EQ(m.IncludeLine() >= 0, e.custom);
        ASSERT_EQ(m.Pictures().size(), 3u);
        const char* labels[] = {"img_enemy_1", "bossl", "bossr"};
        for (size_t p = 0; p < 3; ++p) {
            const PictureInfo& picture = m.Pictures()[p];
            EXPECT_EQ(picture.label, QLatin1String(labels[p]));
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 8; ++c) {
                    // Box 8r+c is row r, column c, and chk2 holds the two boss pictures one after
                    // the other, 64 boxes each. Picture 2, row 1, column 2 is box 10, so chk2[74]
                    // and bit 5 of rows[1].
                    const size_t box = size_t(8 * r + c);
                    const bool set = p == 0 ? typed.chk1[box] : typed.chk2[64 * (p - 1) + box];
                    // Each row is one byte with its leftmost column in bit 7.
                    EXPECT_EQ(bool(picture.rows[size_t(r)] >> (7 - c) & 1), set) << p << " " << box;
                }
        }
    }
}

// ---- hand-edited level sets ------------------------------------------------

TEST(LevelSetModel, KeepsWhatItDoesNotRecogniseWithTheReason) {
    struct Case {
        const char* name;
        std::function<void(QStringList&)> edit; // on a custom set of 7 levels, 7 enemies, ZigZag, boss every 3rd
        std::vector<std::pair<int, const char*>> levels; // level number, its reason ("" recognised)
        std::vector<const char*> kept;                   // reasons kept, in file order
    };
    // Finds a whole line that equals the text exactly.
    auto find = [](const QStringList& lines, const char* text) { return int(lines.indexOf(QLatin1String(text))); };
    const Case cases[] = {
        {"a second count line edited by hand",
         [&](QStringList& l) { l[find(l, "lev4:    .db    7") + 4] = "    .db    10,2,3"; },
         {{4, "level 4: the second count line does not match 7 enemies"}},
         {"level 4: the second count line does not match 7 enemies"}},
        {"a first count line edited by hand",
         [&](QStringList& l) { l[find(l, "lev2:    .db    7") + 1] = "    .db    10,5,3"; },
         {{2, "level 2: the first count line does not match 7 enemies"}},
         {"level 2: the first count line does not match 7 enemies"}},
        {"a record cut short",
         [&](QStringList& l) { l.remove(find(l, "lev5:    .db    7") + 3, 3); },
         {{5, "level 5: its record ends after 3 of the 6 lines the level wizard writes"}},
         {"level 5: its record ends after 3 of the 6 lines the level wizard writes"}},
        {"a boss record with another pattern line",
         [&](QStringList& l) { l[find(l, "lev3    .db    7") + 5] = "    .dw    bossr,is_boss1l"; },
         {{3, "level 3: line 6 of the boss record is not as the level wizard writes it"}},
         {"level 3: line 6 of the boss record is not as the level wizard writes it"}},
        {"a comment, an extra label and code",
         [&](QStringList& l) {
             // A comment is inserted above lev2's label.
             const int at = find(l, "lev2:    .db    7");
             l.insert(at, "; the hard one");
             l.insert(find(l, ";Boss Data"), "extra:  .dw 1234");
             // A blank line separates the extra label from the boss data, as the wizard spaces its
             // sections.
             l.insert(find(l, ";Boss Data"), "");
         },
         {},
         {"a comment", "the label extra is not one the level wizard writes"}},
        {"a record no table entry names",
         [&](QStringList& l) {
             // One list element with embedded line breaks becomes three lines once the list is
             // joined.
             l.insert(find(l, "_shop:  .db 0,19"), "lev9:    .db    0\n    .db    10,0,3\n    .db    0\n");
         },
         {},
         {"the record lev9 is not in the level table"}},
        {"a level without its record, a level defined twice",
         [&](QStringList& l) {
             // Renaming lev6's label leaves level 6 without a record and leaves a stray levX.
             l[find(l, "lev6    .db    7")] = "levX    .db    7";
             // Relabelling lev7 as lev1 gives lev1 two definitions and level 7 no record. The kept
             // reasons name lev1 once for each definition, in file order.
             l[find(l, "lev7:    .db    7")] = "lev1:    .db    7";
         },
         {{1, "level 1: lev1 is defined 2 times"},
          {6, "level 6: no record is labelled lev6"},
          {7, "level 7: no record is labelled lev7"}},
         {"the record lev1 is defined 2 times", "the record levX is not in the level table",
          "the record lev1 is defined 2 times"}},
        {"the name line and the boss data spaced by hand",
         [&](QStringList& l) {
             l[5] = "  .db \"ABC     \"";
             l[find(l, "boss_data:") + 2] = "    .db 0";
         },
         {},
         {"the name line is not as the level wizard writes it", "the boss data is not as the level wizard writes it"}},
    };
    const QString wizard = WizardText(fixtures::Custom("7", "7", "3", "ZigZag"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines = wizard.split(u'\n');
        c.edit(lines);
        const QString text = lines.join(u'\n');
        const LevelSetModel m(text);
        // Whatever is recognised or kept, the model's text is the input unchanged.
        EXPECT_EQ(m.Text(), text);
        for (const LevelInfo& l : m.Levels()) {
            const auto it = std::find_if(c.levels.begin(), c.levels.end(),
                                         [&l](const auto& want) { return want.first == l.number; });
            // Levels missing from the case's list must have an empty reason and must not be kept
            // as text.
            EXPECT_EQ(S(l.reason), it == c.levels.end() ? "" : it->second) << l.number;
            EXPECT_EQ(l.text, it != c.levels.end()) << l.number;
        }
        std::vector<std::string> kept;
        for (const KeptText& k : m.Kept()) kept.push_back(S(k.reason));
        EXPECT_EQ(kept, std::vector<std::string>(c.kept.begin(), c.kept.end()));
    }
}

TEST(LevelSetModel, AHandMadeTableIsKeptAndSaidSo) {
    const QString text = Fixture("handmade.crv");
    const LevelSetModel m(text);
    EXPECT_EQ(m.Text(), text);
    EXPECT_FALSE(m.Renumbers());
    EXPECT_TRUE(m.TableNote().contains("made by hand"));
    ASSERT_EQ(m.Levels().size(), 4u);
    EXPECT_EQ(m.Levels()[0].label, "intro");
    EXPECT_EQ(m.Levels()[1].label, "lev7");
    EXPECT_TRUE(m.Levels()[1].boss);
    EXPECT_TRUE(m.Levels()[1].shopAfter);
    EXPECT_EQ(m.Levels()[3].label, "intro"); // played twice
    EXPECT_TRUE(m.Levels()[3].text);
    EXPECT_EQ(S(m.Levels()[3].reason), "level 4: its record is level 1's too");
    // The handmade set has no author line, so Author() is empty.
    EXPECT_FALSE(m.Author());
    EXPECT_EQ(m.Name(), "HANDMADE");
}

TEST(LevelSetModel, TextThatIsNoLevelSet) {
    // None of these texts forms a level set, yet the model keeps each text and its line count. The
    // empty text counts as one line.
    for (const char* text : {"", "\n\n", "; only a comment", "    .db \"AB\"", "lev1:    .db    7\n    .db 10,4,3",
                             "    .dw    lev1\n    .dw    lev1, lev2 ; twice\nlev1:    .db    0\n    .db    10,0,3\n"
                             "    .db    0"}) {
        SCOPED_TRACE(text);
        const LevelSetModel m(QString::fromLatin1(text));
        EXPECT_EQ(m.Text(), QString::fromLatin1(text));
        EXPECT_EQ(m.LineCount(), QString::fromLatin1(text).count(u'\n') + 1);
    }
    // The second .dw line names two labels, so the table gives three levels, and lev2 has no
    // record.
    const LevelSetModel table(
        QStringLiteral("    .dw    lev1\n    .dw    lev1, lev2 ; twice\nlev1:    .db    0\n"
                       "    .db    10,0,3\n    .db    0"));
    ASSERT_EQ(table.Levels().size(), 3u);
    EXPECT_FALSE(table.Levels()[0].text);
    EXPECT_EQ(table.Levels()[0].shape, LevelInfo::Shape::QuickPlain);
    EXPECT_EQ(S(table.Levels()[2].reason), "level 3: no record is labelled lev2");
    EXPECT_FALSE(table.Name());
}

// ---- following edits -------------------------------------------------------

TEST(LevelSetModel, FollowsEditsAsAFreshReadingWould) {
    const QString wizard = WizardText(fixtures::Custom("20", "7", "3", "ZigZag"));
    // A fixed seed makes the 40 runs of 25 edits repeatable.
    QRandomGenerator random(20240522);
    const QStringList pieces = {"",
                                "lev3:    .db    7",
                                "    .db    10,4,3",
                                "    .dw    lev21",
                                "    .dw    _shop",
                                ";Level Descriptions",
                                ";Patterns File",
                                "_shop:  .db 0,19",
                                "boss_data:",
                                "    .db    %01011010",
                                "    .db    8,8",
                                "bossl:",
                                "; note",
                                "lev9    .db    7",
                                "    .db    22",
                                "    .dw    ZigZag,pattern",
                                "    .db    0",
                                "x"};
    for (int run = 0; run < 40; ++run) {
        LevelSetModel m(wizard);
        QStringList lines = wizard.split(u'\n');
        for (int step = 0; step < 25; ++step) {
            const int count = int(lines.size());
            // first may equal the line count, meaning an append, and then nothing is removed.
            // Otherwise up to 12 lines go, but never past the end.
            const int first = int(random.bounded(count + 1));
            const int removed = first == count ? 0 : int(random.bounded(std::min(count - first, 12) + 1));
            QStringList added;
            const int n = int(random.bounded(6));
            for (int k = 0; k < n; ++k) {
                // A line of the text moved here, a piece, or a line typed into.
                const int kind = int(random.bounded(3));
                // Kind 0 copies an existing line, kind 1 takes a piece, and kind 2 takes a line
                // with one character typed onto its end.
                if (kind == 0)
                    added << lines[int(random.bounded(count))];
                else if (kind == 1)
                    added << pieces[int(random.bounded(pieces.size()))];
                else
                    added << lines[int(random.bounded(count))] + QChar(u"0123456789 ;:"[random.bounded(13)]);
            }
            // The same edit is applied to the model and, just below, to the plain list.
            m.ReplaceLines(first, removed, added);
            lines.remove(first, removed);
            for (int k = 0; k < added.size(); ++k) lines.insert(first + k, added[k]);
            // A text always has at least one line, so an emptied list becomes one empty line, as
            // the model reads it.
            if (lines.isEmpty()) lines << QString();
            ASSERT_EQ(m.Text(), lines.join(u'\n'));
            const LevelSetModel fresh(lines.join(u'\n'));
            ASSERT_EQ(S(DescribeLevelSet(m)), S(DescribeLevelSet(fresh))) << "run " << run << " step " << step;
        }
    }
}

TEST(LevelSetModel, SaysWhichLevelsAChangeChanged) {
    const QString wizard = WizardText(fixtures::Custom("9", "7", "3", "ZigZag"));
    LevelSetModel m(wizard);
    // Level 5 sits at index 4; the copy keeps its line numbers for the edits below.
    const LevelInfo five = m.Levels()[4];
    // Typing in level 5's first line: that level alone.
    ModelChange change = m.ReplaceLines(five.first, 1, {"lev5:    .db    8"});
    EXPECT_EQ(change.firstLevel, 4);
    EXPECT_EQ(change.removedLevels, 1);
    EXPECT_EQ(change.addedLevels, 1);
    EXPECT_TRUE(m.Levels()[4].text);
    EXPECT_FALSE(change.lineCountChanged);
    // A comment line above it: no level changes, the lines move.
    change = m.ReplaceLines(five.first, 0, {"; hello"});
    EXPECT_FALSE(change.LevelsChanged());
    EXPECT_TRUE(change.lineCountChanged);
    EXPECT_TRUE(change.keptChanged);
    // The boss data: the properties.
    change = m.ReplaceLines(m.Boss()->line + 3, 1, {"    .db    5"});
    EXPECT_TRUE(change.propertiesChanged);
    EXPECT_EQ(m.Boss()->phase, 5);
    // A table entry taken away: the levels from there on.
    change = m.ReplaceLines(m.Levels()[7].tableLine, 1, {});
    EXPECT_EQ(change.firstLevel, 7);
    EXPECT_EQ(m.Levels().size(), 8u);
}

TEST(LevelSetModel, FollowsADocumentsChange) {
    LevelSetModel m(QStringLiteral("a\nb\nc"));
    QStringList doc = {"a", "x", "y", "c"}; // b became x, y
    m.Follow(1, 2, int(doc.size()), [&doc](int k) { return doc[k]; });
    EXPECT_EQ(m.Text(), "a\nx\ny\nc");
    doc = {"a", "c"}; // x and y gone: the change is at line 1, no new line
    // A last new line before the first means nothing new. The count fell from 4 to 2, so two lines
    // at 1 went.
    m.Follow(1, 0, int(doc.size()), [&doc](int k) { return doc[k]; });
    EXPECT_EQ(m.Text(), "a\nc");
    doc = {"q"}; // not this text's change: read whole
    // A first line past the 2-line text matches no change to this text, so the model reads the
    // 1-line document whole.
    m.Follow(5, 9, 1, [&doc](int k) { return doc[k]; });
    EXPECT_EQ(m.Text(), "q");
}

// ---- the label index -------------------------------------------------------

TEST(LevelSetModel, LabelIndexKnowsEveryDefinitionAndUse) {
    const QString wizard = WizardText(fixtures::Custom("4", "7", "2", "ZigZag"));
    LevelSetModel m(wizard);
    // The index is a reference into the model and changes in place as the model follows edits.
    const LabelIndex& index = m.Labels();
    const LevelInfo two = m.Levels()[1]; // a copy: the model's levels change below
    auto lines = [](std::span<const int> s) { return std::vector<int>(s.begin(), s.end()); };
    EXPECT_EQ(lines(index.Definitions(u"lev2")), std::vector<int>{two.first});
    EXPECT_EQ(lines(index.Uses(u"lev2")), std::vector<int>{two.tableLine});
    EXPECT_EQ(index.Uses(u"boss_data").size(), 2u);
    // With bosses every 2nd level of 4, levels 1 and 3 are plain, and each of their records names
    // ZigZag once.
    EXPECT_EQ(index.Uses(u"ZigZag").size(), 2u);
    EXPECT_TRUE(index.Definitions(u"ZigZag").empty()); // the kit's Patterns.inc defines it
    EXPECT_EQ(index.Definitions(u"img_enemy_1").size(), 1u);
    EXPECT_EQ(index.Uses(u"_game_finished").size(), 1u);
    EXPECT_EQ(index.Definitions(u"_game_finished").size(), 1u);
    EXPECT_FALSE(index.Find(u"db"));    // directives are not names
    EXPECT_FALSE(index.Find(u"Build")); // nor what stands in quotes

    // A span is a start, a length, and whether the name is defined there. The mnemonic ld is not a
    // name, its operand hl is, and lev3 after the semicolon is comment.
    const std::vector<NameSpan> spans = NamesOnLine(u"start:  ld hl,lev2+2 ; lev3");
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0], (NameSpan{0, 5, true}));
    EXPECT_EQ(spans[1], (NameSpan{11, 2, false}));
    EXPECT_EQ(spans[2], (NameSpan{14, 4, false}));
    EXPECT_EQ(NamesOnLine(u"    .equ    pattern, 0x8001").front(), (NameSpan{12, 7, true}));
    // Numbers in $, %, h-suffix and quoted character form yield no names.
    EXPECT_TRUE(NamesOnLine(u"    .db    $FF, %0101, 10h, 'a'").empty());

    // A label typed in: the index follows.
    m.ReplaceLines(0, 0, {"extra: .dw lev2"});
    EXPECT_EQ(lines(index.Definitions(u"extra")), std::vector<int>{0});
    // The inserted line pushes lev2's table entry down by one.
    EXPECT_EQ(lines(index.Uses(u"lev2")), (std::vector<int>{0, two.tableLine + 1}));
    EXPECT_FALSE(m.Renumbers()); // lev2 is used outside the table now
    m.ReplaceLines(0, 1, {});
    EXPECT_FALSE(index.Find(u"extra"));
    EXPECT_TRUE(m.Renumbers());
}

// ---- line edits ------------------------------------------------------------

TEST(LineEdits, NormalizedInverseAndCoalesced) {
    const QStringList before = {"a", "b", "c", "d", "e", "f", "g"};
    auto at = [&before](int k) { return before[k]; };
    // Lines replaced by themselves stay out; touching edits become one.
    LineEdits edits = Normalized({{3, 1, {"d", "D"}}, {1, 1, {"b"}}, {4, 1, {"E"}}, {0, 0, {"0"}}}, at);
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0], (LineEdit{0, 0, {"0"}}));
    EXPECT_EQ(edits[1], (LineEdit{4, 1, {"D", "E"}}));
    QStringList after = before;
    ApplyEdits(after, edits);
    EXPECT_EQ(after, (QStringList{"0", "a", "b", "c", "d", "D", "E", "f", "g"}));
    QStringList back = after;
    // The inverse needs the old lines, read through `at` from `before`.
    ApplyEdits(back, InverseEdits(edits, at));
    EXPECT_EQ(back, before);

    const LineEdits many = {{0, 1, {"A"}}, {2, 1, {"C"}}, {3, 0, {"x"}}, {6, 1, {}}};
    // Merges the four edits into two, filling the gaps with the old lines read through `at`.
    const LineEdits two = Coalesced(many, 2, at);
    ASSERT_EQ(two.size(), 2u);
    QStringList a = before, b = before;
    ApplyEdits(a, many);
    ApplyEdits(b, two);
    EXPECT_EQ(a, b);
    // Removed plus added lines: 2 + 2 + 1 + 1 = 6.
    EXPECT_EQ(ChangedLines(many), 6);
}

// ---- the kit's patterns ----------------------------------------------------

TEST(KitPatterns, ReadsTheKitsPatternsWithTheirSteps) {
    QString error;
    const std::vector<KitPattern> patterns = ReadPatternsFile(QStringLiteral(KIT_PATTERNS), &error);
    EXPECT_TRUE(error.isEmpty()) << S(error);
    EXPECT_EQ(PatternNames(patterns), (QStringList{"Circle", "Figure_8", "Huge_Oval", "Oval", "ZigZag"}));
    for (const KitPattern& p : patterns) {
        SCOPED_TRACE(S(p.name));
        EXPECT_TRUE(p.problem.isEmpty()) << S(p.problem);
        // The number of steps read must equal the count the pattern declares.
        EXPECT_EQ(int(p.steps.size()), p.declaredSteps);
        const std::vector<QPoint> path = FlightPath(p);
        // The path has the start point plus one point per step, and it ends back at the origin.
        ASSERT_EQ(path.size(), p.steps.size() + 1);
        EXPECT_EQ(path.back(), QPoint(0, 0)); // a wave goes round and round
    }
    EXPECT_EQ(patterns.front().steps.front(), QPoint(3, 1));

    // What is not as the format says is said so.
    const std::vector<KitPattern> odd =
        ReadPatterns({"Short:", "    .db    3", "    .db    1,1, -1,-1", "Half:", "    .db 1", "    .db 2,2, 3",
                      "; a comment", "Bad:", "    .db    1", "    .db    x,1", "Empty:"});
    ASSERT_EQ(odd.size(), 4u);
    // Short's four values make 2 moves of two values each, not the 3 it declares.
    EXPECT_EQ(S(odd[0].problem), "it says 3 steps but has 2");
    EXPECT_EQ(S(odd[1].problem), "its moves end with half a move");
    EXPECT_EQ(S(odd[2].problem), "a value is not a number");
    EXPECT_EQ(S(odd[3].problem), "it has no step count");
    // line is the zero-based index of the pattern's label in the input: "Half:" is the fourth
    // line.
    EXPECT_EQ(odd[1].line, 3);
    // A missing file gives no patterns and fills in the error.
    EXPECT_TRUE(ReadPatternsFile(QStringLiteral("/nonexistent/Patterns.inc"), &error).empty());
    EXPECT_FALSE(error.isEmpty());
}
