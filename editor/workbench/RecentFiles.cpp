/*
 * Keeps a most-recent-first list of paths, at most kMax of them, in which SameFile decides what
 * counts as a duplicate, and formats a numbered menu entry for each path.
 */
#include "workbench/RecentFiles.h"

#include <QDir>
#include <QFileInfo>

namespace vantrel {

// Paths match when equal after cleaning, or when both resolve to one existing file; a missing file
// has an empty canonical path and so matches only by its cleaned text.
bool SameFile(const QString& a, const QString& b) {
    if (QDir::cleanPath(a) == QDir::cleanPath(b)) return true;
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

void RecentFiles::Add(const QString& path) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Removing first moves an already listed file to the front instead of adding it twice.
    Remove(clean);
    paths_.prepend(clean);
    while (paths_.size() > kMax) paths_.removeLast();
}

bool RecentFiles::Remove(const QString& path) {
    for (qsizetype i = 0; i < paths_.size(); ++i)
        if (SameFile(paths_[i], path)) {
            paths_.removeAt(i);
            return true;
        }
    return false;
}

void RecentFiles::SetPaths(const QStringList& paths) {
    paths_.clear();
    for (const QString& p : paths) {
        if (paths_.size() == kMax) break;
        // Empty or relative entries are dropped; of duplicates, the first one kept wins.
        if (p.isEmpty() || !QDir::isAbsolutePath(p)) continue;
        bool seen = false;
        for (const QString& q : paths_) seen = seen || SameFile(p, q);
        if (!seen) paths_.append(QDir::cleanPath(p));
    }
}

QString RecentFiles::MenuText(int index, const QString& path) {
    const QFileInfo info(path);
    QString name = info.fileName();
    QString folder = QDir::toNativeSeparators(info.absolutePath());
    const QString home = QDir::homePath();
    // A folder under the home folder is shown as "~" plus the rest of its path.
    if (folder == home || folder.startsWith(home + QLatin1Char('/')))
        folder = QLatin1Char('~') + folder.mid(home.size());
    // Longer folders keep their first 20 and last 27 characters around "...", 50 in all.
    if (folder.size() > 50) folder = folder.left(20) + QStringLiteral("...") + folder.right(27);
    // Ampersands are doubled so the menu shows them literally; the leading "&N" gives the 1-based
    // mnemonic, e.g. index 0 gives "&1".
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    folder.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QStringLiteral("&%1 %2    %3").arg(index + 1).arg(name, folder);
}

} // namespace vantrel
