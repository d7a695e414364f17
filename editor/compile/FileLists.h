#pragma once
// The compile chooser's three lists: the machine's mounted volumes, a folder
// tree over Qt's file-system model, and the files of one folder that match a
// pattern, read at once and again whenever the folder changes.
#include <QComboBox>
#include <QListView>
#include <QTreeView>

class QFileSystemModel;
class QFileSystemWatcher;
class QStringListModel;

namespace vantrel {

// The mounted volumes that can be read, by their mount point.
class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget* parent = nullptr);
    // Lists the volumes again and selects the one holding `path`.
    void Refresh(const QString& path);
    QString Drive() const; // the chosen volume's mount point
    void SetDrive(const QString& mountPoint);

signals:
    // The user chose another volume.
    void Changed(const QString& mountPoint);
};

// The folder tree from the file system's root; the current folder is the
// selected one.
class DirList : public QTreeView {
    Q_OBJECT
public:
    explicit DirList(QWidget* parent = nullptr);
    QString Path() const;
    void SetPath(const QString& folder);

signals:
    // The current folder changed (by the user or by SetPath).
    void Changed(const QString& folder);

protected:
    // The user taking over ends the bringing into view.
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Reveal(const QModelIndex& index);

    QFileSystemModel* model_;
    QString revealing_; // a folder set by SetPath, shown again as its parents load
};

// The files of one folder whose names match the pattern, letter case aside.
class FileList : public QListView {
    Q_OBJECT
public:
    explicit FileList(const QString& pattern, QWidget* parent = nullptr);
    QString Path() const { return path_; }
    void SetPath(const QString& folder);
    // The selected file's name, or empty when none is selected.
    QString FileName() const;
    // Selects a file of the list by name; false when it is not listed (yet).
    bool Select(const QString& name);
    int Count() const;

signals:
    // A file was selected, by a click or from the keyboard.
    void Click();
    // A file was double-clicked.
    void DblClick();

private:
    // Reads the folder's matching files again, keeping the selection.
    void Refresh();

    QString pattern_;
    QStringListModel* model_;
    QFileSystemWatcher* watcher_;
    QString path_;
    bool refreshing_ = false;
};

} // namespace vantrel
