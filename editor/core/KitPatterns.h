#pragma once
// The enemy flight patterns of the build kit's Patterns.inc, which custom
// level sets include: each pattern's label, its step count and its steps,
// one (dx, dy) move in pixels per step, x to the right and y downwards. A
// panel lists them beside the level set's own labels and draws each one's
// flight path; the level operations check a new pattern's name against
// them. Window-free: QtCore only.
#include <QPoint>
#include <QString>
#include <QStringList>

#include <vector>

namespace vantrel {

struct KitPattern {
    QString name;
    int line = 0;              // the label's line, 0-based
    int declaredSteps = 0;     // the step count its first byte gives
    std::vector<QPoint> steps; // the moves, in order
    // Why the pattern is not as the format says (a count that differs from
    // its moves, half a move at the end, a value that is no number); empty
    // when it is.
    QString problem;
};

// The patterns of a text in Patterns.inc's format: a label ("Name:"), then
// `.db` lines whose first value is the step count and whose other values
// are the moves, x and y by turns, up to the next label. Blank and comment
// lines may stand between.
std::vector<KitPattern> ReadPatterns(const QStringList& lines);

// The same from a file; nothing, and why in *error, when it cannot be read.
std::vector<KitPattern> ReadPatternsFile(const QString& path, QString* error = nullptr);

// The kit's Patterns.inc: the program folder's Build/Patterns.inc, or when
// that is not there the installed kit's. Empty when there is none.
QString KitPatternsPath();

// The names of the patterns, in file order.
QStringList PatternNames(const std::vector<KitPattern>& patterns);

// Where a wave that starts at (0, 0) is after each step: one point more
// than there are steps, the start first. The moves of a good pattern add up
// to (0, 0), so its path ends where it began.
std::vector<QPoint> FlightPath(const KitPattern& pattern);

} // namespace vantrel
