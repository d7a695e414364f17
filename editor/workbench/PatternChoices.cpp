/*
 * Builds the list of patterns the Levels panel offers and draws each one's flight path as an icon.
 * Kit() reads the kit's pattern file on its first call, and Reload reads it again only when its
 * path or modification time has changed. Choices and Find combine those kit patterns with labels
 * from the level set model; a set label's steps are read from the lines that follow its single
 * definition. Icons are cached in icons_ under the pattern's name, with kit ones prefixed "kit:",
 * so Forget can drop the set's icons and keep the kit's, while a changed kit file clears them all.
 */
#include "workbench/PatternChoices.h"

#include "core/WizardShapes.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <algorithm>
#include <set>

namespace vantrel {
namespace {

namespace ws = WizardShapes;

// The labels the wizard gives its own parts (levK included): no patterns.
bool IsWizardLabel(const QString& name) {
    for (const char* label :
         {ws::Shop, ws::GameFinished, ws::BossDataLabel, ws::EnemyImageLabel, ws::BossLeftLabel, ws::BossRightLabel})
        if (name == QLatin1String(label)) return true;
    // "lev" followed by an integer is a level label the wizard writes: "lev12" matches, "levels"
    // fails toInt, and "lev" alone fails the length check.
    if (name.size() > 3 && name.startsWith(QLatin1String("lev"))) {
        bool number = false;
        name.mid(3).toInt(&number);
        return number;
    }
    return false;
}

// A non-empty problem means the steps could not be parsed, so the note gives that reason instead
// of a step count.
QString StepsNote(const KitPattern& p) {
    return p.problem.isEmpty() ? QStringLiteral("%1 steps").arg(p.steps.size())
                               : QStringLiteral("its steps cannot be read: %1").arg(p.problem);
}

} // namespace

const std::vector<KitPattern>& PatternChoices::Kit() {
    // Asked for by every cell a table paints: the file is looked at only on Reload.
    if (!read_) Reload();
    return kit_;
}

void PatternChoices::Reload() {
    // Set even when no path is found, so a kit with no file is not looked for again on every Kit()
    // call.
    read_ = true;
    const QString path = KitPatternsPath();
    // An empty path gives a null stamp; the cache and icons are kept only while both the path and
    // the stamp match the last read.
    const QDateTime stamp = path.isEmpty() ? QDateTime() : QFileInfo(path).lastModified();
    if (path != path_ || stamp != stamp_) {
        path_ = path;
        stamp_ = stamp;
        kit_ = path.isEmpty() ? std::vector<KitPattern>() : ReadPatternsFile(path);
        // All icons go, since a kit pattern's steps may have changed under the same name.
        icons_.clear();
    }
}

QStringList PatternChoices::KitNames() { return PatternNames(Kit()); }

std::optional<KitPattern> PatternChoices::SetPattern(const LevelSetModel& model, const QString& name) const {
    const std::span<const int> defs = model.Labels().Definitions(name);
    // Only a label defined exactly once is read; a missing or duplicate definition yields no
    // steps.
    if (defs.size() != 1) return std::nullopt;
    // A pattern is its label and a few `.db` lines: read up to the next label.
    const int first = defs.front();
    const QStringList lines = model.Lines(first, std::min(64, model.LineCount() - first));
    std::vector<KitPattern> read = ReadPatterns(lines);
    // The first pattern parsed must carry this very name, otherwise the lines at the definition
    // did not begin this pattern.
    if (read.empty() || read.front().name != name) return std::nullopt;
    return read.front();
}

std::vector<PatternChoice> PatternChoices::Choices(const LevelSetModel& model) {
    std::vector<PatternChoice> out;
    std::set<QString> kitNames;
    for (const KitPattern& p : Kit()) {
        out.push_back({p.name, PatternChoice::Source::Kit, p,
                       QStringLiteral("%1: a pattern of the build kit (Patterns.inc), %2").arg(p.name, StepsNote(p))});
        // Remembered so that a set label or level pattern with a kit name is not offered twice.
        kitNames.insert(p.name);
    }
    // The set's own labels that are no part the wizard writes, and the
    // patterns its levels name, by name.
    std::set<QString> own;
    // Skips labels that are only referenced, those the kit already has, and the wizard's own part
    // labels.
    model.Labels().ForEach([&](const LabelIndex::Entry& entry) {
        if (entry.definitions.isEmpty() || kitNames.count(entry.name) || IsWizardLabel(entry.name)) return;
        if (model.LevelAtLine(entry.definitions.front()) >= 0) return; // a level's record
        own.insert(entry.name);
    });
    // Picture labels are not patterns, even when nothing else excludes them.
    for (const PictureInfo& picture : model.Pictures()) own.erase(picture.label);
    for (const LevelInfo& l : model.Levels())
        if (l.pattern && !kitNames.count(*l.pattern)) own.insert(*l.pattern);
    for (const QString& name : own) out.push_back(Find(model, name));
    out.push_back({QString::fromLatin1(ws::NoPattern), PatternChoice::Source::None, std::nullopt,
                   QStringLiteral("No Pattern: the enemies fly no pattern")});
    return out;
}

PatternChoice PatternChoices::Find(const LevelSetModel& model, const QString& name) {
    // An empty name is treated as "No Pattern", as is the literal label.
    if (name.isEmpty() || name == QLatin1String(ws::NoPattern))
        return {QString::fromLatin1(ws::NoPattern), PatternChoice::Source::None, std::nullopt,
                QStringLiteral("No Pattern: the enemies fly no pattern")};
    for (const KitPattern& p : Kit())
        if (p.name == name)
            return {name, PatternChoice::Source::Kit, p,
                    QStringLiteral("%1: a pattern of the build kit (Patterns.inc), %2").arg(name, StepsNote(p))};
    if (model.Labels().Definitions(name).empty())
        return {name, PatternChoice::Source::Missing, std::nullopt,
                QStringLiteral("%1: neither the build kit's Patterns.inc nor the level set defines it").arg(name)};
    // A label defined more than once, or whose lines do not parse, is still a set pattern, only
    // without steps or a step count.
    std::optional<KitPattern> steps = SetPattern(model, name);
    const QString note = steps ? QStringLiteral("%1: a label of the level set, %2").arg(name, StepsNote(*steps))
                               : QStringLiteral("%1: a label of the level set").arg(name);
    return {name, PatternChoice::Source::LevelSet, std::move(steps), note};
}

QIcon PatternChoices::Icon(const PatternChoice& choice, const QPalette& palette) {
    // No steps, unreadable steps or an empty path give a null icon, which is not cached.
    if (!choice.steps || !choice.steps->problem.isEmpty() || choice.steps->steps.empty()) return {};
    const QString key =
        (choice.source == PatternChoice::Source::Kit ? QStringLiteral("kit:") : QString()) + choice.name;
    auto it = icons_.find(key);
    if (it == icons_.end()) it = icons_.insert(key, FlightPathIcon(*choice.steps, palette, IconSize()));
    return *it;
}

void PatternChoices::Forget() {
    // erase returns the next iterator; only the set's entries, those without the "kit:" prefix,
    // are dropped.
    for (auto it = icons_.begin(); it != icons_.end();)
        it = it.key().startsWith(QLatin1String("kit:")) ? std::next(it) : icons_.erase(it);
}

QIcon FlightPathIcon(const KitPattern& pattern, const QPalette& palette, QSize size) {
    const std::vector<QPoint> path = FlightPath(pattern);
    // Each point counts as a 1x1 cell, so bounds.width() - 1 is the span in path units.
    QRect bounds(path.front(), QSize(1, 1));
    for (const QPoint& p : path) bounds = bounds.united(QRect(p, QSize(1, 1)));
    QPixmap pixmap(size * 2); // drawn for a screen of twice the density, shown at `size`
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The path fits the picture, keeping its proportions, with a margin.
    const double margin = 3;
    // Example: size 36x16 and points over x 0..10, y 0..4 give min(30/10, 10/4) = 2.5, offset
    // (5.5, 3), centring the path. max(1, …) keeps a single point or straight line from dividing
    // by zero.
    const double scale = std::min((size.width() - 2 * margin) / std::max(1, bounds.width() - 1),
                                  (size.height() - 2 * margin) / std::max(1, bounds.height() - 1));
    const QPointF offset((size.width() - (bounds.width() - 1) * scale) / 2 - bounds.left() * scale,
                         (size.height() - (bounds.height() - 1) * scale) / 2 - bounds.top() * scale);
    auto at = [&](const QPoint& p) { return QPointF(p) * scale + offset; };
    QPainterPath line(at(path.front()));
    for (size_t k = 1; k < path.size(); ++k) line.lineTo(at(path[k]));
    painter.setPen(QPen(palette.color(QPalette::Text), 1.25, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(line);
    // Where a wave sets out.
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(QPalette::Highlight));
    painter.drawEllipse(at(path.front()), 2.5, 2.5);
    painter.end();
    return QIcon(pixmap);
}

} // namespace vantrel
