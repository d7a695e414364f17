#pragma once
// Level sets dropped on the main window, or on the level-set text (which
// would otherwise type the file's address), open as File > Open opens them,
// asking first about unsaved changes. Dropped text is still text.
#include <QObject>

class QWidget;

namespace vantrel {

class WorkbenchHost;

class FileDrops : public QObject {
    Q_OBJECT
public:
    // Takes the drops of the host's main window.
    FileDrops(WorkbenchHost* host, QObject* parent);

    // Takes (or no longer takes) the files dropped on another widget.
    void Watch(QWidget* widget);
    void Unwatch(QWidget* widget);

    // Opens a dropped file, asking first as Open does.
    bool Open(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The first local file the drag carries, or empty.
    static QString DroppedFile(const QEvent* event);

    WorkbenchHost* host_;
};

} // namespace vantrel
