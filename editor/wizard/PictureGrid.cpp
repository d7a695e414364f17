#include "wizard/PictureGrid.h"

#include "ui/FocusMarks.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <algorithm>

namespace vantrel {

PictureGrid::PictureGrid(const QString& picture, std::vector<QCheckBox*> cells, int columns,
                         const std::function<QString(int, int)>& description, QObject* parent)
    : QObject(parent), cells_(std::move(cells)), columns_(columns) {
    QList<QWidget*> widgets;
    for (int i = 0; i < int(cells_.size()); ++i) {
        QCheckBox* box = cells_[size_t(i)];
        const int row = i / columns_, column = i % columns_;
        box->setAccessibleName(QStringLiteral("%1, row %2, column %3").arg(picture).arg(row + 1).arg(column + 1));
        if (description) box->setAccessibleDescription(description(row, column));
        box->installEventFilter(this);
        widgets << box;
    }
    // The ring stands one pixel out from the box: the boxes overlap by one,
    // so it covers its neighbours' edges only.
    FocusRing::Follow(widgets, 1);
    MakeTabStop(0);
}

void PictureGrid::MakeTabStop(int index) {
    // Only the box last visited takes Tab; the others still take a click.
    cells_[size_t(stop_)]->setFocusPolicy(Qt::ClickFocus);
    stop_ = index;
    cells_[size_t(stop_)]->setFocusPolicy(Qt::StrongFocus);
    for (int i = 0; i < int(cells_.size()); ++i)
        if (i != stop_) cells_[size_t(i)]->setFocusPolicy(Qt::ClickFocus);
}

bool PictureGrid::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QCheckBox*>(watched);
    const auto at = std::find(cells_.begin(), cells_.end(), box);
    if (!box || at == cells_.end()) return QObject::eventFilter(watched, event);
    const int index = int(at - cells_.begin());
    if (event->type() == QEvent::FocusIn) {
        if (index != stop_) MakeTabStop(index);
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        int row = index / columns_, column = index % columns_;
        switch (key->key()) {
        case Qt::Key_Left: column = std::max(0, column - 1); break;
        case Qt::Key_Right: column = std::min(columns_ - 1, column + 1); break;
        case Qt::Key_Up: row = std::max(0, row - 1); break;
        case Qt::Key_Down: row = std::min(Rows() - 1, row + 1); break;
        case Qt::Key_Home: column = 0; break;
        case Qt::Key_End: column = columns_ - 1; break;
        default: return QObject::eventFilter(watched, event);
        }
        if (key->modifiers() & ~Qt::KeypadModifier) return QObject::eventFilter(watched, event);
        Cell(row, column)->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vantrel
