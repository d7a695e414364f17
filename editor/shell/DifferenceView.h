#pragma once
// A window that shows the difference between the level set on disk and the
// text in the level-set window (core/TextDifference.h): lines of the file
// only marked "-", lines of the window only "+". It stays open beside the
// text; Esc or Close closes it.
#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace vantrel {

class DifferenceView : public QDialog {
    Q_OBJECT
public:
    // `first` is the file on disk, `second` the window's text.
    DifferenceView(const QString& name, const QString& first, const QString& second, QWidget* parent = nullptr);

    QLabel* lblLegend = nullptr;
    QPlainTextEdit* txtDifference = nullptr;
};

} // namespace vantrel
