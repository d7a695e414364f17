#pragma once
// The shapes of a level set's sections and records, line by line, exactly as
// the level wizard writes them: the one place that says what the wizard's
// text looks like. The wizard's writers (core/modWizard.h) write these lines
// into its working file; the level-set model (core/LevelSetModel.h) holds a
// text's parts against them and writes new and changed records with them.
//
// Every shape gives its lines to a LineSink, one call per line, without line
// ends, as single-byte (Latin-1) text. No shape checks its input.
// Window-free: QtCore only.
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::WizardShapes {

class LineSink {
public:
    virtual void Line(std::string_view latin1) = 0;

protected:
    ~LineSink() = default;
};

// Collects a shape's lines as text.
class LineList final : public LineSink {
public:
    QStringList lines;
    void Line(std::string_view latin1) override {
        lines << QString::fromLatin1(latin1.data(), static_cast<qsizetype>(latin1.size()));
    }
};

using Image = std::array<bool, 64>; // box 8r + c is row r, column c

inline constexpr const char* AuthorPrefix = ";Programmed By: ";
inline constexpr const char* EmailPrefix = ";E-Mail: ";
inline constexpr const char* SourceLine = ";Source code programmed with Corvane Level Editor";
// The fourth header line begins so; this editor's own is CreditLine.
inline constexpr const char* CreditPrefix = ";Programmed by ";
inline constexpr const char* CreditLine = ";Programmed by the Vantrel developers";
inline constexpr const char* NoPattern = "No Pattern";
inline constexpr const char* LevelDescriptions = ";Level Descriptions";
inline constexpr const char* PatternsFile = ";Patterns File";
inline constexpr const char* BossDataComment = ";Boss Data";
// The labels the wizard gives its records and pictures.
inline constexpr const char* Shop = "_shop";
inline constexpr const char* GameFinished = "_game_finished";
inline constexpr const char* BossDataLabel = "boss_data";
inline constexpr const char* EnemyImageLabel = "img_enemy_1";
inline constexpr const char* BossLeftLabel = "bossl";
inline constexpr const char* BossRightLabel = "bossr";
// The wizard's label of the level at position `number` of the table.
std::string LevelLabel(int number);

std::string Latin1(const QString& text);

// ---- Sections, in file order --------------------------------------------

// Four lines: author, e-mail, the editor line, the credit line.
void AuthorHeader(LineSink& out, const QString& name, const QString& email);
// A blank line, the name line with the 8 characters of `levelName`, a blank line.
void LevelName(LineSink& out, const QString& levelName);
// The name line alone.
std::string NameLine(const QString& levelName);
// One entry per level, "_shop" after every third, "_game_finished" last.
void LevelTable(LineSink& out, int levels);
// A blank line and the comment that open the quick setup's levels.
void QuickLevelsHead(LineSink& out);
// "_shop" and "_game_finished", and a blank line: after the levels of both setups.
void TrailingRecords(LineSink& out);
// The custom setup's patterns include, and a blank line.
void PatternsInclude(LineSink& out);
// Eleven lines, the last blank.
void BossData(LineSink& out, int16_t phase, int16_t timer, int16_t power);
// A blank line, the enemy's picture, a blank line, the strength, a blank line.
void EnemyImage(LineSink& out, const Image& image, int16_t strength);
// A blank line, the left half, a blank line, the right half, a blank line.
void BossImages(LineSink& out, const Image& left, const Image& right);

// ---- Records ------------------------------------------------------------
// Each record ends with a blank line. `label` begins its first line.

// A plain level of the quick setup: `q` enemies in both places.
void QuickPlainLevel(LineSink& out, std::string_view label, int16_t q);
// A plain level of the custom setup: N enemies, their two count lines
// ((N div 3) * 2 and N mod 3, truncated toward zero), and the pattern's two
// lines between them unless there is none.
void CustomPlainLevel(LineSink& out, std::string_view label, int16_t enemies, const std::optional<QString>& pattern);
// A boss level; the quick setup writes its label with a colon, the custom
// setup without.
void BossLevel(LineSink& out, std::string_view label, bool colon);

// A picture: its label line, the size line and eight rows.
void Picture(LineSink& out, std::string_view label, const Image& image);
// The line of one row: "    .db    %" and eight digits, bit 7 (column 0) first.
std::string PictureRowLine(quint8 bits);
// A "    .db    " line of one number (the boss data's values, the strength).
std::string NumberLine(int value);

// The pattern a wizard answer names: none for exactly "No Pattern".
std::optional<QString> PatternOf(const QString& answer);

} // namespace vantrel::WizardShapes
