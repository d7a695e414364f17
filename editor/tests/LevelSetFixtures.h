#pragma once
// Level sets as the level wizard writes them, for the level-set model's
// tests: the answer sets the wizard's own tests walk through (quick and
// custom setups, 3 to 150 levels, bosses every level or none, odd patterns,
// negative and extreme counts, drawn pictures, Latin-1 names), and the walk
// through the wizard's pages that turns answers into a level set's bytes.
#include "core/LevelSetText.h"
#include "core/NumberText.h"
#include "core/ProgramFolder.h"
#include "core/WizardPages.h"
#include "platform/msgbox.h"
#include "testsupport/TempDir.h"

#include <QFile>
#include <QString>

#include <string>
#include <vector>

namespace fixtures {

using vantrel::modWizard::Answers;

struct AnswerSet {
    std::string name;
    Answers answers;
};

inline Answers Quick(const char* levels) {
    Answers a;
    a.txtName = QStringLiteral("Ann");
    a.txtEmail = QStringLiteral("ann@example.org");
    a.txtLevelName = QStringLiteral("ABC");
    a.txtNumLevels = QString::fromLatin1(levels);
    return a;
}

inline Answers Custom(const char* levels, const char* enemies, const char* b4Boss, const char* pattern) {
    Answers a = Quick(levels);
    a.optCustom = true;
    a.txtNumEnemies = QString::fromLatin1(enemies);
    a.txtB4Boss = QString::fromLatin1(b4Boss);
    a.cboPatterns = QString::fromLatin1(pattern);
    return a;
}

// A picture of `n` boxes from a string of "0" and "1".
template <size_t N>
std::array<bool, N> Boxes(const char* bits) {
    std::array<bool, N> boxes{};
    for (size_t i = 0; i < N && bits[i]; ++i) boxes[i] = bits[i] == '1';
    return boxes;
}

inline std::vector<AnswerSet> WizardAnswerSets() {
    std::vector<AnswerSet> sets;
    auto add = [&sets](std::string name, Answers a) { sets.push_back({std::move(name), std::move(a)}); };
    add("quick, 3 levels", Quick("3"));
    add("quick, 4 levels", Quick("4"));
    add("quick, 7 levels", Quick("7"));
    {
        Answers a = Quick("30");
        a.txtLevelName = QStringLiteral("N");
        a.txtPhase = QStringLiteral("2");
        a.txtTimer = QStringLiteral("3");
        a.txtPower = QStringLiteral("90");
        a.txtStrength = QStringLiteral("5");
        a.chk1 = Boxes<64>("0001100000111100011111101101101111111111001001000101101010100101");
        a.chk2 = Boxes<128>(
            "1000000001000000001000000001000000001000000001000000001000000001"
            "1111000011110000111100001111000000001111000011110000111100001111");
        add("quick, 30 levels, drawn pictures", a);
    }
    add("quick, 150 levels (more than 100, answered Yes)", Quick("150"));
    add("custom, 4 levels, 7 enemies, a boss every other level", Custom("4", "7", "2", "No Pattern"));
    {
        Answers a = Custom("5", "7", "2", "ZigZag");
        a.chk1[0] = a.chk2[64] = a.chk2[127] = true;
        add("custom, 5 levels, ZigZag", a);
    }
    {
        Answers a = Custom("5", "8", "3", "Circle");
        a.txtLevelName = QStringLiteral("Level1");
        a.txtPhase = QStringLiteral("2");
        add("custom, 5 levels, 8 enemies, Circle", a);
    }
    {
        Answers a = Custom(" 9.5 ", "-5", "3", "ZigZag");
        a.txtName = QStringLiteral("Bea Example");
        a.txtEmail = QStringLiteral("bea@example.org");
        a.txtLevelName = QStringLiteral("ZIGZAG");
        a.txtPhase = QStringLiteral("2.5");
        a.txtTimer = QStringLiteral("1e2");
        a.txtPower = QStringLiteral("-32768");
        a.txtStrength = QStringLiteral("abc");
        a.chk1 = Boxes<64>("0001100000111100011111101101101111111111001001000101101010100101");
        add("custom, 9.5 levels, -5 enemies, rounded boss data", a);
    }
    {
        Answers a = Custom("4", "7", "2", " no pattern ");
        a.txtName = QString::fromLatin1(
            "\xc7"
            "a");
        a.txtLevelName = QStringLiteral("ABCDEFGH");
        add("custom, a pattern that is no pattern, Latin-1 author", a);
    }
    add("custom, every level a boss level", Custom("3", "7", "1", "Oval"));
    add("custom, no boss level, 9 enemies", Custom("5", "9", "9", "No Pattern"));
    add("custom, a boss every -1 levels, 0 enemies", Custom("5", "0", "-1", "Oval"));
    {
        Answers a = Custom("120", "255", "4", "Figure_8");
        a.txtLevelName = QString::fromLatin1("\xc9t\xe9");
        add("custom, 120 levels, 255 enemies, Figure_8", a);
    }
    add("custom, 7 levels, 32767 enemies, Huge_Oval", Custom("7", "32767", "3", "Huge_Oval"));
    add("custom, 6 levels, -32768 enemies", Custom("6", "-32768", "2", "No Pattern"));
    add("custom, 3 levels, 4 enemies", Custom("3", "4", "2", "No Pattern"));
    add("custom, 7 levels, 7 enemies, boss every third, ZigZag", Custom("7", "7", "3", "ZigZag"));
    add("custom, 7 levels, 5 enemies, boss every third, ZigZag", Custom("7", "5", "3", "ZigZag"));
    return sets;
}

// Walks the wizard's pages with `answers` in a program folder of its own and
// returns the level set's bytes; empty when a page stopped. A question
// ("more than 100 levels?") is answered Yes.
inline QByteArray WizardBytes(const Answers& answers) {
    namespace mw = vantrel::modWizard;
    testsupport::TempDir dir;
    platform::MessageBoxRecorder boxes;
    for (int i = 0; i < 4; ++i) boxes.Answer(platform::MsgAnswer::Yes);
    const QString root = QString::fromStdString(dir.Path());
    vantrel::ProgramFolder::SetAppPath(root);
    vantrel::ProgramFolder::EnsureBuildFolder();
    mw::Load();
    QByteArray bytes;
    for (int press = 0; press <= mw::Pages; ++press) {
        const mw::NextResult next = mw::Next(answers);
        if (next.outcome == mw::NextResult::Finished) {
            QFile f(next.levelSet);
            if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
            break;
        }
        if (next.outcome != mw::NextResult::Moved) break;
    }
    mw::CloseTempFile();
    mw::UnlockWorkingFile();
    return bytes;
}

inline QString WizardText(const Answers& answers) { return vantrel::DecodeLevelSet(WizardBytes(answers)); }

// What the answers make of the set, as the wizard's pages convert them.
struct Expected {
    int levels = 0;
    bool custom = false;
    int16_t enemies = 0;
    int b4Boss = 3;
    std::optional<QString> pattern;
    QString name; // 8 characters
    int16_t phase = 0, timer = 0, power = 0, strength = 3;
    bool IsBoss(int level) const { return level % b4Boss == 0; }
};

inline Expected ExpectedOf(const Answers& typedAnswers) {
    const Answers a = typedAnswers.Typed();
    Expected e;
    e.levels = vantrel::CInt16(a.txtNumLevels);
    e.custom = a.optCustom;
    if (e.custom) {
        e.enemies = vantrel::CInt16(a.txtNumEnemies);
        e.b4Boss = vantrel::CInt16(a.txtB4Boss);
        e.pattern = vantrel::WizardShapes::PatternOf(a.cboPatterns);
    }
    e.name = a.txtLevelName.leftJustified(8, u' ');
    e.phase = vantrel::CInt16(a.txtPhase);
    e.timer = vantrel::CInt16(a.txtTimer);
    e.power = vantrel::CInt16(a.txtPower);
    e.strength = vantrel::IsNumeric(a.txtStrength) ? vantrel::CInt16(a.txtStrength) : int16_t(3);
    return e;
}

} // namespace fixtures
