#pragma once
// The names a level set may use without defining them: the game's entry
// points of the kit's Build/Tools/Corvane.inc, which the kit assembles in
// front of every level set, and the labels of the files the set includes
// (the kit's patterns in Build/Patterns.inc above all). The checks of a
// level set (core/LevelSetChecks.h) and its label tools read them here, from
// the program folder, or from the installed kit when the program folder has
// none. Window-free: QtCore only.
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace vantrel {

// A name a kit file defines, and where.
struct KitName {
    QString name;
    QString file;         // as a level set names it: "Build\Patterns.inc", "Build\Tools\Corvane.inc"
    QString path;         // the file on disk
    int line = 0;         // 0-based
    bool pattern = false; // one of Patterns.inc's flight patterns
};

class KitFiles {
public:
    // Nothing known: no entry points, no includes (the checks then leave
    // undefined names alone, and say why).
    KitFiles() = default;

    // The kit as the program folder `programFolder` has it (or, for a part it
    // lacks, the installed kit: core/ProgramFolder.h's KitImages).
    static KitFiles Read(const QString& programFolder);
    // The program folder the editor uses (ProgramFolder::AppPath()).
    static KitFiles ReadForEditor();

    // The folder include paths are taken relative to; empty when unknown.
    const QString& ProgramFolder() const { return programFolder_; }
    // Whether Corvane.inc was read: only then are undefined names reported.
    bool EntryPointsKnown() const { return entryPointsKnown_; }
    const QString& CorvanePath() const { return corvanePath_; }

    // An entry point of Corvane.inc, always known to the assembler.
    const KitName* EntryPoint(const QString& name) const;
    // A pattern of Build/Patterns.inc (known to the assembler once the set
    // includes that file).
    const KitName* Pattern(const QString& name) const;
    QStringList PatternNames() const; // in file order
    QStringList EntryPointNames() const;

    // The names a file a level set includes defines, by the include's path
    // as written ("Build\Patterns.inc"); null when the path names no file in
    // the program folder. Files are read once and again when they change.
    struct Included {
        QString path; // the file on disk
        std::vector<KitName> names;
        QHash<QString, int> byName; // index into names
        bool patternsFile = false;  // the kit's Patterns.inc
    };
    const Included* Include(const QString& written) const;

    // The written path of the kit's patterns file, as the wizard writes it.
    static QString PatternsInclude() { return QStringLiteral("Build\\Patterns.inc"); }

private:
    QString programFolder_;
    bool entryPointsKnown_ = false;
    QString corvanePath_;
    std::vector<KitName> entryPoints_;
    std::vector<KitName> patterns_;
    QHash<QString, int> entryIndex_, patternIndex_;
    // Read includes, by written path (the cache is shared by copies).
    struct Cache {
        struct Entry {
            QDateTime modified;
            qint64 size = -1;
            std::shared_ptr<Included> file;
        };
        QHash<QString, Entry> files;
    };
    std::shared_ptr<Cache> cache_ = std::make_shared<Cache>();
};

// The names a text defines ("Name:" or "Name" in the first column, or with
// .equ/.set), with their lines; for a kit file.
std::vector<KitName> NamesDefined(const QStringList& lines, const QString& file, const QString& path);

} // namespace vantrel
