#include "workbench/PanelFocusMark.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QPainter>
#include <QStyle>

namespace vantrel {
namespace {

// Drawn over a dock widget's title bar, under its Float and Close buttons.
class TitleMark : public QWidget {
public:
    explicit TitleMark(QDockWidget* dock) : QWidget(dock), dock_(dock) {
        setObjectName(QStringLiteral("panelFocusMark"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        dock->installEventFilter(this);
        Place();
    }

    void Place() {
        // The title bar is what stands above the panel's own widget; a
        // floating panel in the desktop's own frame has none.
        QWidget* content = dock_->widget();
        const int height = content ? content->geometry().top() : 0;
        if (height <= 2 || dock_->titleBarWidget()) {
            hide();
            return;
        }
        setGeometry(0, 0, dock_->width(), height);
        // Under the buttons (the first of them is the lowest), over the title.
        const auto buttons = dock_->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
        if (!buttons.isEmpty()) stackUnder(buttons.first());
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == dock_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest ||
                                 event->type() == QEvent::WindowTitleChange))
            Place();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QPalette& pal = dock_->palette();
        p.fillRect(rect(), pal.color(QPalette::Active, QPalette::Highlight));
        // The caption where the style puts it, up to the first button.
        int right = width();
        for (QAbstractButton* b : dock_->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
            if (b->isVisible() && b->geometry().top() < height()) right = std::min(right, b->geometry().left());
        const int margin = dock_->style()->pixelMetric(QStyle::PM_DockWidgetTitleMargin, nullptr, dock_) + 2;
        const QRect text(margin, 0, std::max(0, right - 2 * margin), height());
        p.setPen(pal.color(QPalette::Active, QPalette::HighlightedText));
        p.setFont(dock_->font());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(dock_->windowTitle(), Qt::ElideRight, text.width()));
    }

private:
    QDockWidget* dock_;
};

} // namespace

PanelFocusMark::PanelFocusMark(QMainWindow* main) : QObject(main), main_(main) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusMoved(now); });
}

QDockWidget* PanelFocusMark::Marked() const {
    return mark_ && mark_->isVisible() ? qobject_cast<QDockWidget*>(mark_->parentWidget()) : nullptr;
}

void PanelFocusMark::FocusMoved(QWidget* now) {
    QDockWidget* dock = nullptr;
    for (QWidget* w = now; w; w = w->parentWidget())
        if ((dock = qobject_cast<QDockWidget*>(w))) break;
    // Only this main window's panels; focus gone to another window (a
    // dialog, a message box) leaves the mark where it is.
    if (now && now->window() != main_ && !(dock && dock->parentWidget() == main_ && dock->isFloating())) return;
    if (dock && dock->parentWidget() != main_) dock = nullptr;
    if (mark_ && mark_->parentWidget() == dock) return;
    delete mark_;
    if (dock) mark_ = new TitleMark(dock);
}

} // namespace vantrel
