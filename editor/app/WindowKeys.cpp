#include "app/WindowKeys.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>

namespace vantrel {

WindowKeys::WindowKeys(QMainWindow* main, QMdiArea* area) : QObject(main), area_(area) {
    auto key = [main, this](const char* name, QList<QKeySequence> keys, void (WindowKeys::*run)()) {
        auto* action = new QAction(QString::fromLatin1(name), main);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        main->addAction(action);
        connect(action, &QAction::triggered, this, run);
    };
    key("Close Window", {QKeySequence(Qt::CTRL | Qt::Key_F4)}, &WindowKeys::CloseActive);
    key("Next Window", {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_F6)}, &WindowKeys::Next);
    key("Previous Window",
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6)},
        &WindowKeys::Previous);
    // A child window that closes with the keyboard in it (the last one, or
    // one closed from a panel) leaves the keyboard nowhere: it comes back
    // to the main window, as at start, so the menus' keys keep working and a
    // screen reader says where it is.
    connect(qApp, &QApplication::focusChanged, this, [main](QWidget*, QWidget* now) {
        if (now) return;
        QTimer::singleShot(0, main, [main] {
            if (!QApplication::focusWidget() && main->isActiveWindow()) main->setFocus(Qt::OtherFocusReason);
        });
    });
}

void WindowKeys::CloseActive() {
    // The current child window, also while the keyboard is in a panel.
    if (QMdiSubWindow* sub = area_->currentSubWindow()) sub->close();
}

void WindowKeys::Next() { area_->activateNextSubWindow(); }
void WindowKeys::Previous() { area_->activatePreviousSubWindow(); }

} // namespace vantrel
