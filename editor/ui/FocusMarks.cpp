/*
 * Draws focus marks over item views and other controls. A FocusRing is a hidden child widget that
 * watches its targets through an event filter. On FocusIn it sizes itself to the focused target
 * and shows itself, it hides again on FocusOut or Hide, and it re-places itself when the target
 * moves, resizes or gains a child. FocusRowDelegate paints the standard item and then adds a frame
 * around the focused row, finding its view through the delegate's parent. Install sets up both
 * marks on a view.
 */
#include "ui/FocusMarks.h"

#include "ui/EditorColours.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>

namespace vantrel {

// The highlight is kept if it already reaches 3:1 against both window and base. Otherwise it is
// blended towards black or white until it reaches that ratio against both.
QColor FocusMarkColour(const QPalette& palette) {
    return colours::Readable(
        palette.color(QPalette::Active, QPalette::Highlight),
        {palette.color(QPalette::Active, QPalette::Window), palette.color(QPalette::Active, QPalette::Base)},
        colours::kMarkContrast);
}

// ---- the ring ----------------------------------------------------------------

FocusRing* FocusRing::Follow(QWidget* target, int outside) { return new FocusRing({target}, outside); }

// The new ring is owned through Qt's parent, so the caller need not keep the returned pointer.
FocusRing* FocusRing::Follow(const QList<QWidget*>& targets, int outside) { return new FocusRing(targets, outside); }

// With outside > 0 the ring is a sibling, a child of the first target's parent, so it can extend
// past the target's edges. With 0 it is a child of the target and covers it.
FocusRing::FocusRing(const QList<QWidget*>& targets, int outside)
    : QWidget(outside > 0 ? targets.first()->parentWidget() : targets.first()), outside_(outside) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The ring stays hidden until the first FocusIn on a target.
    hide();
    for (QWidget* target : targets) {
        targets_ << target;
        target->installEventFilter(this);
    }
}

void FocusRing::Place() {
    if (!current_) return;
    // For a ring parented to the target, the target's own rect is used in its own coordinates.
    // Otherwise the target's geometry is grown by outside_ on every side: geometry (10,10, 20×20)
    // with outside 3 gives (7,7, 26×26).
    const QRect r = parentWidget() == current_
                        ? current_->rect()
                        : current_->geometry().adjusted(-outside_, -outside_, outside_, outside_);
    setGeometry(r);
    // Raising puts the ring above sibling widgets, including a view's viewport that is added
    // later.
    raise();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (auto* target = qobject_cast<QWidget*>(watched); target && targets_.contains(target)) {
        switch (event->type()) {
        case QEvent::FocusIn:
            current_ = target;
            Place();
            show();
            update();
            break;
        case QEvent::FocusOut:
        case QEvent::Hide:
            // Only the current target hides the ring. Focus leaving one check box for another in
            // the same group leaves the ring to that box's FocusIn.
            if (target == current_) hide();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ChildAdded: // a view's new viewport would stand over the ring
            if (target == current_ && isVisible()) Place();
            break;
        default: break;
        }
    }
    // The event is never consumed; the target still receives it.
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // With no current target, the ring's own palette is used.
    const QColor colour = FocusMarkColour(current_ ? current_->palette() : palette());
    const QRect r = rect();
    // Two pixels wide, along the edges: what it rings stays uncovered.
    p.fillRect(QRect(r.left(), r.top(), r.width(), kWidth), colour);
    p.fillRect(QRect(r.left(), r.bottom() - kWidth + 1, r.width(), kWidth), colour);
    p.fillRect(QRect(r.left(), r.top(), kWidth, r.height()), colour);
    p.fillRect(QRect(r.right() - kWidth + 1, r.top(), kWidth, r.height()), colour);
}

// ---- the focused row ----------------------------------------------------------

void FocusRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    const auto* view = qobject_cast<const QAbstractItemView*>(parent());
    // Nothing is added unless both the cell and its view have the focus, so an unfocused list
    // paints exactly as the style does.
    if (!(option.state & QStyle::State_HasFocus) || !view || !view->hasFocus()) return;
    // The row's frame runs through all its cells: top and bottom in each,
    // the sides in the first and the last column shown.
    const QRect r = option.rect;
    const int w = FocusRing::kWidth;
    painter->save();
    const QColor colour = FocusMarkColour(option.palette);
    painter->fillRect(QRect(r.left(), r.top(), r.width(), w), colour);
    painter->fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), colour);
    const QAbstractItemModel* model = index.model();
    // Column count comes from the row's parent, so tree rows are handled by their own sibling
    // count.
    int first = 0, last = model->columnCount(index.parent()) - 1;
    // A view may hide columns: the first and the last one shown.
    while (first < last && view->visualRect(model->index(index.row(), first, index.parent())).isEmpty()) ++first;
    while (last > first && view->visualRect(model->index(index.row(), last, index.parent())).isEmpty()) --last;
    // Only the first and the last shown column get a side strip, so the frame runs unbroken across
    // the row.
    if (index.column() == first) painter->fillRect(QRect(r.left(), r.top(), w, r.height()), colour);
    if (index.column() == last) painter->fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), colour);
    // Restoring the painter leaves its state as the view expects for the next cell.
    painter->restore();
}

void FocusRowDelegate::Install(QAbstractItemView* view) {
    // The delegate is parented to the view; paint relies on that to find the view through
    // parent(). The ring sits on the view's own edge (outside 0).
    view->setItemDelegate(new FocusRowDelegate(view));
    FocusRing::Follow(view);
}

} // namespace vantrel
