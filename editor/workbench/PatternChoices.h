#pragma once
// The patterns a plain level may fly, as the Levels panel offers them: the
// build kit's patterns from its Patterns.inc, the labels the level set
// defines for patterns of its own, and "No Pattern"; each with its flight
// path drawn from its steps (core/KitPatterns.h) when they can be read.
#include "core/KitPatterns.h"
#include "core/LevelSetModel.h"

#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QString>

#include <optional>
#include <vector>

class QPalette;

namespace vantrel {

struct PatternChoice {
    enum class Source {
        Kit,      // the kit's Patterns.inc
        LevelSet, // a label the level set defines
        Missing,  // a level names it, and nothing defines it
        None,     // "No Pattern"
    };
    QString name; // the label; "No Pattern" for none
    Source source = Source::None;
    std::optional<KitPattern> steps; // when its steps can be read
    QString note;                    // a sentence for a tip or a screen reader
};

class PatternChoices {
public:
    // The kit's patterns: its Patterns.inc (KitPatternsPath()), read when
    // first asked for and again by Reload when that file changed; none when
    // there is none.
    const std::vector<KitPattern>& Kit();
    QStringList KitNames();
    // Looks at the kit's file again (a pattern list opened, a level set
    // opened): read again when it changed.
    void Reload();

    // Every pattern to offer for the level set: the kit's, in file order,
    // then the set's own labels and the patterns its levels name that
    // nothing defines, by name, then "No Pattern".
    std::vector<PatternChoice> Choices(const LevelSetModel& model);
    // The one of `name` (a kit pattern, a label of the set, or one nothing defines).
    PatternChoice Find(const LevelSetModel& model, const QString& name);

    // The flight path of a pattern, drawn in the palette's text colour with
    // its start marked in the highlight colour; cached by name until
    // Forget() (kit patterns stay).
    QIcon Icon(const PatternChoice& choice, const QPalette& palette);
    // The level set changed: its own patterns are read again when asked for.
    void Forget();

    // The size the paths are drawn at.
    static QSize IconSize() { return {36, 16}; }

private:
    std::optional<KitPattern> SetPattern(const LevelSetModel& model, const QString& name) const;

    bool read_ = false;
    QString path_;
    QDateTime stamp_;
    std::vector<KitPattern> kit_;
    QHash<QString, QIcon> icons_; // by name; kit patterns by "kit:" + name
};

// A pattern's flight path as a picture of `size`.
QIcon FlightPathIcon(const KitPattern& pattern, const QPalette& palette, QSize size);

} // namespace vantrel
