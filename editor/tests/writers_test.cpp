// The section writers against hand-checked level-set text.
#include "core/modWizard.h"
#include "platform/error.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <string>

using namespace vantrel::modWizard;

namespace {

// Lines written with "\n" here; the file has CR LF.
std::string Crlf(std::string_view text) {
    // Each '\n' becomes "\r\n" and every other character is copied unchanged: "a\nb\n" gives
    // "a\r\nb\r\n".
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Runs writers against a fresh working file and returns its bytes.
std::string Written(const std::function<void()>& writers, bool* failed = nullptr) {
    // TempPath is the global path the writers use. It must be set before OpenTempFile. The
    // temporary directory, and the file with it, goes away once Written returns.
    QTemporaryDir dir;
    TempPath = dir.filePath("temp.crv");
    OpenTempFile();
    bool threw = false;
    try {
        writers();
    } catch (const platform::RuntimeError&) {
        threw = true;
    }
    // The file is closed before it is read back, whether or not a writer threw.
    CloseTempFile();
    if (failed) *failed = threw;
    QFile f(TempPath);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll().toStdString();
}

// An Image is value-initialised to all false, and only the listed indices are set. The expected
// text shows index i in row i/8 and column i%8, with the leftmost bit first: 0 gives %10000000 in
// row 0, and 15 gives %00000001 in row 1.
Image Boxes(std::initializer_list<int> checked) {
    Image image{};
    for (int i : checked) image[static_cast<size_t>(i)] = true;
    return image;
}

// Eight all-zero rows, the picture rows of an Image with no box set.
const char* const kEmptyRows =
    "    .db    %00000000\n    .db    %00000000\n    .db    %00000000\n    .db    %00000000\n"
    "    .db    %00000000\n    .db    %00000000\n    .db    %00000000\n    .db    %00000000\n";

// The body under a boss level's label line. It is identical in the quick and the custom writer and
// for every boss level in these tests.
const char* const kBossLevel3 =
    "    .db    10,6,3\n"
    "    .db    4\n"
    "    .dw    boss_data\n"
    "    .db    22\n"
    "    .dw    bossl,is_boss1l\n"
    "    .db    22\n"
    "    .dw    bossr,is_boss1r\n"
    "    .db    0\n"
    "\n";

} // namespace

// Runs every writer in file order and compares the whole file byte for byte, CR LF included.
TEST(Writers, QuickSetWholeFile) {
    std::vector<int16_t> progress;
    const std::string file = Written([&] {
        WriteAuthorHeader("Ann", "ann@example.org");
        WriteLevelName("ABC");
        WriteLevelTable(3);
        // WriteLevelTable(3) has just set NumLevels to 3, so the quick writer makes lev1 to lev3.
        // The callback gets 1, 2, 3 and lev3 comes out as the boss level.
        WriteQuickLevels(NumLevels, [&](int16_t level) { progress.push_back(level); });
        WriteBossData(0, 0, 100);
        WriteEnemyImage(Boxes({0, 15}), 3);
        WriteBossImages(Boxes({}), Boxes({63}));
    });
    const std::string expected =
        Crlf(std::string(";Programmed By: Ann\n"
                         ";E-Mail: ann@example.org\n"
                         ";Source code programmed with Corvane Level Editor\n"
                         ";Programmed by the Vantrel developers\n"
                         "\n"
                         "    .db \"ABC     \"\n"
                         "\n"
                         "    .dw    lev1\n"
                         "    .dw    lev2\n"
                         "    .dw    lev3\n"
                         "    .dw    _shop\n"
                         "    .dw    _game_finished\n"
                         "\n"
                         ";Level Descriptions\n"
                         "lev1:    .db    0\n"
                         "    .db    10,0,3\n"
                         "    .db    0\n"
                         "\n"
                         "lev2:    .db    0\n"
                         "    .db    10,0,3\n"
                         "    .db    0\n"
                         "\n"
                         "lev3:    .db    7\n") +
             kBossLevel3 +
             "_shop:  .db 0,19\n"
             "_game_finished: .db 0,16\n"
             "\n"
             ";Boss Data\n"
             "boss_data:\n"
             "    .db    18\n"
             "    .db    0\n"
             "    .db    0\n"
             "    .db    90\n"
             "    .db    16\n"
             "    .db    13\n"
             "    .db    8\n"
             "    .db    100\n"
             "\n"
             "\n"
             "img_enemy_1:\n"
             "    .db    8,8\n"
             "    .db    %10000000\n"
             "    .db    %00000001\n"
             "    .db    %00000000\n    .db    %00000000\n    .db    %00000000\n"
             "    .db    %00000000\n    .db    %00000000\n    .db    %00000000\n"
             "\n"
             "    .db    3\n"
             "\n"
             "\n"
             "bossl:\n"
             "    .db    8,8\n" +
             kEmptyRows +
             "\n"
             "bossr:\n"
             "    .db    8,8\n"
             "    .db    %00000000\n    .db    %00000000\n    .db    %00000000\n    .db    %00000000\n"
             "    .db    %00000000\n    .db    %00000000\n    .db    %00000000\n"
             "    .db    %00000001\n"
             "\n");
    EXPECT_EQ(file, expected);
    // The level name is stored padded with spaces to eight characters, as written in the .db
    // string.
    EXPECT_EQ(LevelName, "ABC     ");
    EXPECT_EQ(NumLevels, 3);
    EXPECT_EQ(progress, (std::vector<int16_t>{1, 2, 3}));
}

// With 4 levels there is one _shop after lev3. With 7 there are shops after lev3 and lev6 but none
// after lev7, which goes straight to _game_finished.
TEST(Writers, LevelTablePutsAShopAfterEveryThirdLevel) {
    EXPECT_EQ(Written([] { WriteLevelTable(4); }),
              Crlf("    .dw    lev1\n    .dw    lev2\n    .dw    lev3\n    .dw    _shop\n"
                   "    .dw    lev4\n    .dw    _game_finished\n"));
    const std::string seven = Written([] { WriteLevelTable(7); });
    EXPECT_EQ(seven, Crlf("    .dw    lev1\n    .dw    lev2\n    .dw    lev3\n    .dw    _shop\n"
                          "    .dw    lev4\n    .dw    lev5\n    .dw    lev6\n    .dw    _shop\n"
                          "    .dw    lev7\n    .dw    _game_finished\n"));
}

// With three levels and B = 2, only lev2 is a boss level. Its label has no colon and its body is
// kBossLevel3. A pattern other than "No Pattern" adds a ".dw ZigZag,pattern" line to each plain
// level and a Patterns.inc include at the end of the file.
TEST(Writers, CustomLevelsWithPatternAndBossEveryOtherLevel) {
    std::vector<int16_t> progress;
    const std::string file =
        Written([&] { WriteCustomLevels(3, 7, 2, "ZigZag", [&](int16_t level) { progress.push_back(level); }); });
    const std::string plain =
        "    .db    10,4,3\n    .db    22\n    .dw    ZigZag,pattern\n    .db    10,1,3\n"
        "    .db    0\n\n";
    EXPECT_EQ(file,
              Crlf("lev1:    .db    7\n" + plain + "lev2    .db    7\n" + kBossLevel3 + "lev3:    .db    7\n" + plain +
                   "_shop:  .db 0,19\n_game_finished: .db 0,16\n\n;Patterns File\n"
                   "    .include \"Build\\Patterns.inc\"\n\n"));
    EXPECT_EQ(progress, (std::vector<int16_t>{1, 2, 3}));
}

TEST(Writers, CustomLevelCounts) {
    // n and b are the second and third arguments of WriteCustomLevels. firstLevel is the text
    // expected at the very start of the file.
    struct Case {
        int16_t n, b;
        const char* pattern;
        std::string firstLevel;
    };
    const Case cases[] = {
        // Negative counts: div and mod truncate toward zero, the remainder follows N.
        {-5, 9, "No Pattern", "lev1:    .db    -5\n    .db    10,-2,3\n    .db    10,-2,3\n    .db    0\n\n"},
        {9, 9, "No Pattern", "lev1:    .db    9\n    .db    10,6,3\n    .db    10,0,3\n    .db    0\n\n"},
        // Only exactly "No Pattern" means none; anything else is a label.
        {0, 9, "no pattern",
         "lev1:    .db    0\n    .db    10,0,3\n    .db    22\n    .dw    no pattern,pattern\n"
         "    .db    10,0,3\n    .db    0\n\n"},
        // B = 1: every level is a boss level, its label without a colon.
        {7, 1, "Oval", "lev1    .db    7\n" + std::string(kBossLevel3)},
        // B = -1 divides every level too.
        {7, -1, "Oval", "lev1    .db    7\n" + std::string(kBossLevel3)},
    };
    for (const Case& c : cases) {
        const std::string file = Written([&] { WriteCustomLevels(1, c.n, c.b, c.pattern); });
        // Only the prefix as long as the expected first level is compared. The streamed n and b
        // name the failing case.
        EXPECT_EQ(file.substr(0, Crlf(c.firstLevel).size()), Crlf(c.firstLevel)) << c.n << " " << c.b;
    }
}

TEST(Writers, CustomLevelsBeforeBossZeroFailsBeforeWriting) {
    bool failed = false;
    // B = 0 makes WriteCustomLevels throw RuntimeError with nothing written, so the file is empty
    // and failed is set.
    EXPECT_EQ(Written([] { WriteCustomLevels(5, 7, 0, "No Pattern"); }, &failed), "");
    EXPECT_TRUE(failed);
}

TEST(Writers, BossLevelsOnlyAtMultiplesOfB) {
    const std::string file = Written([] { WriteCustomLevels(4, 3, 5, "No Pattern"); });
    // Boss levels start with a count of 7. B = 5 is more than 4 levels, so no level is a multiple
    // and no 7 appears.
    EXPECT_EQ(file.find("    .db    7\r\n"), std::string::npos); // B > levels: no boss level
    EXPECT_NE(file.find("lev4:    .db    3\r\n"), std::string::npos);
}

TEST(Writers, NamesAreEightLatin1Characters) {
    // Ten characters are cut to eight, and the stored LevelName is cut the same way.
    EXPECT_EQ(Written([] { WriteLevelName("ABCDEFGHIJ"); }), Crlf("\n    .db \"ABCDEFGH\"\n\n"));
    EXPECT_EQ(LevelName, "ABCDEFGH");
    // é is written as the single Latin-1 byte 0xE9: 18 ASCII characters, that byte and '\r' make
    // the 20 bytes compared.
    EXPECT_EQ(Written([] { WriteAuthorHeader(QString::fromUtf8("Zo\u00e9"), "z"); }).substr(0, 20),
              std::string(";Programmed By: Zo\xe9\r", 20));
}

// BeginSection(n) marks where section n begins, and calling it again for the same n cuts the file
// back to that mark. The test makes the working path a symlink before the second BeginSection(2).
TEST(Writers, GoingBackCutsTheWorkingFileItselfNeverWhereALinkLeads) {
    QTemporaryDir dir;
    TempPath = dir.filePath("temp.crv");
    const QString outside = dir.filePath("outside.crv");
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious level set, long enough to be cut");
    }
    OpenTempFile();
    BeginSection(1);
    WriteAuthorHeader("Ann", "ann@example.org");
    BeginSection(2);
    WriteLevelName("FIRST");
    // Someone swaps the working file's name for a link while the wizard
    // is open; Back and Next on page 2 then cut the section.
    ASSERT_TRUE(QFile::rename(TempPath, dir.filePath("real.crv")));
    ASSERT_TRUE(QFile::link(outside, TempPath));
    BeginSection(2);
    WriteLevelName("SECOND");
    CloseTempFile();
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The link's target keeps every byte, so the cut did not follow the path.
    EXPECT_EQ(f.readAll(), "precious level set, long enough to be cut");
    QFile real(dir.filePath("real.crv"));
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    const QByteArray written = real.readAll();
    // FIRST missing and SECOND present show that section 2 was cut from the open file and then
    // written again.
    EXPECT_TRUE(written.contains("SECOND") && !written.contains("FIRST")) << written.toStdString();
}
