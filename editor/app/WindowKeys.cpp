#include "app/WindowKeys.h"

#include <QAction>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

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
}

void WindowKeys::CloseActive() {
    // The current child window, also while the keyboard is in a panel.
    if (QMdiSubWindow* sub = area_->currentSubWindow()) sub->close();
}

void WindowKeys::Next() { area_->activateNextSubWindow(); }
void WindowKeys::Previous() { area_->activatePreviousSubWindow(); }

} // namespace vantrel
