/*
 * Turns Patterns.inc text into patterns. Each label opens a pattern and gathers the values of the
 * `.db` lines up to the next label. Finish then turns those values into a step count, the moves
 * and any problem. Also finds the kit's file and builds a pattern's flight path.
 */
#include "core/KitPatterns.h"

#include "core/LevelSetText.h"
#include "core/ProgramFolder.h"
#include "core/SourceLine.h"

#include <QFile>
#include <QFileInfo>

namespace vantrel {
namespace {

// A value as the assembler writes small numbers: decimal, or hexadecimal
// after 0x or $.
bool ReadValue(QStringView text, int& value) {
    // "0x1F" and "$1f" both give 31 and "12" gives 12; an empty or non-numeric piece fails.
    text = text.trimmed();
    bool ok = false;
    if (text.startsWith(u"0x", Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else if (text.startsWith(u'$'))
        value = text.mid(1).toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    return ok;
}

// The first value is the declared count and the rest pair up as (dx, dy). For example, {2, 1, 0,
// -1} gives count 2, the single move (1, 0), and "half a move", because an even number of values
// leaves the last one unpaired. A bad value is reported ahead of every other problem.
void Finish(KitPattern& p, const std::vector<int>& values, bool bad) {
    if (values.empty()) {
        p.problem = QStringLiteral("it has no step count");
        return;
    }
    p.declaredSteps = values.front();
    for (size_t k = 1; k + 1 < values.size(); k += 2) p.steps.emplace_back(values[k], values[k + 1]);
    if (bad)
        p.problem = QStringLiteral("a value is not a number");
    else if (values.size() % 2 == 0)
        p.problem = QStringLiteral("its moves end with half a move");
    else if (p.declaredSteps != int(p.steps.size()))
        p.problem = QStringLiteral("it says %1 steps but has %2").arg(p.declaredSteps).arg(p.steps.size());
}

} // namespace

std::vector<KitPattern> ReadPatterns(const QStringList& lines) {
    std::vector<KitPattern> out;
    std::vector<int> values;
    bool bad = false;
    bool open = false;
    for (int k = 0; k < lines.size(); ++k) {
        const SourceLine line = ReadSourceLine(lines[k]);
        if (!line.label.isEmpty()) {
            if (open) Finish(out.back(), values, bad);
            // Values before the first label belong to no pattern. A `.db` on the label's own line
            // counts, since the same line goes on to the directive check.
            out.push_back({line.label.toString(), k, 0, {}, {}});
            values.clear();
            bad = false;
            open = true;
        }
        if (!open || line.directive.isEmpty()) continue;
        if (!line.IsDirective(".db")) continue;
        for (QStringView piece : line.operand.split(u',')) {
            int value = 0;
            if (ReadValue(piece, value))
                values.push_back(value);
            else
                bad = true;
        }
    }
    // The last pattern has no label after it to close it.
    if (open) Finish(out.back(), values, bad);
    return out;
}

std::vector<KitPattern> ReadPatternsFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return {};
    }
    return ReadPatterns(DecodeLevelSet(file.readAll()).split(QLatin1Char('\n')));
}

QString KitPatternsPath() {
    QStringList candidates{ProgramFolder::BuildPath()};
    candidates << ProgramFolder::KitImages();
    for (const QString& folder : candidates) {
        const QString path = folder + QStringLiteral("/Patterns.inc");
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

QStringList PatternNames(const std::vector<KitPattern>& patterns) {
    QStringList names;
    for (const KitPattern& p : patterns) names << p.name;
    return names;
}

// Moves (1, 0) then (0, 2) give (0, 0), (1, 0), (1, 2).
std::vector<QPoint> FlightPath(const KitPattern& pattern) {
    std::vector<QPoint> path{QPoint(0, 0)};
    for (const QPoint& step : pattern.steps) path.push_back(path.back() + step);
    return path;
}

} // namespace vantrel
