#pragma once
// The File menu's recent files: after Exit, a separator and one item per
// level set opened or saved last (RecentFiles), shown only when there are
// any, so the File menu is as it was until the first level set is opened.
// The list is kept in the workbench's settings as it changes; another
// editor's additions are read first.
#include "workbench/RecentFiles.h"

#include <QList>
#include <QObject>

class QAction;
class QSettings;

namespace vantrel {

class WorkbenchHost;

class RecentFilesMenu : public QObject {
    Q_OBJECT
public:
    RecentFilesMenu(WorkbenchHost* host, QObject* parent);

    const RecentFiles& Files() const { return recent_; }
    // The menu items, newest first (`mnuFileRecent1`, ...).
    const QList<QAction*>& Items() const { return items_; }

    // A level set was opened or saved: it goes to the top.
    void Note(const QString& path);
    // Opens a recent file (asking first, as Open does); a file that is no
    // longer there is taken off the list, with a message. False when
    // nothing was opened.
    bool Open(const QString& path);

    // The list as the settings keep it, read and written with the rest of
    // what the workbench keeps.
    void Load(const QSettings& settings);
    void Store(QSettings& settings) const;

signals:
    // The list changed (read from the settings, a file noted or taken off).
    void Changed();

private:
    void Save();
    void UpdateMenu();

    WorkbenchHost* host_;
    RecentFiles recent_;
    QList<QAction*> items_;
    QAction* separator_ = nullptr;
};

} // namespace vantrel
