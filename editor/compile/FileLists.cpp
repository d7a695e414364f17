#include "compile/FileLists.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QScrollBar>
#include <QStorageInfo>
#include <QStringListModel>
#include <QTimer>

#include <algorithm>

namespace vantrel {

namespace {

// A file pattern that matches whatever the letter case: "*.crv" gives
// "*.[cC][rR][vV]".
QString AnyCase(const QString& pattern) {
    QString out;
    for (QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

} // namespace

// ---- drives ---------------------------------------------------------------

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::activated, this, [this](int) { emit Changed(Drive()); });
}

void DriveList::Refresh(const QString& path) {
    clear();
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir() &&
            QFileInfo(volume.rootPath()).isReadable())
            roots << volume.rootPath();
    roots.removeDuplicates();
    roots.sort();
    for (const QString& root : roots) addItem(root, root);
    SetDrive(QStorageInfo(path).rootPath());
}

QString DriveList::Drive() const { return currentData().toString(); }

void DriveList::SetDrive(const QString& mountPoint) {
    const int i = findData(mountPoint);
    if (i >= 0) setCurrentIndex(i);
}

// ---- folders --------------------------------------------------------------

DirList::DirList(QWidget* parent) : QTreeView(parent), model_(new QFileSystemModel(this)) {
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model_->setRootPath(QDir::rootPath());
    setModel(model_);
    for (int column = 1; column < model_->columnCount(); ++column) hideColumn(column);
    setHeaderHidden(true);
    // Deep folders scroll sideways rather than being cut off.
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    setIndentation(10);
    setUniformRowHeights(true);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid()) emit Changed(model_->filePath(current));
    });
    // The model reads folders in the background: the current folder is
    // brought into view again once its parents' contents are there.
    auto* again = new QTimer(this);
    again->setSingleShot(true);
    connect(again, &QTimer::timeout, this, [this] {
        if (revealing_.isEmpty()) return;
        const QModelIndex index = model_->index(revealing_);
        if (index.isValid() && index == currentIndex()) Reveal(index);
    });
    auto later = [this, again] {
        if (!revealing_.isEmpty()) again->start(0); // once the view has laid the rows out
    };
    connect(model_, &QFileSystemModel::directoryLoaded, this, later);
    connect(model_, &QAbstractItemModel::rowsInserted, this, later);
    connect(model_, &QAbstractItemModel::layoutChanged, this, later);
}

void DirList::mousePressEvent(QMouseEvent* event) {
    revealing_.clear();
    QTreeView::mousePressEvent(event);
}

void DirList::keyPressEvent(QKeyEvent* event) {
    revealing_.clear();
    QTreeView::keyPressEvent(event);
}

void DirList::wheelEvent(QWheelEvent* event) {
    revealing_.clear();
    QTreeView::wheelEvent(event);
}

void DirList::Reveal(const QModelIndex& index) {
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) expand(up);
    scrollTo(index, QAbstractItemView::PositionAtCenter);
    // Sideways, the folder's name starts just after its parent's branch mark.
    QScrollBar* side = horizontalScrollBar();
    side->setValue(side->value() + visualRect(index).x() - indentation());
}

QString DirList::Path() const { return model_->filePath(currentIndex()); }

void DirList::SetPath(const QString& folder) {
    const QModelIndex index = model_->index(QDir::cleanPath(QDir(folder).absolutePath()));
    if (!index.isValid()) return;
    revealing_ = model_->filePath(index);
    setCurrentIndex(index);
    Reveal(index);
}

// ---- files ----------------------------------------------------------------

// The list is read with one directory listing rather than through a
// QFileSystemModel, whose background reading could leave a file out of the
// list for good when the machine was busy.
FileList::FileList(const QString& pattern, QWidget* parent)
    : QListView(parent), pattern_(AnyCase(pattern)), model_(new QStringListModel(this)),
      watcher_(new QFileSystemWatcher(this)) {
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A file counts as clicked once it is selected: the focus rectangle that
    // entering the list puts on its first file is not a choice.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!refreshing_ && !FileName().isEmpty()) emit Click();
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) emit DblClick();
    });
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& folder) {
        if (folder == path_) Refresh();
    });
}

void FileList::SetPath(const QString& folder) {
    if (!path_.isEmpty()) watcher_->removePath(path_);
    path_ = QDir::cleanPath(QDir(folder).absolutePath());
    selectionModel()->clear();
    watcher_->addPath(path_);
    Refresh();
}

void FileList::Refresh() {
    const QString selected = FileName();
    // Files (links to files too), no hidden ones, in the order a file
    // manager shows them: letter case aside, numbers by their value.
    QStringList files = QDir(path_).entryList({pattern_}, QDir::Files, QDir::NoSort);
    QCollator order;
    order.setNumericMode(true);
    order.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(files.begin(), files.end(),
              [&order](const QString& a, const QString& b) { return order.compare(a, b) < 0; });
    if (files == model_->stringList()) return;
    refreshing_ = true; // reading again is not a click
    model_->setStringList(files);
    if (!selected.isEmpty() && files.contains(selected)) Select(selected);
    refreshing_ = false;
}

QString FileList::FileName() const {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !selectionModel()->isSelected(current)) return {};
    return current.data().toString();
}

bool FileList::Select(const QString& name) {
    const qsizetype row = model_->stringList().indexOf(name);
    if (row < 0) return false;
    setCurrentIndex(model_->index(static_cast<int>(row), 0));
    return true;
}

int FileList::Count() const { return model_->rowCount(); }

} // namespace vantrel
