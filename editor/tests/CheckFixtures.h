#pragma once
// The checks' fixtures: the kit's own 4-level set with one mistake each, and
// the problems the checks find in it (line, columns, severity, check, a
// piece of the message). The checks' unit test holds every problem; the
// severity test compiles every fixture with the real kit and holds the
// rule that a set shows an error exactly when its compile fails.
#include "core/LevelSetChecks.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace fixtures {

struct ExpectedProblem {
    int line, column, length; // 0-based
    vantrel::Severity severity;
    vantrel::CheckId check;
    const char* says; // a piece of the message
};

struct CheckFixture {
    const char* name;
    std::function<void(QStringList&)> edit; // of the kit set's lines (0-based)
    std::vector<ExpectedProblem> expected;
};

inline std::vector<CheckFixture> CheckFixtures() {
    using E = vantrel::Severity;
    using C = vantrel::CheckId;
    auto set = [](int line, const char* text) {
        return [line, text](QStringList& l) { l[line] = QString::fromLatin1(text); };
    };
    auto set2 = [](int line, const char* text, int line2, const char* text2) {
        return [=](QStringList& l) {
            l[line] = QString::fromLatin1(text);
            l[line2] = QString::fromLatin1(text2);
        };
    };
    return {
        {"a mistyped pattern",
         set(16, "    .dw    ZigZg,pattern"),
         {{16, 11, 5, E::Error, C::UndefinedName,
           "ZigZg is not a pattern: the kit's patterns are Circle, Figure_8, "
           "Huge_Oval, Oval and ZigZag (did you mean ZigZag?)"}}},
        {"a table entry with no record",
         set(11, "    .dw    lev5"),
         {{11, 11, 4, E::Error, C::UndefinedName, "the level table names lev5, but no record is labelled lev5"},
          {37, 0, 4, E::Warning, C::UnlistedRecord, "the record lev4 is not in the level table"}}},
        {"a name used nowhere defined",
         set(49, "    .dw    boss_dta"),
         {{49, 11, 8, E::Error, C::UndefinedName,
           "boss_dta is not defined: no label boss_dta in the level set or "
           "the kit's files (did you mean boss_data?)"}}},
        {"a label defined twice",
         set(30, "lev1:    .db    7"),
         {{9, 11, 4, E::Error, C::UndefinedName, "the level table names lev3"},
          {13, 0, 4, E::Error, C::DefinedTwice, "lev1 is defined 2 times, on lines 14 and 31"},
          {30, 0, 4, E::Error, C::DefinedTwice, "lev1 is defined 2 times, on lines 14 and 31"}}},
        {"a label given a value after it",
         set2(49, "x: .db 1", 50, "x = 2"),
         {{49, 0, 1, E::Error, C::DefinedTwice, "x is defined 2 times, on lines 50 and 51: the assembler refuses"},
          {50, 0, 1, E::Error, C::DefinedTwice, "x is defined 2 times"}}},
        {"an equate given a value twice",
         set2(49, "x = 1", 50, "    .equ x, 2"),
         {{49, 0, 1, E::Warning, C::DefinedTwice, "x is given a value 2 times, on lines 50 and 51"},
          {50, 9, 1, E::Warning, C::DefinedTwice, "x is given a value 2 times"}}},
        {"a label the kit reserves",
         set(49, "macro:  .db 1"),
         {{49, 0, 5, E::Error, C::ReservedName, "macro is a word the build kit reserves"}}},
        {"a label named as an entry point of the kit",
         set(49, "pattern: .db 1"),
         {{49, 0, 7, E::Warning, C::DefinedByKit, "pattern is one of the game's entry points"}}},
        {"a label the included patterns define",
         set(49, "Oval: .db 1"),
         {{49, 0, 4, E::Error, C::DefinedByKit, "Oval is defined in Build\\Patterns.inc"}}},
        {"an equate the included patterns replace",
         set(49, "Oval = 1"),
         {{49, 0, 4, E::Warning, C::DefinedByKit, "the file's Oval takes the place of the level set's"}}},
        {"a label nothing uses",
         set(49, "extra:  .db 1"),
         {{49, 0, 5, E::Information, C::UnusedLabel, "extra is defined but nothing uses it"}}},
        {"a byte too large",
         set(49, "    .db    300,4,3"),
         {{49, 11, 3, E::Warning, C::ByteRange,
           "300 does not fit in a byte (.db holds -128 to 255): the assembler "
           "keeps only its low 8 bits, 44"}}},
        {"a byte too small, in hexadecimal and binary",
         set(49, "    .db    -129, $100, %111111111, 0FFh"),
         {{49, 11, 4, E::Warning, C::ByteRange, "-129 does not fit"},
          {49, 17, 4, E::Warning, C::ByteRange, "$100 does not fit"},
          {49, 23, 10, E::Warning, C::ByteRange, "%111111111 does not fit"}}},
        {"a word too large, a quoted comma between",
         set(49, "    .dw    70000, ',', -32769"),
         {{49, 11, 5, E::Warning, C::WordRange, "keeps only its low 16 bits, 4464"},
          {49, 23, 6, E::Warning, C::WordRange, "-32769 does not fit in a word"}}},
        {"a picture row of seven digits",
         set(67, "    .db    %0001100"),
         {{67, 11, 8, E::Warning, C::PictureRow,
           "row 1 of the picture img_enemy_1 has 7 of 8 binary digits: the game draws it shifted, as %00001100"}}},
        {"a picture row of nine digits",
         set(67, "    .db    %000110001"),
         {{67, 11, 10, E::Warning, C::PictureRow,
           "row 1 of the picture img_enemy_1 has 9 binary digits, 1 more than 8: the game draws it as %00110001"}}},
        {"a picture row with a letter among its digits",
         set(68, "    .db    %0011x100"),
         {{68, 11, 9, E::Error, C::PictureRow, "row 2 of the picture img_enemy_1 is not % and eight binary digits"}}},
        {"a picture row written as a number",
         set(68, "    .db    60"),
         {{68, 11, 2, E::Warning, C::PictureRow,
           "row 2 of the picture img_enemy_1 is written 60: a row is % and "
           "eight binary digits, one a cell (%00111100)"}}},
        {"a picture of seven rows",
         [](QStringList& l) { l.removeAt(74); },
         {{65, 0, 11, E::Warning, C::PictureRows, "the picture img_enemy_1 has 7 of its 8 rows"}}},
        {"a short name",
         set(5, "    .db \"ABC\""),
         {{5, 9, 3, E::Warning, C::NameLength,
           "the level set's name has 3 characters between its quotes, and the "
           "game reads 8: fill it with blanks (\"ABC     \")"}}},
        {"a long name",
         set(5, "    .db \"ABCDEFGHI\""),
         {{5, 9, 9, E::Warning, C::NameLength, "the level set's name has 9 characters"}}},
        {"no name line",
         set(5, "    .dw    lev1"),
         {{5, 0, 0, E::Error, C::LevelSetShape, "the level table comes before any name line"},
          {7, 11, 4, E::Information, C::RecordShape, "level 2: its record is level 1's too"}}},
        {"a control character in a comment",
         set(0, ";Programmed By: Kit\x01Tester"),
         {{0, 19, 1, E::Warning, C::ControlCharacter, "a control character (U+0001) is in the comment"}}},
        {"a control character in the code",
         set(49, "    .db    1\x07"),
         {{49, 12, 1, E::Error, C::ControlCharacter, "a control character (U+0007) is in the line"}}},
        {"a control character in quotes",
         set(49, "    .db    \"a\x1b\""),
         {{49, 13, 1, E::Warning, C::ControlCharacter, "a control character (U+001B) is in the quoted text"}}},
        {"a character the code page has not",
         [](QStringList& l) { l[0] = QStringLiteral(";Programmed By: Kit \u20ac"); },
         {{0, 20, 1, E::Error, C::ForeignCharacter, "\"\u20ac\" is not in the single-byte code page"}}},
        {"an include leading out of the program folder",
         set(51, "    .include \"..\\Patterns.inc\""),
         {{16, 11, 6, E::Error, C::UndefinedName,
           "ZigZag is one of the kit's patterns, but the level set does not "
           "include them"},
          {33, 11, 6, E::Error, C::UndefinedName, "ZigZag is one of the kit's patterns"},
          {51, 13, 17, E::Error, C::Include,
           "cannot include \"..\\Patterns.inc\": the path leads out of the "
           "program folder"}}},
        {"an include that is not alone on its line",
         set(49, "x = 1 .incbin \"Build\\Patterns.inc\""),
         {{49, 0, 1, E::Information, C::UnusedLabel, "x is defined"},
          {49, 6, 7, E::Error, C::Include, "cannot read a file with `.incbin' here"}}},
        {"no patterns include",
         set(51, "    ;.include \"Build\\Patterns.inc\""),
         {{16, 11, 6, E::Error, C::UndefinedName, "add the line .include \"Build\\Patterns.inc\""},
          {33, 11, 6, E::Error, C::UndefinedName, "ZigZag is one of the kit's patterns"}}},
        {"_game_finished before the last level",
         [](QStringList& l) { l.swapItemsAt(11, 12); },
         {{11, 11, 14, E::Warning, C::GameFinished, "_game_finished is not the level table's last entry"}}},
        {"no _game_finished",
         set(12, ""),
         {{11, 0, 0, E::Warning, C::GameFinished, "the level table does not end with _game_finished"}}},
        {"a record the table does not name",
         set(11, ""),
         {{37, 0, 4, E::Warning, C::UnlistedRecord, "the record lev4 is not in the level table"}}},
        {"a record the model does not recognise",
         set(17, "    .db    10,1,4"),
         {{13, 0, 4, E::Information, C::RecordShape, "level 1: the second count line does not match 7 enemies"}}},
        {"instructions name registers, not labels", set(49, "    ld a,(hl)"), {}},
    };
}

} // namespace fixtures
