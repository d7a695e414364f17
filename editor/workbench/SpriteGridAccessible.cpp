/*
 * Gives the sprite grid a table interface for Qt's accessibility. A factory installed once hands
 * Qt a GridInterface for each SpriteGrid. Its children are CellInterface objects, made when first
 * asked for by index (row times width plus column) and registered so that Qt holds their ids. The
 * cells read their state live from the grid through a guarded pointer, so their name, checked
 * state and validity follow the picture without being told. The table keeps a map from index to
 * registered id and drops all of it when the picture's width changes or a reset reaches it. The
 * announce functions number the cell they name the same way, so the child index in each event is
 * the index child() builds that cell for.
 */
#include "workbench/SpriteGridAccessible.h"

#include "workbench/SpriteEditor.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace vantrel {
namespace {

class GridInterface;

// One cell of the grid; made when first asked for, registered with Qt's
// accessibility (which hands out its id), and dropped with the grid's shape.
class CellInterface : public QAccessibleInterface,
                      public QAccessibleTableCellInterface,
                      public QAccessibleActionInterface {
public:
    CellInterface(SpriteGrid* grid, int row, int column) : grid_(grid), row_(row), column_(column) {}

    // Valid only while the grid exists, shows a picture and is still wide enough: a cell made for
    // column 12 of a 16-wide picture turns invalid once an 8-wide one is shown.
    bool isValid() const override { return grid_ && grid_->HasPicture() && column_ < grid_->Bits().columns; }
    QObject* object() const override { return nullptr; }
    // The window and the parent come from the grid's own interface, looked up on each call rather
    // than kept.
    QWindow* window() const override { return Table() ? Table()->window() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return Table(); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        switch (t) {
        // Rows and columns are counted from 1 for the listener: a dark cell at row 0, column 3
        // reads "Row 1, column 4, dark".
        case QAccessible::Name: {
            const QString state = !grid_->IsCellEditable(row_, column_) ? QStringLiteral("not a picture row")
                                  : grid_->Bits().Cell(row_, column_)   ? QStringLiteral("dark")
                                                                        : QStringLiteral("clear");
            return QStringLiteral("Row %1, column %2, %3").arg(row_ + 1).arg(column_ + 1).arg(state);
        }
        // Only the side-by-side picture has halves: columns 0 to 7 are the left half, 8 to 15 the
        // right.
        case QAccessible::Description:
            if (grid_->Bits().columns == 16)
                return column_ < 8 ? QStringLiteral("Left half") : QStringLiteral("Right half");
            return {};
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = grid_->CellRect(row_, column_);
        // Qt wants screen coordinates, so the cell's rectangle is moved from the grid's
        // coordinates to global ones.
        return QRect(grid_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    // An invalid cell reports only that. Otherwise checked follows the cell's bit, disabled marks
    // a row that cannot be drawn on, and the keyboard's cell is selected always but focused only
    // while the grid holds the keyboard.
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        s.checkable = true;
        s.checked = grid_->Bits().Cell(row_, column_);
        s.disabled = !grid_->IsCellEditable(row_, column_);
        const bool current = grid_->FocusCell() == QPoint(column_, row_);
        s.selected = current;
        s.focused = current && grid_->hasFocus();
        s.invisible = !grid_->isVisible();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // The cell in its table.
    bool isSelected() const override { return isValid() && grid_->FocusCell() == QPoint(column_, row_); }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return Table(); }

    // Toggling, as Space does on the keyboard's cell.
    QStringList actionNames() const override {
        return isValid() && grid_->IsCellEditable(row_, column_) ? QStringList{toggleAction()} : QStringList{};
    }
    void doAction(const QString& name) override {
        if (name == toggleAction() && isValid()) grid_->ToggleCell(row_, column_);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        return name == toggleAction() ? QStringList{QStringLiteral("Space")} : QStringList{};
    }

private:
    // Null once the grid is gone, so window() and parent() then give nothing.
    QAccessibleInterface* Table() const { return grid_ ? QAccessible::queryAccessibleInterface(grid_) : nullptr; }

    QPointer<SpriteGrid> grid_;
    int row_, column_;
};

class GridInterface : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    // Reports the grid as a table; its cells are made on demand in child().
    explicit GridInterface(SpriteGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}
    // The registered cells are deleted along with the table.
    ~GridInterface() override { Forget(); }

    SpriteGrid* Grid() const { return static_cast<SpriteGrid*>(widget()); }
    // Without a picture the table is empty: no rows and no columns.
    int Rows() const { return Grid()->HasPicture() ? 8 : 0; }
    int Columns() const { return Grid()->HasPicture() ? Grid()->Bits().columns : 0; }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The cells are the table's children, row by row.
    int childCount() const override { return Rows() * Columns(); }
    // Cells are numbered row by row: in a 16-wide picture, index 21 is row 1, column 5.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        // The width is checked on every request, so cells made for another width are dropped even
        // when no reset event came.
        if (cellsColumns_ != Columns()) {
            // A picture of another width: the cells made for the last are not ours.
            const_cast<GridInterface*>(this)->Forget();
            cellsColumns_ = Columns();
        }
        // An id whose interface Qt has already deleted yields null; a fresh cell is then made and
        // registered under the same index.
        if (auto it = cells_.constFind(index); it != cells_.constEnd())
            if (QAccessibleInterface* cell = QAccessible::accessibleInterface(*it)) return cell;
        auto* cell = new CellInterface(Grid(), index / Columns(), index % Columns());
        // Registering gives the cell to Qt to own; only its id is kept here.
        cells_.insert(index, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // A cell belongs here only if its table is this interface; its index is recomputed from
        // its row and column at the current width.
        const auto* cell = child ? const_cast<QAccessibleInterface*>(child)->tableCellInterface() : nullptr;
        if (!cell || cell->table() != this) return -1;
        return cell->rowIndex() * Columns() + cell->columnIndex();
    }
    // The keyboard's cell is the focused child only while the grid has the keyboard.
    QAccessibleInterface* focusChild() const override {
        if (!Grid()->hasFocus() || !Grid()->HasPicture()) return nullptr;
        return cellAt(Grid()->FocusCell().y(), Grid()->FocusCell().x());
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Qt gives screen coordinates; CellAt answers (-1, -1) for a point off the cells.
        const QPoint cell = Grid()->CellAt(Grid()->mapFromGlobal(QPoint(x, y)));
        return cell.x() < 0 ? nullptr : cellAt(cell.y(), cell.x());
    }

    // The table.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        if (row < 0 || row >= Rows() || column < 0 || column >= Columns()) return nullptr;
        return child(row * Columns() + column);
    }
    // One cell is always selected while a picture is shown, the keyboard's cell; whole rows and
    // columns are never selected and cannot be.
    int selectedCellCount() const override { return Grid()->HasPicture() ? 1 : 0; }
    QList<QAccessibleInterface*> selectedCells() const override {
        if (!Grid()->HasPicture()) return {};
        return {cellAt(Grid()->FocusCell().y(), Grid()->FocusCell().x())};
    }
    QString columnDescription(int column) const override { return QStringLiteral("Column %1").arg(column + 1); }
    QString rowDescription(int row) const override { return QStringLiteral("Row %1").arg(row + 1); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return Columns(); }
    int rowCount() const override { return Rows(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // A reset from AnnounceNewShape arrives here and drops the old cells.
    void modelChange(QAccessibleTableModelChangeEvent*) override { Forget(); }

private:
    // Cells of another shape of picture are not the table's any more.
    void Forget() {
        // Deleting through Qt also removes the ids from its cache, so a later lookup of one of
        // them finds nothing.
        for (QAccessible::Id id : std::as_const(cells_)) QAccessible::deleteAccessibleInterface(id);
        cells_.clear();
    }

    mutable QHash<int, QAccessible::Id> cells_;
    mutable int cellsColumns_ = 0;
};

// Qt asks with the class name from the meta-object, namespace included; any other object gets no
// interface from here.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (className == QLatin1String("vantrel::SpriteGrid") && object && object->isWidgetType())
        return new GridInterface(static_cast<SpriteGrid*>(object));
    return nullptr;
}

// The same numbering as GridInterface::child, so each event below names the cell Qt builds for
// that index.
int IndexOf(SpriteGrid* grid, int row, int column) { return row * grid->Bits().columns + column; }

} // namespace

void InstallSpriteGridAccessibility() {
    // A function-local static runs its initializer once, so repeated calls install the factory
    // only the first time.
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}

void AnnounceFocusCell(SpriteGrid* grid) {
    // No focus announcement while the grid lacks the keyboard, since its cell is then not the
    // focused one.
    if (!QAccessible::isActive() || !grid->HasPicture() || !grid->hasFocus()) return;
    QAccessibleEvent event(grid, QAccessible::Focus);
    event.setChild(IndexOf(grid, grid->FocusCell().y(), grid->FocusCell().x()));
    QAccessible::updateAccessibility(&event);
}

void AnnounceCellChanged(SpriteGrid* grid, int row, int column) {
    if (!QAccessible::isActive() || !grid->HasPicture()) return;
    // A state change with only the checked flag set, followed by a name change, because the cell's
    // name also says dark or clear.
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent state(grid, changed);
    state.setChild(IndexOf(grid, row, column));
    QAccessible::updateAccessibility(&state);
    QAccessibleEvent name(grid, QAccessible::NameChanged);
    name.setChild(IndexOf(grid, row, column));
    QAccessible::updateAccessibility(&name);
}

void AnnounceNewShape(SpriteGrid* grid) {
    if (!QAccessible::isActive()) return;
    // A reset rather than a row or column change, since the width and whether there is a picture
    // at all can both change; Qt passes it to the table's modelChange.
    QAccessibleTableModelChangeEvent event(grid, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&event);
}

} // namespace vantrel
