#pragma once
// Which panel has the keyboard: the title of the dock widget that holds the
// focus is drawn as an active window's caption is, in the palette's
// highlight colours; the other titles stay as they are. Any dock widget of
// the main window gets it, whoever made it.
#include <QObject>
#include <QPointer>

class QDockWidget;
class QMainWindow;
class QWidget;

namespace vantrel {

class PanelFocusMark : public QObject {
    Q_OBJECT
public:
    explicit PanelFocusMark(QMainWindow* main);

    // The dock widget whose title is marked, or null.
    QDockWidget* Marked() const;

private:
    void FocusMoved(QWidget* now);

    QMainWindow* main_;
    QPointer<QWidget> mark_; // drawn over the marked dock's title
};

} // namespace vantrel
