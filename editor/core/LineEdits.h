#pragma once
// Edits of a text as lines: a range of lines replaced by new lines. The
// level-set operations (core/LevelSetEdits.h) give their changes so; a
// window applies them to its document as one step of its undo stack, the
// command line to the text it saves, and the model follows either.
// Window-free: QtCore only.
#include <QString>
#include <QStringList>

#include <QStringView>

#include <algorithm>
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
// one's line numbers still hold when it is applied; a text document takes
// them as one step of its undo stack in one edit block of a QTextCursor
// (editor/tests/level_set_follow_test.cpp shows how).
using LineEdits = std::vector<LineEdit>;

// Applies edits to the lines of a text.
void ApplyEdits(QStringList& lines, const LineEdits& edits);

// In the three below, `before(k)` is line k of the text the edits were made
// against: a QString or a QStringView that lives while the call does.

// The edits that take the edited text back to the text before: applied to
// the edited text, they give `before`'s lines again.
template <typename Before>
LineEdits InverseEdits(const LineEdits& edits, Before&& before);

// Puts edits (none overlapping another) in order and makes them as small as
// they can be: lines an edit would replace by the same text stay out of it,
// edits that touch are one (at one place, lines that only go in come before
// an edit that replaces the line there, and keep their order among
// themselves), and an edit that changes nothing goes.
template <typename Before>
LineEdits Normalized(LineEdits edits, Before&& before);

// At most `count` edits: the closest ones are joined, the lines between
// them replaced by themselves. For a document whose every edit costs more
// than a line does (a renumbering edits one line of each of thousands of
// records).
template <typename Before>
LineEdits Coalesced(LineEdits edits, int count, Before&& before);

// How many lines the edits change in all (removed and added).
int ChangedLines(const LineEdits& edits);

// ---- templates ----

template <typename Before>
LineEdits InverseEdits(const LineEdits& edits, Before&& before) {
    LineEdits out;
    out.reserve(edits.size());
    int shift = 0;
    for (const LineEdit& e : edits) {
        LineEdit back;
        back.first = e.first + shift;
        back.removed = int(e.lines.size());
        for (int k = 0; k < e.removed; ++k) back.lines << QStringView(before(e.first + k)).toString();
        shift += int(e.lines.size()) - e.removed;
        out.push_back(std::move(back));
    }
    return out;
}

template <typename Before>
LineEdits Normalized(LineEdits edits, Before&& before) {
    // By place; at one place, lines that go in before the line there come first.
    std::stable_sort(edits.begin(), edits.end(), [](const LineEdit& a, const LineEdit& b) {
        return a.first != b.first ? a.first < b.first : (a.removed == 0) > (b.removed == 0);
    });
    LineEdits out;
    out.reserve(edits.size());
    for (LineEdit& e : edits) {
        // The same lines at either end stay as they are.
        qsizetype from = 0, to = e.lines.size();
        while (e.removed > 0 && from < to && QStringView(e.lines[from]) == QStringView(before(e.first))) {
            ++from;
            ++e.first;
            --e.removed;
        }
        while (e.removed > 0 && from < to &&
               QStringView(e.lines[to - 1]) == QStringView(before(e.first + e.removed - 1))) {
            --to;
            --e.removed;
        }
        if (from > 0 || to < e.lines.size()) e.lines = e.lines.mid(from, to - from);
        if (e.removed == 0 && e.lines.isEmpty()) continue;
        if (!out.empty() && out.back().first + out.back().removed == e.first) {
            // Touches the one before (or goes in at the same place): one edit.
            LineEdit& b = out.back();
            b.lines.append(e.lines);
            b.removed += e.removed;
            continue;
        }
        out.push_back(std::move(e));
    }
    return out;
}

template <typename Before>
LineEdits Coalesced(LineEdits edits, int count, Before&& before) {
    count = std::max(count, 1);
    if (int(edits.size()) <= count) return edits;
    // Join across the smallest gaps, as many as it takes.
    std::vector<size_t> gaps(edits.size() - 1);
    for (size_t i = 0; i < gaps.size(); ++i) gaps[i] = i;
    auto gap = [&edits](size_t i) { return edits[i + 1].first - (edits[i].first + edits[i].removed); };
    std::stable_sort(gaps.begin(), gaps.end(), [&gap](size_t a, size_t b) { return gap(a) < gap(b); });
    std::vector<char> join(edits.size(), 0); // join[i]: edit i + 1 joins edit i
    for (size_t k = 0; k < edits.size() - size_t(count); ++k) join[gaps[k]] = 1;
    LineEdits out;
    out.reserve(size_t(count));
    for (size_t i = 0; i < edits.size(); ++i) {
        if (i > 0 && join[i - 1]) {
            LineEdit& b = out.back();
            for (int k = b.first + b.removed; k < edits[i].first; ++k) b.lines << QStringView(before(k)).toString();
            b.lines.append(edits[i].lines);
            b.removed = edits[i].first + edits[i].removed - b.first;
        } else {
            out.push_back(std::move(edits[i]));
        }
    }
    return out;
}

} // namespace vantrel
