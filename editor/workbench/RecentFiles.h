#pragma once
// The level sets opened or saved last, newest first, at most kMax of them;
// each path once (the same file by another spelling of its path counts as
// the same). Kept in the workbench's settings (WorkbenchSettings.h).
#include <QString>
#include <QStringList>

namespace vantrel {

class RecentFiles {
public:
    static constexpr int kMax = 6;

    const QStringList& Paths() const { return paths_; }
    // Puts `path` first (taking it from further down when it is there).
    void Add(const QString& path);
    // Takes `path` off the list; false when it was not on it.
    bool Remove(const QString& path);
    // Takes a list as stored: paths that are not absolute, repeats and
    // anything beyond kMax are dropped.
    void SetPaths(const QStringList& paths);

    // The text of the menu item for the path at `index` (0-based):
    // "&1 name    folder", with "&" in names doubled.
    static QString MenuText(int index, const QString& path);

private:
    QStringList paths_;
};

// The same file, however its path is spelt (symbolic links, "..").
bool SameFile(const QString& a, const QString& b);

} // namespace vantrel
