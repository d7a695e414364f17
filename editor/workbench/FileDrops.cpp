/*
 * Opens level-set files dropped on the main window or on any other watched widget. An event filter
 * on each watched widget accepts and consumes drags that carry a local file, so the widget's own
 * drop handling never sees them. A drop then opens the file later through Open, which asks about
 * unsaved changes before the host opens it. Drags without a file pass on untouched.
 */
#include "workbench/FileDrops.h"

#include "levelset/frmLevelSet.h"
#include "workbench/WorkbenchHost.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMainWindow>
#include <QMimeData>

namespace vantrel {

FileDrops::FileDrops(WorkbenchHost* host, QObject* parent) : QObject(parent), host_(host) {
    // Level sets dropped anywhere on the window open.
    host->MainWindow()->setAcceptDrops(true);
    Watch(host->MainWindow());
}

void FileDrops::Watch(QWidget* widget) { widget->installEventFilter(this); }

void FileDrops::Unwatch(QWidget* widget) { widget->removeEventFilter(this); }

bool FileDrops::Open(const QString& path) {
    // A path that is not an existing file, such as a folder, opens nothing.
    if (!QFileInfo(path).isFile()) return false;
    host_->MainWindow()->activateWindow();
    // When the unsaved-changes question is cancelled, nothing opens.
    if (!modGloabals::ConfirmCloseLevelSet()) return false;
    return host_->OpenLevelSetFile(path);
}

QString FileDrops::DroppedFile(const QEvent* event) {
    const QMimeData* mime = nullptr;
    if (event->type() == QEvent::Drop)
        mime = static_cast<const QDropEvent*>(event)->mimeData();
    else if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)
        mime = static_cast<const QDragMoveEvent*>(event)->mimeData();
    if (!mime || !mime->hasUrls()) return {};
    // Only the first URL that is a local, existing file is taken; folders and remote URLs are
    // skipped.
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) return url.toLocalFile();
    return {};
}

bool FileDrops::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        // A file, not text: the text control would insert its address.
        if (!DroppedFile(event).isEmpty()) {
            static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
            // Returning true keeps the drag from the watched widget.
            return true;
        }
        break;
    case QEvent::Drop:
        if (const QString path = DroppedFile(event); !path.isEmpty()) {
            static_cast<QDropEvent*>(event)->acceptProposedAction();
            // Opened once the drop has ended: the save question is a modal box.
            QMetaObject::invokeMethod(
                this, [this, path] { Open(path); }, Qt::QueuedConnection);
            return true;
        }
        break;
    default: break;
    }
    // Other events, and drags without a file, go on to the widget as usual.
    return QObject::eventFilter(watched, event);
}

} // namespace vantrel
