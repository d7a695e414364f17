#pragma once
// Marks that show where the keyboard's focus is, for controls whose own mark
// is faint or looks like something else: a ring in the palette's highlight
// colour around the control that has the focus (a list, a grid, a check box
// of a picture), and a frame around a focused list's current row (which a
// list without the focus shows plainly selected). Nothing changes while the
// control has no focus, so a mouse user sees what was always there.
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

class QAbstractItemView;

namespace vantrel {

// The colour of a focus mark: the palette's highlight, made darker or
// lighter where it would not stand out 3:1 from the window and the base.
QColor FocusMarkColour(const QPalette& palette);

// A ring drawn over its parent around a target's rectangle; it takes no
// mouse clicks and no focus.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    // A ring around `target` while it has the focus. `outside` is how far the
    // ring stands out beyond the target's edges (for a control among others);
    // 0 draws it on the target's own edge, over its frame (for a list or a
    // grid that fills its place).
    static FocusRing* Follow(QWidget* target, int outside = 0);
    // One ring for controls side by side (a grid of check boxes): around
    // whichever of them has the focus. They share a parent.
    static FocusRing* Follow(const QList<QWidget*>& targets, int outside);

    // The ring's width in pixels.
    static constexpr int kWidth = 2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    FocusRing(const QList<QWidget*>& targets, int outside);
    void Place();

    QList<QPointer<QWidget>> targets_;
    QPointer<QWidget> current_;
    int outside_;
};

// Paints the focused current row of a list with a frame in the focus mark's
// colour, over all its columns; otherwise as the style paints it.
class FocusRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Gives `view` the ring and the row frame.
    static void Install(QAbstractItemView* view);
};

} // namespace vantrel
