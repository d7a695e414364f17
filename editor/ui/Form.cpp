#include "ui/Form.h"

#include "ui/twips.h"

#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QPushButton>

namespace vantrel {

Form::Form(QWidget* parent) : QWidget(parent) {}

void Form::showEvent(QShowEvent* event) {
    // Enter presses the button that has the focus, as in the dialogs our
    // users know; Qt does that only inside a QDialog. With the focus
    // elsewhere, Enter reaches the form, which presses its default button.
    for (auto* button : findChildren<QPushButton*>()) button->setAutoDefault(true);
    QWidget::showEvent(event);
}

QMdiSubWindow* Form::SubWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

namespace {
// The border our window sizes were laid out for: a fixed dialog border of 3
// pixels on every side and a 19-pixel caption at 96 DPI. Our own title bars
// differ, so a size is kept by giving the client area what that border left.
constexpr int kBorderTwips = 45;
constexpr int kCaptionTwips = 285;
} // namespace

void Form::SetClientSizeTwips(int width, int height) {
    SetOuterSizeTwips(width + 2 * kBorderTwips, height + 2 * kBorderTwips + kCaptionTwips);
}

void Form::SetOuterSizeTwips(int width, int height) {
    const QSize client = twips::ToPixels(QSize(width - 2 * kBorderTwips, height - 2 * kBorderTwips - kCaptionTwips));
    auto* sub = SubWindow();
    if (!sub) {
        resize(client);
        return;
    }
    if (IsDialogLike()) {
        setFixedSize(client);
        sub->setFixedSize(sub->minimumSizeHint().expandedTo(client));
    } else {
        resize(client);
        sub->resize(sub->sizeHint());
    }
}

QSize Form::OuterSizeTwips() const {
    const QWidget* w = SubWindow() ? static_cast<const QWidget*>(SubWindow()) : this;
    return twips::FromPixels(w->frameGeometry().size());
}

void Form::MoveOuterTwips(int left, int top) {
    QWidget* w = SubWindow() ? static_cast<QWidget*>(SubWindow()) : this;
    w->move(twips::ToPixels(left), twips::ToPixels(top));
}

void Form::Unload() {
    if (unloaded_) return;
    if (auto* sub = SubWindow())
        sub->close(); // the sub window closes this form first, then deletes itself
    else
        close();
}

void Form::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!unloaded_) {
        unloaded_ = true;
        emit Unloaded();
    }
}

} // namespace vantrel
