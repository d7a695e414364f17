#pragma once
// Edits of a text as lines: a range of lines replaced by new lines. The
// level-set operations (core/LevelSetEdits.h) give their changes so; a
// window applies them to its document as one step of its undo stack, the
// command line to the text it saves, and the model follows either.
// Window-free: QtCore only.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vantrel {

struct LineEdit {
    int first = 0;     // the first line replaced, 0-based, in the text before any of the edits
    int removed = 0;   // how many lines go (0: the new lines go in before line `first`)
    QStringList lines; // the lines that take their place
    bool operator==(const LineEdit&) const = default;
};

// Edits in ascending order of `first`, none overlapping or touching another,
// all against the same text. Apply them from the last to the first and each
// one's line numbers still hold when it is applied.
using LineEdits = std::vector<LineEdit>;

// Applies edits to the lines of a text.
void ApplyEdits(QStringList& lines, const LineEdits& edits);

// The edits that take the edited text back to the text before: applied to
// the edited text, they give `before`'s lines again. `before(k)` is line k
// of the text the edits were made against.
LineEdits InverseEdits(const LineEdits& edits, const std::function<QString(int)>& before);

// Puts edits (none overlapping another) in order and makes them as small as
// they can be: edits that touch are one (at one place, lines that only go
// in come before an edit that replaces the line there, and keep their
// order among themselves), lines an edit would replace by the same text
// stay out of it, and an edit that changes nothing goes. `before(k)` as above.
LineEdits Normalized(LineEdits edits, const std::function<QString(int)>& before);

// At most `count` edits: the closest ones are joined, the lines between
// them replaced by themselves. For a document whose every edit costs more
// than a line does (a renumbering edits one line of each of thousands of
// records).
LineEdits Coalesced(LineEdits edits, int count, const std::function<QString(int)>& before);

// How many lines the edits change in all (removed and added).
int ChangedLines(const LineEdits& edits);

} // namespace vantrel
