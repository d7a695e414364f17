#pragma once
// Frames (group boxes) as our dialogs were laid out for: the border runs
// along the frame's own rectangle with the caption set into its top edge,
// and the controls sit inside, below the caption. The desktop style draws
// its group boxes with the caption above the border instead, which puts the
// border some 18 pixels lower than laid out and the text boxes across it.
#include <QString>

class QGroupBox;
class QWidget;

namespace vantrel {

// A frame with `caption` at left, top, width, height (twips) in `parent`.
QGroupBox* NewFrame(QWidget* parent, const QString& caption, int left, int top, int width, int height);

} // namespace vantrel
