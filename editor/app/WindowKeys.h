#pragma once
// The keys of the desktop's convention for child windows, in the main
// window's work area: Ctrl+F4 closes the active child window (as its close
// box does, so a changed level set asks first and a running compile stops),
// Ctrl+Tab and Ctrl+Shift+Tab go to the next and the previous one. They
// work wherever the keyboard is in the main window, the panels included,
// and add no menu item.
#include <QObject>

class QMainWindow;
class QMdiArea;

namespace vantrel {

class WindowKeys : public QObject {
    Q_OBJECT
public:
    WindowKeys(QMainWindow* main, QMdiArea* area);

    void CloseActive();
    void Next();
    void Previous();

private:
    QMdiArea* area_;
};

} // namespace vantrel
