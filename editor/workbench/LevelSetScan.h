#pragma once
// Reading a level-set source line by line for the workbench: labels,
// directives, the 8 by 8 pictures (an `8,8` size line followed by eight
// `%bbbbbbbb` rows) and the outline's entries (the level table, levels,
// pictures, the boss's labels and any other label), in file order.
//
// Everything here works on plain lines, so the same rules serve a whole
// text (tests, a first reading) and a few lines around a change.
#include "core/SourceLine.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace vantrel {

// The rows of a picture whose size line is line `sizeLine` of `lines`; rows
// past the end of the text are invalid.
std::array<PictureRow, 8> PictureRows(const QStringList& lines, int sizeLine);

enum class OutlineKind { LevelTable, Level, Boss, Picture, Label };

struct OutlineEntry {
    int line = 0; // 0-based: the label's line, or the table's first line
    OutlineKind kind = OutlineKind::Label;
    QString name;      // the label; empty for the level table and an unnamed picture
    int sizeLine = -1; // pictures: the size line; its eight rows follow it
    // The last line that belongs to the entry (a picture's last row).
    int LastLine() const { return kind == OutlineKind::Picture ? sizeLine + 8 : line; }
    bool operator==(const OutlineEntry&) const = default;
};

// How far an entry's lines reach around the entry's own line: a label may
// stand up to kLookAround blank or comment lines above its picture's size
// line, whose eight rows follow it.
inline constexpr int kLookAround = 4;
inline constexpr int kEntryReachBack = kLookAround;
inline constexpr int kEntryReachAhead = kLookAround + 8;

// The text's lines as the scanner reads them: `at(k)` is line k for
// 0 <= k < count (only lines within the reach of the line asked about are read).
struct LineSource {
    int count = 0;
    std::function<QStringView(int)> at;
};

// The outline entry that starts on line i, if any.
std::optional<OutlineEntry> EntryAt(const LineSource& lines, int i);

// Every entry of a text, in file order.
std::vector<OutlineEntry> ScanOutline(const QStringList& lines);

// The pictures alone, in file order.
std::vector<OutlineEntry> FindPictures(const QStringList& lines);

// What the outline shows for an entry: its label, or "Level table" and
// "(picture)" for the two kinds that have none.
QString DisplayName(const OutlineEntry& entry);
QString KindName(OutlineKind kind); // "Level table", "Level", "Boss", "Picture", "Label"

// The boss's two halves: a picture named STEM + "l" pairs with STEM + "r"
// (bossl and bossr, as the wizard writes them). The other half's name, or
// an empty text for a name that is no half.
QString PartnerHalf(const QString& name);
bool IsLeftHalf(const QString& name);

} // namespace vantrel
