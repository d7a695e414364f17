#include "ui/FrameBox.h"

#include "ui/twips.h"

#include <QApplication>
#include <QGroupBox>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

namespace vantrel {
namespace {

// Qt's built-in "Windows" style draws a group box the classic way: an etched
// border on the box's rectangle, its top edge through the middle of the
// caption. Only the frames take it; their controls keep the desktop's style.
QStyle* ClassicFrameStyle() {
    static QPointer<QStyle> style;
    if (!style && qApp) {
        style = QStyleFactory::create(QStringLiteral("Windows"));
        if (style) style->setParent(qApp); // lives as long as the application
    }
    return style;
}

} // namespace

QGroupBox* NewFrame(QWidget* parent, const QString& caption, int left, int top, int width, int height) {
    auto* frame = new QGroupBox(caption, parent);
    if (QStyle* style = ClassicFrameStyle()) frame->setStyle(style);
    twips::Place(frame, left, top, width, height);
    return frame;
}

} // namespace vantrel
