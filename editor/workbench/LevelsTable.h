#pragma once
// The Levels panel's table: the levels of a level set in table order, read
// from its model (levelset/DocumentModel.h) as the text changes, one row a
// level: its number, label, kind (a check box for a boss level), enemies,
// pattern (with its flight path) and whether the shop follows it. Levels the
// model keeps as text show as such, with the reason, and cannot be edited.
//
// The table only shows and asks: an edit in place, and a drag of rows to
// another place, go to the panel (editRequested, moveRequested), which
// makes the change through the model's operations.
#include "core/LevelSetEdits.h"
#include "core/LevelSetModel.h"

#include "levelset/DocumentModel.h"
#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

namespace vantrel {

class PatternChoices;

class LevelsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NumberColumn, LabelColumn, KindColumn, EnemiesColumn, PatternColumn, ShopColumn, ColumnCount };
    // The levels dragged, as the table's drags carry them.
    static constexpr const char* kMimeType = "application/x-vantrel-levels";

    LevelsTableModel(PatternChoices& patterns, QObject* parent = nullptr);

    // The model whose levels are shown; null for none.
    void SetSource(DocumentModel* source);
    DocumentModel* Source() const { return source_; }
    // The level of a row, or null.
    const LevelInfo* Level(int row) const;

    // A change of the level of `row` made in place; true when it was made.
    std::function<bool(int row, const LevelChange& change)> editRequested;
    // The levels of `rows` dropped at `to` (a row, or rowCount() for after
    // the last); true when they were moved.
    std::function<bool(const std::vector<int>& rows, int to)> moveRequested;

    // A text for a screen reader or a tip: what a row's level is.
    QString Describe(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

signals:
    // The rows changed (after the table took the change in).
    void LevelsChanged();

private:
    void OnChanged(const ModelChange& change);
    void OnReset();
    static std::vector<int> RowsOf(const QMimeData* data);

    PatternChoices& patterns_;
    QPointer<DocumentModel> source_;
    int rows_ = 0; // the rows announced to the views
    QList<QMetaObject::Connection> connections_;
};

// The editors of the table's cells: a spin box for the enemies (the 16-bit
// range, with a warning outside 0..255, which a `.db` byte holds) and a
// list of the patterns for the pattern, each with its flight path.
class LevelsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    LevelsDelegate(PatternChoices& patterns, QObject* parent = nullptr);

    // Told of the enemies while they are typed: the panel shows a warning.
    std::function<void(int row, int enemies)> enemiesTyped;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // The whole cell, the flight path's place too.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    PatternChoices& patterns_;
};

// The warning for a number of enemies a `.db` byte cannot hold; empty for 0..255.
QString EnemiesWarning(int enemies);

} // namespace vantrel
