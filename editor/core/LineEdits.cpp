#include "core/LineEdits.h"

namespace vantrel {

void ApplyEdits(QStringList& lines, const LineEdits& edits) {
    // One pass, so that thousands of edits cost what one long one does.
    QStringList out;
    out.reserve(lines.size());
    qsizetype at = 0;
    for (const LineEdit& e : edits) {
        for (; at < e.first; ++at) out << std::move(lines[at]);
        out << e.lines;
        at = e.first + e.removed;
    }
    for (; at < lines.size(); ++at) out << std::move(lines[at]);
    lines = std::move(out);
}

int ChangedLines(const LineEdits& edits) {
    int n = 0;
    for (const LineEdit& e : edits) n += e.removed + int(e.lines.size());
    return n;
}

} // namespace vantrel
