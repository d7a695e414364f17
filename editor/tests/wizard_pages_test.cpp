// The wizard's page rules without a window: answers as the boxes hold them,
// a whole walk against the writers, the hooks a window shows the levels with,
// pages that stop, and the answers of ANSWERS.json.
#include "CoreTestSupport.h"
#include "core/CreateCommand.h"
#include "core/ProgramFolder.h"
#include "core/WizardPages.h"
#include "platform/msgbox.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <vector>

using namespace vantrel;
using namespace vantrel::modWizard;

namespace {

// A program folder of its own, and the wizard loaded in it.
class WizardPages : public ::testing::Test {
protected:
    // Each test gets a program folder of its own under the temporary directory, so the build
    // folder, the working file and the level set all land there; the build folder must exist
    // before Load() runs.
    void SetUp() override {
        ProgramFolder::SetAppPath(QString::fromStdString(dir_.Path()));
        ASSERT_TRUE(ProgramFolder::EnsureBuildFolder());
        Load();
    }
    // Runs even when a test stops halfway, so the next test never finds the working file still
    // open or still held.
    void TearDown() override {
        CloseTempFile();
        UnlockWorkingFile();
    }
    // Presses Next until Finish or a page stops; the last result.
    NextResult Walk(const Answers& answers, const PageHooks& hooks = {}) {
        // Stays default-constructed only if the loop never runs; Walk always presses at least
        // once.
        NextResult next;
        // One press per page plus one for Finish; the bound ends the walk even if Next kept
        // answering Moved.
        for (int press = 0; press <= Pages; ++press) {
            next = Next(answers, hooks);
            // Finished or Stayed ends the walk, and that result is what the test checks.
            if (next.outcome != NextResult::Moved) break;
        }
        return next;
    }

    testsupport::TempDir dir_;
    // Records each message box instead of showing it; the tests read Boxes() and set the reply
    // with Answer().
    platform::MessageBoxRecorder boxes_;
};

// Answers that pass every page on the custom path; "ABC" becomes the file "ABC     .crv" (padded
// to eight), and five levels make the progress hook see 1 to 5.
Answers Custom() {
    Answers a;
    a.txtName = QStringLiteral("Ann");
    a.txtEmail = QStringLiteral("ann@example.org");
    a.txtLevelName = QStringLiteral("ABC");
    a.txtNumLevels = QStringLiteral("5");
    a.optCustom = true;
    a.txtNumEnemies = QStringLiteral("7");
    a.txtB4Boss = QStringLiteral("2");
    a.cboPatterns = QStringLiteral("ZigZag");
    a.chk1[0] = a.chk2[64] = a.chk2[127] = true;
    return a;
}

} // namespace

// Typed() cuts the level name to eight characters and every other text to TextBoxLength, but trims
// nothing; already short answers come back equal.
TEST(Answers, TypedKeepsWhatTheBoxesHold) {
    Answers a;
    a.txtLevelName = QStringLiteral("ABCDEFGHIJ");
    a.txtName = QString(40000, QLatin1Char('n'));
    a.cboPatterns = QString(TextBoxLength + 1, QLatin1Char('p'));
    a.txtEmail = QStringLiteral(" e ");
    const Answers typed = a.Typed();
    EXPECT_EQ(typed.txtLevelName, QStringLiteral("ABCDEFGH"));
    EXPECT_EQ(typed.txtName.size(), TextBoxLength);
    EXPECT_EQ(typed.cboPatterns.size(), TextBoxLength);
    EXPECT_EQ(typed.txtEmail, QStringLiteral(" e ")); // blanks are kept
    EXPECT_EQ(Answers{}.Typed(), Answers{});
    // The window's defaults.
    EXPECT_EQ(Answers{}.cboPatterns, QStringLiteral("No Pattern"));
    EXPECT_EQ(Answers{}.txtPower, QStringLiteral("100"));
    EXPECT_FALSE(Answers{}.optCustom);
}

// Finishes a whole walk, then writes the same sections with the writers into a second file; equal
// bytes show the walk writes exactly these sections in this order.
TEST_F(WizardPages, AWalkWritesWhatTheWritersWriteAndShowsEachLevel) {
    int writing = 0;
    std::vector<int16_t> levels;
    PageHooks hooks;
    // Counted once per walk, while progress gets each level number in turn.
    hooks.writingLevels = [&] { ++writing; };
    hooks.progress = [&](int16_t level) { levels.push_back(level); };
    const NextResult finish = Walk(Custom(), hooks);
    ASSERT_EQ(finish.outcome, NextResult::Finished) << boxes_.Boxes().size();
    const QString path = ProgramFolder::BuildPath() + QStringLiteral("/ABC     .crv");
    EXPECT_EQ(finish.levelSet, path);
    EXPECT_EQ(writing, 1);
    EXPECT_EQ(levels, (std::vector<int16_t>{1, 2, 3, 4, 5}));
    // Finishing removes the working file and releases its lock.
    EXPECT_FALSE(QFile::exists(TempPath));
    EXPECT_FALSE(HoldsWorkingFile());

    // The same sections through the writers directly.
    TempPath = QString::fromStdString(dir_.Path("direct.crv"));
    OpenTempFile();
    WriteAuthorHeader(QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    WriteLevelName(QStringLiteral("ABC"));
    WriteLevelTable(5);
    WriteCustomLevels(5, 7, 2, QStringLiteral("ZigZag"));
    // Custom() leaves the boss answers at their defaults, and txtPower defaults to "100".
    WriteBossData(0, 0, 100);
    // Value-initialised, so every box starts clear; only the boxes Custom() checks are set.
    Image enemy{}, left{}, right{};
    enemy[0] = true;
    right[0] = right[63] = true; // chk2 64 and 127: the right half's first and last box
    WriteEnemyImage(enemy, 3);
    WriteBossImages(left, right);
    CloseTempFile();
    // The walk's level set and the file written by hand must match byte for byte.
    EXPECT_EQ(ReadFile(path), ReadFile(TempPath));
    EXPECT_TRUE(boxes_.Boxes().empty());
}

// With optCustom false, Next from page 4 goes to page 6, past the custom page 5; Back from 6
// returns to 5.
TEST_F(WizardPages, QuickSetupSkipsTheCustomPageAndBackReturnsToIt) {
    Answers a = Custom();
    a.optCustom = false;
    while (CurrentStep < 4) ASSERT_EQ(Next(a).outcome, NextResult::Moved);
    EXPECT_EQ(Next(a).outcome, NextResult::Moved);
    EXPECT_EQ(CurrentStep, 6);
    EXPECT_TRUE(Back());
    EXPECT_EQ(CurrentStep, 5);
    // Back() answers false on the first page, which ends the loop.
    while (Back()) {}
    EXPECT_EQ(CurrentStep, 0);
}

TEST_F(WizardPages, APageThatStopsStaysWithItsMessage) {
    struct Case {
        const char* name;
        std::function<void(Answers&)> change;
        int page;         // where the walk stops
        const char* text; // the message, or "" for none
    };
    // Each case breaks one answer of Custom(); page -1 means the walk must finish. "ABCDEFGH/"
    // finishes because Typed() cuts the slash off before the file-name check, and "2.9" stops on
    // page 3 as fewer than three levels.
    const Case cases[] = {
        {"no name", [](Answers& a) { a.txtName.clear(); }, 1, "Please enter a name."},
        {"unsafe level name", [](Answers& a) { a.txtLevelName = QStringLiteral("a/b"); }, 2,
         "The level name is also the file name, so it cannot hold any of \\ / : * ? \" < > | or control "
         "characters, and it cannot be only dots."},
        {"a slash beyond eight characters is cut off", [](Answers& a) { a.txtLevelName = QStringLiteral("ABCDEFGH/"); },
         -1, ""},
        {"two levels", [](Answers& a) { a.txtNumLevels = QStringLiteral("2.9"); }, 3,
         "What fun would that be?  You don't even have three levels."},
        {"boss every 0 levels", [](Answers& a) { a.txtB4Boss = QStringLiteral("0"); }, 5, ""},
        {"pattern with a tab", [](Answers& a) { a.cboPatterns = QStringLiteral("Oval\t"); }, 5,
         "The pattern cannot hold line breaks, tabs or other control characters."},
        {"power x", [](Answers& a) { a.txtPower = QStringLiteral("x"); }, 7,
         "You messed up one of the feilds.  They all need to be numbers."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cancel and Load put the wizard back on page 0 with no working file, and clearing the
        // recorder makes each case count only its own boxes.
        Cancel();
        Load();
        boxes_.Clear();
        Answers a = Custom();
        c.change(a);
        const NextResult last = Walk(a);
        if (c.page < 0) {
            EXPECT_EQ(last.outcome, NextResult::Finished);
            EXPECT_TRUE(last.levelSet.endsWith(QStringLiteral("/ABCDEFGH.crv")));
            continue;
        }
        EXPECT_EQ(last.outcome, NextResult::Stayed);
        EXPECT_EQ(CurrentStep, c.page);
        // ASSERT so that Boxes()[0] is read only when exactly the one expected box was shown.
        ASSERT_EQ(boxes_.Boxes().size(), std::string(c.text).empty() ? 0u : 1u);
        if (!boxes_.Boxes().empty()) {
            EXPECT_EQ(boxes_.Boxes()[0].text, c.text);
            EXPECT_EQ(boxes_.Boxes()[0].title, "Level Wizard");
        }
    }
}

// By page 3 the working file exists. Restart asks first: No keeps the page and the file, Yes goes
// back to page 0 and deletes the file, one box each time.
TEST_F(WizardPages, RestartAsksAndCancelRemovesTheWorkingFile) {
    while (CurrentStep < 3) ASSERT_EQ(Next(Custom()).outcome, NextResult::Moved);
    ASSERT_TRUE(QFile::exists(TempPath));
    boxes_.Answer(platform::MsgAnswer::No);
    EXPECT_FALSE(Restart());
    EXPECT_EQ(CurrentStep, 3);
    boxes_.Answer(platform::MsgAnswer::Yes);
    EXPECT_TRUE(Restart());
    EXPECT_EQ(CurrentStep, 0);
    EXPECT_FALSE(QFile::exists(TempPath));
    EXPECT_EQ(boxes_.Boxes().size(), 2u);

    while (CurrentStep < 2) ASSERT_EQ(Next(Custom()).outcome, NextResult::Moved);
    Cancel();
    EXPECT_FALSE(QFile::exists(TempPath));
    EXPECT_FALSE(HoldsWorkingFile());
}

// AnswersFromJson fills only the keys present and returns "" when all are right, otherwise a
// message naming the first bad key.
TEST(AnswersFromJson, TakesEveryControlAndNamesWhatIsWrong) {
    // A text that is not a JSON object gives an empty object, which leaves the answers as they
    // were.
    auto read = [](const char* json, Answers& a) {
        return AnswersFromJson(QJsonDocument::fromJson(json).object(), a).toStdString();
    };
    Answers a;
    EXPECT_EQ(read(R"({"txtName":"Ann","optCustom":true,"cboPatterns":"Oval",
                      "chk1":"1000000000000000000000000000000000000000000000000000000000000001"})",
                   a),
              "");
    EXPECT_EQ(a.txtName, QStringLiteral("Ann"));
    EXPECT_TRUE(a.optCustom);
    EXPECT_EQ(a.cboPatterns, QStringLiteral("Oval"));
    // Character i of chk1 sets box i, so the first and the 64th character map to chk1[0] and
    // chk1[63].
    EXPECT_TRUE(a.chk1[0] && a.chk1[63] && !a.chk1[1]);
    EXPECT_EQ(a.txtPower, QStringLiteral("100")); // left out: the default

    // Keys are spelt exactly, null is not a string, and the box strings need exactly 64 (chk1) or
    // 128 (chk2) characters of 0 or 1.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"txtNmae":"A"})", "unknown key \"txtNmae\""},
        {R"({"txtNumLevels":5})", "\"txtNumLevels\" must be a string"},
        {R"({"cboPatterns":null})", "\"cboPatterns\" must be a string"},
        {R"({"optCustom":"yes"})", "\"optCustom\" must be true or false"},
        {R"({"chk1":"0101"})", "\"chk1\" must be a string of 64 characters \"0\" or \"1\""},
        {R"({"chk2":1})", "\"chk2\" must be a string of 128 characters \"0\" or \"1\""},
    };
    for (const auto& [json, why] : bad) {
        // A fresh Answers per case, so nothing filled by one case reaches the next.
        Answers b;
        EXPECT_EQ(read(json, b), why) << json;
    }
}
