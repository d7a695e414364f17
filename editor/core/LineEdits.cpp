#include "core/LineEdits.h"

#include <algorithm>

namespace vantrel {

void ApplyEdits(QStringList& lines, const LineEdits& edits) {
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        lines.remove(it->first, it->removed);
        for (qsizetype k = 0; k < it->lines.size(); ++k) lines.insert(it->first + k, it->lines[k]);
    }
}

LineEdits InverseEdits(const LineEdits& edits, const std::function<QString(int)>& before) {
    LineEdits out;
    out.reserve(edits.size());
    int shift = 0;
    for (const LineEdit& e : edits) {
        LineEdit back;
        back.first = e.first + shift;
        back.removed = int(e.lines.size());
        for (int k = 0; k < e.removed; ++k) back.lines << before(e.first + k);
        shift += int(e.lines.size()) - e.removed;
        out.push_back(std::move(back));
    }
    return out;
}

LineEdits Normalized(LineEdits edits, const std::function<QString(int)>& before) {
    // By place; at one place, lines that go in before the line there come first.
    std::stable_sort(edits.begin(), edits.end(), [](const LineEdit& a, const LineEdit& b) {
        return a.first != b.first ? a.first < b.first : (a.removed == 0) > (b.removed == 0);
    });
    LineEdits out;
    out.reserve(edits.size());
    for (LineEdit& e : edits) {
        // The same lines at either end stay as they are.
        while (e.removed > 0 && !e.lines.isEmpty() && e.lines.front() == before(e.first)) {
            e.lines.removeFirst();
            ++e.first;
            --e.removed;
        }
        while (e.removed > 0 && !e.lines.isEmpty() && e.lines.back() == before(e.first + e.removed - 1)) {
            e.lines.removeLast();
            --e.removed;
        }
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

LineEdits Coalesced(LineEdits edits, int count, const std::function<QString(int)>& before) {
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
            const int end = b.first + b.removed;
            for (int k = end; k < edits[i].first; ++k) b.lines << before(k);
            b.lines.append(edits[i].lines);
            b.removed = edits[i].first + edits[i].removed - b.first;
        } else {
            out.push_back(std::move(edits[i]));
        }
    }
    return out;
}

int ChangedLines(const LineEdits& edits) {
    int n = 0;
    for (const LineEdit& e : edits) n += e.removed + int(e.lines.size());
    return n;
}

} // namespace vantrel
