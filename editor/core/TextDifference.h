#pragma once
// The difference between two texts, line by line, as a unified difference
// ("@@ -a,b +c,d @@", lines of context, lines of the first text only and of
// the second only): what the level-set window shows when the file on disk
// and the window's text have parted. Lines are compared by dtl, Debian's
// diff template library.
#include <QString>
#include <QStringView>
#include <vector>

namespace vantrel {

struct DifferenceLine {
    enum class Kind { Hunk, Same, OnlyFirst, OnlySecond, Note };
    Kind kind = Kind::Same;
    QString text; // without the "-", "+" or " " in front
    bool operator==(const DifferenceLine&) const = default;
};

// The hunks of the difference, `context` lines of context around each
// change; none when the texts are the same. Texts whose differing middles
// (what is left between the lines they start and end with alike) are both
// longer than `compareLines` lines are not compared line by line: a note
// says where they part instead.
std::vector<DifferenceLine> CompareTexts(QStringView first, QStringView second, int context = 3,
                                         int compareLines = 50000);

// The difference as text, each line with its mark ("-", "+", " ").
QString DifferenceText(const std::vector<DifferenceLine>& lines);

} // namespace vantrel
