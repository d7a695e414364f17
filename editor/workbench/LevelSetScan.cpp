/*
 * Sorts a level-set source into outline entries by reading each line with ReadSourceLine and
 * looking a few lines around it. EntryAt decides for one line: a labelled line becomes a picture,
 * level, boss or plain label entry, an unlabelled size line becomes an unnamed picture unless a
 * bare label above claims it, and a `.dw` after a quoted `.db` marks the level table. ScanOutline
 * runs EntryAt over every line through a LineSource that wraps a QStringList, and FindPictures
 * keeps only the pictures. The remaining helpers name entries and pair the boss's halves by their
 * last letter.
 */
#include "workbench/LevelSetScan.h"

namespace vantrel {
namespace {

bool IsLevelName(QStringView name) {
    // The check is case-sensitive: "lev" and at least one more character, all digits. So "lev12"
    // is a level name, while "lev", "lev1a" and "Lev3" are not.
    if (name.size() < 4 || !name.startsWith(u"lev")) return false;
    for (QChar c : name.mid(3))
        if (!c.isDigit()) return false;
    return true;
}

bool LooksLikePictureRow(const SourceLine& l) { return l.IsDirective(".db") && l.operand.startsWith(u'%'); }

// A size line with at least one row-like line among the eight after it.
bool IsPictureAt(const LineSource& lines, int i, const SourceLine& l) {
    if (!IsPictureSizeLine(l)) return false;
    // One row-like line among the next eight, stopping at the end of the text, is enough. The rows
    // themselves need not all be well formed.
    for (int k = i + 1; k <= i + 8 && k < lines.count; ++k)
        if (LooksLikePictureRow(ReadSourceLine(lines.at(k)))) return true;
    return false;
}

// The first line from `from` in steps of `step` (at most kLookAround lines)
// that is not blank or a comment, or -1.
int NextSignificant(const LineSource& lines, int from, int step) {
    for (int k = from, n = 0; n < kLookAround && k >= 0 && k < lines.count; k += step, ++n)
        if (!ReadSourceLine(lines.at(k)).IsBlank()) return k;
    return -1;
}

} // namespace

std::array<PictureRow, 8> PictureRows(const QStringList& lines, int sizeLine) {
    // Rows whose line lies outside the text keep their value-initialized state.
    std::array<PictureRow, 8> rows{};
    for (int r = 0; r < 8; ++r) {
        const int k = sizeLine + 1 + r;
        if (k >= 0 && k < lines.size()) rows[r] = ReadPictureRow(lines[k]);
    }
    return rows;
}

std::optional<OutlineEntry> EntryAt(const LineSource& lines, int i) {
    const SourceLine l = ReadSourceLine(lines.at(i));
    if (!l.label.isEmpty()) {
        OutlineEntry e;
        e.line = i;
        e.name = l.label.toString();
        // A label on the size line itself names that picture, so the size line is the entry's own
        // line.
        if (IsPictureAt(lines, i, l)) {
            e.kind = OutlineKind::Picture;
            e.sizeLine = i;
        } else if (l.directive.isEmpty() && l.operand.isEmpty()) {
            // A label on a line of its own names the picture whose size line
            // comes next (blank and comment lines between).
            const int k = NextSignificant(lines, i + 1, +1);
            if (k >= 0) {
                const SourceLine next = ReadSourceLine(lines.at(k));
                // The following line must carry no label of its own, because a labelled size line
                // is its own entry.
                if (next.label.isEmpty() && IsPictureAt(lines, k, next)) {
                    e.kind = OutlineKind::Picture;
                    e.sizeLine = k;
                }
            }
        }
        // The tests run in order and "boss" ignores case: "lev3" becomes Level, "BossL" becomes
        // Boss, and "lev" or "title" becomes Label.
        if (e.kind != OutlineKind::Picture)
            e.kind = IsLevelName(l.label)                               ? OutlineKind::Level
                     : l.label.startsWith(u"boss", Qt::CaseInsensitive) ? OutlineKind::Boss
                                                                        : OutlineKind::Label;
        return e;
    }
    if (IsPictureAt(lines, i, l)) {
        // Named by a label line above it, whose entry it is; otherwise unnamed.
        const int k = NextSignificant(lines, i - 1, -1);
        if (k >= 0) {
            const SourceLine above = ReadSourceLine(lines.at(k));
            // The bare label above has its own entry with sizeLine pointing here, so returning
            // nothing keeps the picture from being listed twice. Both directions look the same
            // kLookAround lines.
            if (!above.label.isEmpty() && above.directive.isEmpty() && above.operand.isEmpty()) return std::nullopt;
        }
        return OutlineEntry{i, OutlineKind::Picture, QString(), i};
    }
    if (l.IsDirective(".dw")) {
        // The level table follows the name line (.db "NAME    ").
        const int k = NextSignificant(lines, i - 1, -1);
        if (k >= 0) {
            const SourceLine above = ReadSourceLine(lines.at(k));
            // A `.dw` counts as the level table only when its nearest significant line above is a
            // `.db` with a quoted operand.
            if (above.IsDirective(".db") && above.operand.startsWith(u'"'))
                return OutlineEntry{i, OutlineKind::LevelTable, QString(), -1};
        }
    }
    return std::nullopt;
}

namespace {
LineSource SourceOf(const QStringList& lines) {
    // The lambda holds `lines` by reference, so the source is valid only while the list lives.
    // ScanOutline keeps it local for that reason.
    return {int(lines.size()), [&lines](int k) { return QStringView(lines[k]); }};
}
} // namespace

std::vector<OutlineEntry> ScanOutline(const QStringList& lines) {
    std::vector<OutlineEntry> out;
    const LineSource source = SourceOf(lines);
    for (int i = 0; i < source.count; ++i)
        if (auto e = EntryAt(source, i)) out.push_back(*std::move(e));
    return out;
}

std::vector<OutlineEntry> FindPictures(const QStringList& lines) {
    std::vector<OutlineEntry> out;
    // The temporary vector lives until the loop ends, so its entries can be moved out.
    for (OutlineEntry& e : ScanOutline(lines))
        if (e.kind == OutlineKind::Picture) out.push_back(std::move(e));
    return out;
}

QString KindName(OutlineKind kind) {
    switch (kind) {
    case OutlineKind::LevelTable: return QStringLiteral("Level table");
    case OutlineKind::Level: return QStringLiteral("Level");
    case OutlineKind::Boss: return QStringLiteral("Boss");
    case OutlineKind::Picture: return QStringLiteral("Picture");
    case OutlineKind::Label: return QStringLiteral("Label");
    }
    // This line is reached only for a value that is none of the enumerators.
    return {};
}

QString DisplayName(const OutlineEntry& entry) {
    if (!entry.name.isEmpty()) return entry.name;
    return entry.kind == OutlineKind::LevelTable ? QStringLiteral("Level table") : QStringLiteral("(picture)");
}

// The test is case-sensitive: "bossl" counts, while "l" and "BOSSL" do not.
bool IsLeftHalf(const QString& name) { return name.size() > 1 && name.endsWith(u'l'); }

QString PartnerHalf(const QString& name) {
    if (name.size() < 2) return {};
    // For example, "bossl" gives "bossr" and "bossr" gives "bossl". A one-letter name or any other
    // ending gives an empty text.
    if (name.endsWith(u'l')) return name.chopped(1) + u'r';
    if (name.endsWith(u'r')) return name.chopped(1) + u'l';
    return {};
}

} // namespace vantrel
