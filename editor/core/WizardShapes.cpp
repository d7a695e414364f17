/*
 * Writes each section and record of a wizard level set as Latin-1 lines into a LineSink, one Line
 * call per line, in the order the wizard's file needs. Texts from answers pass through Latin1,
 * numbers through Num, and Picture packs an Image row by row into bytes that PictureRowLine spells
 * out. No function holds state, so callers may interleave them freely.
 */
#include "core/WizardShapes.h"

namespace vantrel::WizardShapes {
namespace {

std::string Num(int value) { return std::to_string(value); }

} // namespace

// Characters that Latin-1 lacks are replaced as QString::toLatin1 does, so each character gives
// exactly one byte.
std::string Latin1(const QString& text) { return text.toLatin1().toStdString(); }

std::string LevelLabel(int number) { return "lev" + Num(number); }

void AuthorHeader(LineSink& out, const QString& name, const QString& email) {
    out.Line(AuthorPrefix + Latin1(name));
    out.Line(EmailPrefix + Latin1(email));
    out.Line(SourceLine);
    out.Line(CreditLine);
}

// The name goes between the quotes unchanged: nothing is cut or escaped here.
std::string NameLine(const QString& levelName) { return "    .db \"" + Latin1(levelName) + "\""; }

void LevelName(LineSink& out, const QString& levelName) {
    out.Line("");
    out.Line(NameLine(levelName));
    out.Line("");
}

// For 7 levels: lev1, lev2, lev3, _shop, lev4, lev5, lev6, _shop, lev7, _game_finished. Zero or a
// negative count gives the _game_finished line alone.
void LevelTable(LineSink& out, int levels) {
    std::string line; // one buffer for the thousands of lines of a large set
    for (int i = 1; i <= levels; ++i) {
        // assign keeps the buffer's capacity, so later entries reuse its memory instead of
        // allocating again.
        line.assign("    .dw    lev");
        line += Num(i);
        out.Line(line);
        if (i % 3 == 0) out.Line("    .dw    _shop");
    }
    out.Line("    .dw    _game_finished");
}

void QuickLevelsHead(LineSink& out) {
    out.Line("");
    out.Line(LevelDescriptions);
}

void TrailingRecords(LineSink& out) {
    out.Line("_shop:  .db 0,19");
    out.Line("_game_finished: .db 0,16");
    out.Line("");
}

void PatternsInclude(LineSink& out) {
    out.Line(PatternsFile);
    out.Line("    .include \"Build\\Patterns.inc\"");
    out.Line("");
}

std::string NumberLine(int value) { return "    .db    " + Num(value); }

void BossData(LineSink& out, int16_t phase, int16_t timer, int16_t power) {
    out.Line(BossDataComment);
    out.Line("boss_data:");
    out.Line("    .db    18");
    out.Line(NumberLine(phase));
    out.Line(NumberLine(timer));
    out.Line("    .db    90");
    out.Line("    .db    16");
    out.Line("    .db    13");
    out.Line("    .db    8");
    out.Line(NumberLine(power));
    out.Line("");
}

std::string PictureRowLine(quint8 bits) {
    std::string row = "    .db    %";
    // Bit 7 comes first, so 0xA0 gives "    .db    %10100000".
    for (int c = 0; c < 8; ++c) row += (bits >> (7 - c)) & 1 ? '1' : '0';
    return row;
}

void Picture(LineSink& out, std::string_view label, const Image& image) {
    out.Line(std::string(label) + ":");
    out.Line("    .db    8,8");
    for (int r = 0; r < 8; ++r) {
        quint8 bits = 0;
        // Each shift moves earlier columns up, so column 0 ends in bit 7 and column 7 in bit 0.
        for (int c = 0; c < 8; ++c) bits = quint8(bits << 1 | image[static_cast<size_t>(8 * r + c)]);
        out.Line(PictureRowLine(bits));
    }
}

void EnemyImage(LineSink& out, const Image& image, int16_t strength) {
    out.Line("");
    Picture(out, EnemyImageLabel, image);
    out.Line("");
    out.Line(NumberLine(strength));
    out.Line("");
}

void BossImages(LineSink& out, const Image& left, const Image& right) {
    out.Line("");
    Picture(out, BossLeftLabel, left);
    out.Line("");
    Picture(out, BossRightLabel, right);
    out.Line("");
}

void QuickPlainLevel(LineSink& out, std::string_view label, int16_t q) {
    const std::string n = Num(q);
    // With label "lev1" and q = 9: "lev1:    .db    9", then "    .db    10,9,3".
    out.Line(std::string(label) + ":    .db    " + n);
    out.Line("    .db    10," + n + ",3");
    out.Line("    .db    0");
    out.Line("");
}

void CustomPlainLevel(LineSink& out, std::string_view label, int16_t enemies, const std::optional<QString>& pattern) {
    // div and mod truncate toward zero; the remainder takes the sign of N.
    out.Line(std::string(label) + ":    .db    " + Num(enemies));
    out.Line("    .db    10," + Num(enemies / 3 * 2) + ",3");
    if (pattern) {
        out.Line("    .db    22");
        out.Line("    .dw    " + Latin1(*pattern) + ",pattern");
    }
    out.Line("    .db    10," + Num(enemies % 3) + ",3");
    out.Line("    .db    0");
    out.Line("");
}

void BossLevel(LineSink& out, std::string_view label, bool colon) {
    // The boss record's other lines are the same for both setups.
    out.Line(std::string(label) + (colon ? ":    .db    7" : "    .db    7"));
    out.Line("    .db    10,6,3");
    out.Line("    .db    4");
    out.Line("    .dw    boss_data");
    out.Line("    .db    22");
    out.Line("    .dw    bossl,is_boss1l");
    out.Line("    .db    22");
    out.Line("    .dw    bossr,is_boss1r");
    out.Line("    .db    0");
    out.Line("");
}

std::optional<QString> PatternOf(const QString& answer) {
    // The match is exact and case-sensitive, so "no pattern" counts as a pattern's name.
    if (answer == QLatin1String(NoPattern)) return std::nullopt;
    return answer;
}

} // namespace vantrel::WizardShapes
