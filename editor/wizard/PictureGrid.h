#pragma once
// The wizard's pictures (the enemy's 8 by 8 image, the boss's two 8 by 8
// halves seen as one 16 by 8 picture) are grids of check boxes. For the
// keyboard each grid is one control: one Tab stop (the box last visited),
// the arrow keys move by row and column, Home and End to the ends of a row,
// and Space ticks or clears the box, as a check box does. Each box is named
// by its picture, row and column for screen readers ("Enemy image, row 3,
// column 5"), and the box with the focus is ringed in the palette's
// highlight colour. Clicking works as it always did.
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QCheckBox;

namespace vantrel {

class PictureGrid : public QObject {
    Q_OBJECT
public:
    // `cells` are the boxes row by row as the picture shows them, `columns`
    // per row; `description` describes the box at a row and column (both
    // from 0), or gives an empty text.
    PictureGrid(const QString& picture, std::vector<QCheckBox*> cells, int columns,
                const std::function<QString(int row, int column)>& description, QObject* parent);

    // The box that Tab reaches.
    QCheckBox* TabStop() const { return cells_[size_t(stop_)]; }
    int Rows() const { return int(cells_.size()) / columns_; }
    int Columns() const { return columns_; }
    QCheckBox* Cell(int row, int column) const { return cells_[size_t(row * columns_ + column)]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MakeTabStop(int index);

    std::vector<QCheckBox*> cells_;
    int columns_;
    int stop_ = 0;
};

} // namespace vantrel
