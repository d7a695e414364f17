/*
 * Builds a unified difference of two texts split into lines at "\n". Lines the texts share at
 * their start and end are cut off first, except for up to `context` of them kept on each side.
 * Only the middle goes to dtl, whose hunks are renumbered into the full texts' line numbers. When
 * both middles exceed `compareLines`, a single Note says where the texts part instead of comparing
 * them. DifferenceText turns the result back into marked text, dropping the hunk headers and
 * notes.
 */
#include "core/TextDifference.h"

#include <dtl/dtl.hpp>

#include <algorithm>

namespace vantrel {
namespace {

using Lines = std::vector<QStringView>;

Lines SplitLines(QStringView text) {
    Lines lines;
    for (QStringView line : text.tokenize(u'\n')) lines.push_back(line);
    // A last line end ends the last line; it starts none.
    if (!lines.empty() && text.endsWith(u'\n')) lines.pop_back();
    return lines;
}

} // namespace

std::vector<DifferenceLine> CompareTexts(QStringView first, QStringView second, int context, int compareLines) {
    using Kind = DifferenceLine::Kind;
    const Lines a = SplitLines(first), b = SplitLines(second);
    // The lines both start and end with need no comparing.
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    std::vector<DifferenceLine> out;
    // Equal texts, by lines, give an empty result.
    if (head == a.size() && head == b.size()) return out;
    // With context 3 and a shared head of 10 lines, the first 7 lines are dropped and 3 stay as
    // leading context. The offset then becomes 7.
    const size_t keepHead = std::min(head, size_t(context)), keepTail = std::min(tail, size_t(context));
    const Lines middleA(a.begin() + long(head - keepHead), a.end() - long(tail - keepTail));
    const Lines middleB(b.begin() + long(head - keepHead), b.end() - long(tail - keepTail));
    const long long offset = (long long)(head - keepHead);

    // Both middles must exceed the limit. A huge change against a short one is still compared line
    // by line.
    if (middleA.size() > size_t(compareLines) && middleB.size() > size_t(compareLines)) {
        out.push_back({Kind::Note, QStringLiteral("The texts are alike up to line %1 and from %2 lines before their "
                                                  "ends; between, %3 and %4 lines differ too much to be compared "
                                                  "line by line.")
                                       .arg(head)
                                       .arg(tail)
                                       .arg(a.size() - head - tail)
                                       .arg(b.size() - head - tail)});
        return out;
    }
    dtl::Diff<QStringView, Lines> diff(middleA, middleB);
    // Lets dtl compare very long middles.
    diff.onHuge();
    diff.compose();
    diff.composeUnifiedHunks();
    for (const auto& hunk : diff.getUniHunks()) {
        // dtl counts lines from the start of the middle, so the dropped head lines are added back.
        // A start of 0 is left as is.
        out.push_back({Kind::Hunk, QStringLiteral("@@ -%1,%2 +%3,%4 @@")
                                       .arg(hunk.a + (hunk.a > 0 ? offset : 0))
                                       .arg(hunk.b)
                                       .arg(hunk.c + (hunk.c > 0 ? offset : 0))
                                       .arg(hunk.d)});
        for (const auto& e : hunk.common[0]) out.push_back({Kind::Same, e.first.toString()});
        for (const auto& e : hunk.change) {
            // Change entries that are neither deletions nor additions are the context dtl keeps
            // inside the hunk.
            const Kind kind = e.second.type == dtl::SES_DELETE ? Kind::OnlyFirst
                              : e.second.type == dtl::SES_ADD  ? Kind::OnlySecond
                                                               : Kind::Same;
            out.push_back({kind, e.first.toString()});
        }
        for (const auto& e : hunk.common[1]) out.push_back({Kind::Same, e.first.toString()});
    }
    return out;
}

QString DifferenceText(const std::vector<DifferenceLine>& lines) {
    QString text;
    for (const DifferenceLine& l : lines) {
        switch (l.kind) {
        case DifferenceLine::Kind::Hunk:
        case DifferenceLine::Kind::Note: break;
        // Headers and notes get no mark, and their text is still written as a line.
        case DifferenceLine::Kind::Same: text += QLatin1Char(' '); break;
        case DifferenceLine::Kind::OnlyFirst: text += QLatin1Char('-'); break;
        case DifferenceLine::Kind::OnlySecond: text += QLatin1Char('+'); break;
        }
        text += l.text + QLatin1Char('\n');
    }
    return text;
}

} // namespace vantrel
