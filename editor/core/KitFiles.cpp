/*
 * Reads the kit's Corvane.inc and Patterns.inc into name lists, each with a hash index, and reads
 * a level set's included files on demand. Read picks each of the two files separately: first from
 * the program folder's Build folder, then from the installed kit's images. EntryPoint and Pattern
 * answer from the indexes built by Read. Include maps a written path into the program folder and
 * caches what it reads, in a cache shared by copies of the object; a file is read again when its
 * time or size changes.
 */
#include "core/KitFiles.h"

#include "core/KitPatterns.h"
#include "core/LevelSetText.h"
#include "core/ProgramFolder.h"
#include "core/SourceLine.h"

#include "crvkit/SourceRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantrel {
namespace {

// A kit file's lines; none when it cannot be read. Kit files are small: one
// larger than this is no kit file.
constexpr qint64 kMaxKitFile = 4 * 1024 * 1024;

// Fails when the path is not a regular file, is larger than kMaxKitFile (4 MiB) or cannot be
// opened, and then leaves `lines` untouched. Otherwise the text is decoded and split at each '\n',
// so a file that ends in a newline gives a last empty line.
bool ReadLines(const QString& path, QStringList& lines) {
    QFile f(path);
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() > kMaxKitFile || !f.open(QIODevice::ReadOnly)) return false;
    lines = DecodeLevelSet(f.readAll()).split(QLatin1Char('\n'));
    return true;
}

// The first of `folders` + `relative` that is a file.
QString FirstFile(const QStringList& folders, const QString& relative) {
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(relative);
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

// The first position wins for a name defined twice, so look-ups find the earliest definition: A at
// 0 and at 3 gives A → 0.
void Index(const std::vector<KitName>& names, QHash<QString, int>& index) {
    for (int k = 0; k < int(names.size()); ++k)
        if (!index.contains(names[size_t(k)].name)) index.insert(names[size_t(k)].name, k);
}

} // namespace

std::vector<KitName> NamesDefined(const QStringList& lines, const QString& file, const QString& path) {
    std::vector<KitName> out;
    for (int k = 0; k < lines.size(); ++k) {
        const QString& line = lines[k];
        ForEachName(line, [&](const NameSpan& s) {
            if (s.definition) out.push_back({line.mid(s.start, s.length), file, path, k, false});
        });
    }
    return out;
}

KitFiles KitFiles::ReadForEditor() { return Read(ProgramFolder::AppPath()); }

KitFiles KitFiles::Read(const QString& programFolder) {
    KitFiles kit;
    kit.programFolder_ = programFolder;
    // The program folder's build folder first, then the installed kit's images.
    QStringList builds;
    if (!programFolder.isEmpty()) builds << QDir(programFolder).filePath(QStringLiteral("Build"));
    builds << ProgramFolder::KitImages();

    QStringList lines;
    const QString corvane = FirstFile(builds, QStringLiteral("Tools/Corvane.inc"));
    // entryPointsKnown_ is set only when Corvane.inc was found and read. `file` holds the path as
    // a level set writes it, while corvanePath_ and `path` hold where the file was found.
    if (!corvane.isEmpty() && ReadLines(corvane, lines)) {
        kit.entryPointsKnown_ = true;
        kit.corvanePath_ = corvane;
        kit.entryPoints_ = NamesDefined(lines, QStringLiteral("Build\\Tools\\Corvane.inc"), corvane);
        Index(kit.entryPoints_, kit.entryIndex_);
    }
    const QString patterns = FirstFile(builds, QStringLiteral("Patterns.inc"));
    // ReadLines overwrites `lines` on success, so reusing it is fine. Only each pattern's name and
    // label line are kept; its steps and problems are dropped.
    if (!patterns.isEmpty() && ReadLines(patterns, lines)) {
        for (const KitPattern& p : ReadPatterns(lines))
            kit.patterns_.push_back({p.name, PatternsInclude(), patterns, p.line, true});
        Index(kit.patterns_, kit.patternIndex_);
    }
    return kit;
}

const KitName* KitFiles::EntryPoint(const QString& name) const {
    const auto it = entryIndex_.constFind(name);
    return it == entryIndex_.constEnd() ? nullptr : &entryPoints_[size_t(*it)];
}

const KitName* KitFiles::Pattern(const QString& name) const {
    const auto it = patternIndex_.constFind(name);
    return it == patternIndex_.constEnd() ? nullptr : &patterns_[size_t(*it)];
}

QStringList KitFiles::PatternNames() const {
    QStringList out;
    for (const KitName& n : patterns_) out << n.name;
    return out;
}

QStringList KitFiles::EntryPointNames() const {
    QStringList out;
    for (const KitName& n : entryPoints_) out << n.name;
    return out;
}

const KitFiles::Included* KitFiles::Include(const QString& written) const {
    if (programFolder_.isEmpty()) return nullptr;
    // The path as the kit maps it: relative to the program folder, "\" as
    // "/", letter case as the folder has it, never outside.
    std::string why;
    const auto mapped =
        crvkit::MapIncludePath(written.toLatin1().toStdString(), QFile::encodeName(programFolder_).toStdString(), why);
    if (!mapped) return nullptr;
    const QString path = QFile::decodeName(QByteArray::fromStdString(mapped->string()));
    const QFileInfo info(path);
    // The key is the mapped path on disk, so two spellings of one include share an entry.
    // operator[] makes an empty entry the first time, and its null `file` forces the read below.
    Cache::Entry& entry = cache_->files[path];
    if (!entry.file || entry.modified != info.lastModified() || entry.size != info.size()) {
        QStringList lines;
        if (!ReadLines(path, lines)) return nullptr;
        auto file = std::make_shared<Included>();
        file->path = path;
        const QString canonical = info.canonicalFilePath();
        const QString kitPatterns =
            FirstFile({QDir(programFolder_).filePath(QStringLiteral("Build"))}, QStringLiteral("Patterns.inc"));
        // Only the program folder's own Build/Patterns.inc counts as the patterns file, compared
        // by canonical path. A name in it is flagged only if the patterns read at Read also have
        // it.
        file->patternsFile = !kitPatterns.isEmpty() && QFileInfo(kitPatterns).canonicalFilePath() == canonical;
        file->names = NamesDefined(lines, written, path);
        if (file->patternsFile)
            for (KitName& n : file->names) n.pattern = Pattern(n.name) != nullptr;
        Index(file->names, file->byName);
        // Replacing the entry releases the Included read before, so a pointer returned earlier for
        // this path holds only until the file is read again.
        entry = {info.lastModified(), info.size(), std::move(file)};
    }
    return entry.file.get();
}

} // namespace vantrel
