#pragma once
// Names for screen readers where a control has no caption of its own to
// lend: a scrolling control and its scroll bars, a text box's clear button.
// (A control with a caption, a buddy label or a frame around it is named by
// that already.)
#include <QString>

class QAbstractScrollArea;
class QLineEdit;

namespace vantrel {

// Names a list, a tree or a text control, and its scroll bars after it
// ("Outline" has "Outline, vertical scroll bar").
void NameScrollArea(QAbstractScrollArea* area, const QString& name, const QString& description = {});

// Names the clear button a text box shows while it holds text.
void NameClearButton(QLineEdit* box, const QString& name);

} // namespace vantrel
