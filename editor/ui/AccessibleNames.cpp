#include "ui/AccessibleNames.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>

namespace vantrel {

void NameScrollArea(QAbstractScrollArea* area, const QString& name, const QString& description) {
    area->setAccessibleName(name);
    if (!description.isEmpty()) area->setAccessibleDescription(description);
    area->verticalScrollBar()->setAccessibleName(name + QStringLiteral(", vertical scroll bar"));
    area->horizontalScrollBar()->setAccessibleName(name + QStringLiteral(", horizontal scroll bar"));
}

void NameClearButton(QLineEdit* box, const QString& name) {
    // The clear button is Qt's own: an action of the box, shown as a tool button.
    for (QAction* action : box->actions())
        if (action->objectName() == QLatin1String("_q_qlineeditclearaction")) action->setText(name);
    for (QToolButton* button : box->findChildren<QToolButton*>()) button->setAccessibleName(name);
}

} // namespace vantrel
