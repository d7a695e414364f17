/*
 * Shows the levels of a DocumentModel's level set as a flat table of six columns and turns cell
 * edits and dropped rows into calls of the editRequested and moveRequested callbacks; nothing here
 * changes a level itself. SetSource connects the model to the document's Changed and Reset
 * signals, and OnChanged keeps the row count in step with each change, falling back to a full
 * reset when the numbers do not add up. The delegate gives the enemies a spin box and the pattern
 * a list, and each editor marks itself with kEdited only when its value changes, so setModelData
 * passes on real edits alone. A drag carries its rows as comma-separated numbers under kMimeType.
 */
#include "workbench/LevelsTable.h"

#include "core/WizardShapes.h"
#include "levelset/DocumentModel.h"
#include "workbench/PatternChoices.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QKeyEvent>
#include <QMimeData>
#include <QPalette>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QStyle>

#include <algorithm>
#include <set>

namespace vantrel {
namespace {

// The text the pattern column shows for a level without a pattern, and that setData takes back as
// no pattern.
QString NoPatternText() { return QString::fromLatin1(WizardShapes::NoPattern); }

// A level kept as text takes no edits; Plain adds that it is not a boss, since only plain levels
// have enemies and a pattern.
bool Editable(const LevelInfo& l) { return !l.text; }
bool Plain(const LevelInfo& l) { return !l.text && !l.boss; }

// An editor's value was changed by the author (not only shown): only then
// is it a change, which goes to every selected level. An editor opened and
// left as it was changes nothing.
constexpr const char* kEdited = "vantrelEdited";

// The pattern list of a cell. A choice from its open list is the change at
// once; stepping through it with the arrow keys or the wheel while it is
// closed only chooses, and Enter (or leaving the cell) makes the change.
class PatternBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // True while a key press or a wheel step is being handled; the activated handler in
    // createEditor reads it to tell stepping from choosing.
    bool Stepping() const { return stepping_; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // The rollback puts the earlier value back when the base handler returns, so any activated
        // signal it emits sees true.
        const QScopedValueRollback<bool> stepping(stepping_, true);
        QComboBox::keyPressEvent(event);
    }
    void wheelEvent(QWheelEvent* event) override {
        const QScopedValueRollback<bool> stepping(stepping_, true);
        QComboBox::wheelEvent(event);
    }

private:
    bool stepping_ = false;
};

// A kept-as-text level is named so whatever its boss flag says.
QString KindText(const LevelInfo& l) {
    if (l.text) return QStringLiteral("Kept as text");
    return l.boss ? QStringLiteral("Boss") : QStringLiteral("Plain");
}

} // namespace

// Empty for 0 to 255; otherwise the message names the low byte, e.g. 300 gives 300 & 0xFF = 44 and
// -1 gives 255.
QString EnemiesWarning(int enemies) {
    if (enemies >= 0 && enemies <= 255) return {};
    return QStringLiteral(
               "%1 enemies: a .db byte holds 0 to 255, so the build kit warns of an overflow and keeps "
               "%2 (the low byte).")
        .arg(enemies)
        .arg(enemies & 0xFF);
}

// ---- the table --------------------------------------------------------------------------

LevelsTableModel::LevelsTableModel(PatternChoices& patterns, QObject* parent)
    : QAbstractTableModel(parent), patterns_(patterns) {}

// The old source's connections go first, so a detached document's signals no longer reach this
// model; a null source leaves zero rows and no connections.
void LevelsTableModel::SetSource(DocumentModel* source) {
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    beginResetModel();
    source_ = source;
    // rows_ is the count the views see; it changes only between a begin and an end call, so the
    // views stay in step with it.
    rows_ = source ? int(source->Model().Levels().size()) : 0;
    endResetModel();
    if (source) {
        connections_ << connect(source, &DocumentModel::Changed, this, &LevelsTableModel::OnChanged);
        connections_ << connect(source, &DocumentModel::Reset, this, &LevelsTableModel::OnReset);
    }
    // Emitted after every source change, reset and change alike, so listeners can refresh.
    emit LevelsChanged();
}

void LevelsTableModel::OnReset() {
    beginResetModel();
    // A reset may change any pattern, so the pattern choices are told to Forget before the rows
    // are counted again.
    patterns_.Forget();
    rows_ = source_ ? int(source_->Model().Levels().size()) : 0;
    endResetModel();
    emit LevelsChanged();
}

void LevelsTableModel::OnChanged(const ModelChange& change) {
    if (!source_) return;
    // Patterns are forgotten even when no level row changes, as a change of the kept text alone
    // can still change them.
    if (change.keptChanged || change.LevelsChanged()) patterns_.Forget();
    if (!change.LevelsChanged()) return;
    const int now = int(source_->Model().Levels().size());
    const int first = change.firstLevel;
    const int removed = change.removedLevels, added = change.addedLevels;
    // The change must fit the old rows and give the new count: with 10 rows, first 3, 2 removed
    // and 1 added must leave 9 levels; anything else resets the whole table.
    if (first < 0 || first + removed > rows_ || rows_ - removed + added != now) return OnReset();
    // The rows the change kept are changed; the rest go, or come, at its end,
    // so that a row selected before a small change stays selected after it.
    if (removed > added) {
        // E.g. first 3, 4 removed, 1 added: row 3 is kept and changed, rows 4 to 6 go.
        beginRemoveRows({}, first + added, first + removed - 1);
        rows_ = now;
        endRemoveRows();
    } else if (added > removed) {
        // E.g. first 3, 1 removed, 3 added: row 3 is kept and changed, rows 4 and 5 come.
        beginInsertRows({}, first + removed, first + added - 1);
        rows_ = now;
        endInsertRows();
    }
    // The rows both sides share are reported changed across every column.
    if (const int kept = std::min(removed, added); kept > 0)
        emit dataChanged(index(first, 0), index(first + kept - 1, ColumnCount - 1));
    emit LevelsChanged();
}

// Null without a source or outside rows_; the size check also covers rows_ and the model's level
// count differing.
const LevelInfo* LevelsTableModel::Level(int row) const {
    if (!source_ || row < 0 || row >= rows_) return nullptr;
    const std::vector<LevelInfo>& levels = source_->Model().Levels();
    return row < int(levels.size()) ? &levels[size_t(row)] : nullptr;
}

// A flat table: no index has children.
int LevelsTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int LevelsTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QString LevelsTableModel::Describe(int row) const {
    const LevelInfo* l = Level(row);
    if (!l) return {};
    if (l->text)
        return QStringLiteral("Level %1 (%2) is kept as text: %3. Mend its record in the text to edit it here.")
            .arg(l->number)
            .arg(l->label, l->reason);
    QString what =
        l->boss ? QStringLiteral("Level %1 (%2), a boss level").arg(l->number).arg(l->label)
                : QStringLiteral("Level %1 (%2), %3 enemies, %4")
                      .arg(l->number)
                      .arg(l->label)
                      .arg(l->enemies)
                      .arg(l->pattern ? QStringLiteral("pattern %1").arg(*l->pattern) : QStringLiteral("no pattern"));
    // A negative first line means no lines are known for the level, and none are named.
    if (l->first >= 0) what += QStringLiteral(", lines %1 to %2").arg(l->first + 1).arg(l->last + 1);
    if (l->shopAfter) what += QStringLiteral("; the shop follows it");
    return what + QLatin1Char('.');
}

// Every role answers nothing for an invalid index or a row without a level.
QVariant LevelsTableModel::data(const QModelIndex& index, int role) const {
    const LevelInfo* l = index.isValid() ? Level(index.row()) : nullptr;
    if (!l) return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case NumberColumn: return l->number;
        case LabelColumn: return l->label;
        case KindColumn: return KindText(*l);
        // Enemies and pattern are blank for boss and kept-as-text levels.
        case EnemiesColumn: return Plain(*l) ? QVariant(int(l->enemies)) : QVariant();
        case PatternColumn: return Plain(*l) ? QVariant(l->pattern.value_or(NoPatternText())) : QVariant();
        case ShopColumn: return l->shopAfter ? QStringLiteral("Shop") : QString();
        }
        return {};
    case Qt::EditRole:
        if (column == EnemiesColumn && Plain(*l)) return int(l->enemies);
        if (column == PatternColumn && Plain(*l)) return l->pattern.value_or(NoPatternText());
        // Cells other than a plain level's enemies or pattern edit as they are shown.
        return data(index, Qt::DisplayRole);
    case Qt::CheckStateRole:
        // Boss and plain levels both get a check box; kept-as-text levels get none.
        if (column == KindColumn && Editable(*l)) return l->boss ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::DecorationRole:
        // A warning icon marks an enemy count a byte cannot hold.
        if (column == EnemiesColumn && Plain(*l) && !EnemiesWarning(l->enemies).isEmpty())
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        if (column == PatternColumn && Plain(*l) && l->pattern && source_)
            return patterns_.Icon(patterns_.Find(source_->Model(), *l->pattern), QApplication::palette());
        return {};
    case Qt::ToolTipRole:
        // A kept-as-text level's tooltip in every column is the reason it is kept so.
        if (l->text) return l->reason;
        if (column == EnemiesColumn && Plain(*l)) {
            const QString warning = EnemiesWarning(l->enemies);
            if (!warning.isEmpty()) return warning;
        }
        if (column == PatternColumn && Plain(*l) && source_)
            return patterns_.Find(source_->Model(), l->pattern.value_or(QString())).note;
        if (column == ShopColumn && l->shopAfter) return QStringLiteral("The shop (_shop) follows this level.");
        // Any other cell's tooltip describes its whole level.
        return Describe(index.row());
    case Qt::AccessibleTextRole:
        if (column == KindColumn) return KindText(*l);
        if (column == ShopColumn) return l->shopAfter ? QStringLiteral("shop after it") : QStringLiteral("no shop");
        // Screen readers hear "none" where boss and kept-as-text levels show a blank.
        if (!Plain(*l) && (column == EnemiesColumn || column == PatternColumn)) return QStringLiteral("none");
        return data(index, Qt::DisplayRole);
    case Qt::AccessibleDescriptionRole: return Describe(index.row());
    case Qt::FontRole:
        // Kept-as-text levels are drawn in italics and in the disabled text colour.
        if (l->text) {
            QFont italic = QApplication::font();
            italic.setItalic(true);
            return italic;
        }
        return {};
    case Qt::ForegroundRole:
        if (l->text) return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::TextAlignmentRole:
        if (column == NumberColumn || column == EnemiesColumn) return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default: return {};
    }
}

QVariant LevelsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Rows have no headers; only the columns are named.
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case NumberColumn: return QStringLiteral("No.");
        case LabelColumn: return QStringLiteral("Label");
        case KindColumn: return QStringLiteral("Boss");
        case EnemiesColumn: return QStringLiteral("Enemies");
        case PatternColumn: return QStringLiteral("Pattern");
        case ShopColumn: return QStringLiteral("Shop after");
        }
    }
    if (role == Qt::ToolTipRole) {
        switch (section) {
        case NumberColumn: return QStringLiteral("The level's place in the level table");
        case LabelColumn: return QStringLiteral("The label of the level's record");
        case KindColumn: return QStringLiteral("Checked for a boss level; Space toggles it");
        case EnemiesColumn: return QStringLiteral("How many enemies a plain level has (F2 to change)");
        case PatternColumn: return QStringLiteral("The pattern the enemies fly (F2 to change)");
        case ShopColumn: return QStringLiteral("Whether the shop (_shop) follows the level in the table");
        }
    }
    return {};
}

Qt::ItemFlags LevelsTableModel::flags(const QModelIndex& index) const {
    // Drops land on the invalid index between rows and below the last, so it must accept them.
    if (!index.isValid()) return Qt::ItemIsDropEnabled; // between rows and after the last
    const LevelInfo* l = Level(index.row());
    if (!l) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // The check box is offered only where Editable holds, and editing only for a plain level's
    // enemies and pattern.
    if (index.column() == KindColumn && Editable(*l)) f |= Qt::ItemIsUserCheckable;
    if ((index.column() == EnemiesColumn || index.column() == PatternColumn) && Plain(*l)) f |= Qt::ItemIsEditable;
    return f;
}

bool LevelsTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const LevelInfo* l = index.isValid() ? Level(index.row()) : nullptr;
    // Refused without a callback, or for a cell that flags no editing, e.g. an index left over
    // from a level that has since become a boss.
    if (!l || !editRequested || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))) return false;
    LevelChange change;
    if (index.column() == KindColumn && role == Qt::CheckStateRole) {
        // Checking the box asks for a boss level, unchecking for a plain one.
        change.boss = Qt::CheckState(value.toInt()) == Qt::Checked;
    } else if (index.column() == EnemiesColumn && role == Qt::EditRole) {
        bool ok = false;
        const int enemies = value.toInt(&ok);
        // A value that is not a number changes nothing.
        if (!ok) return false;
        change.enemies = enemies;
    } else if (index.column() == PatternColumn && role == Qt::EditRole) {
        const QString name = value.toString().trimmed();
        // Blanks, or the no-pattern text, ask for no pattern at all.
        change.pattern = name.isEmpty() || name == NoPatternText() ? std::optional<QString>() : name;
    } else {
        return false;
    }
    // The callback's answer is the result, so a refused change reports false.
    return editRequested(index.row(), change);
}

// ---- moving by drag ---------------------------------------------------------------------

QStringList LevelsTableModel::mimeTypes() const { return {QString::fromLatin1(kMimeType)}; }

QMimeData* LevelsTableModel::mimeData(const QModelIndexList& indexes) const {
    // The list holds every cell of a dragged row, so the set drops repeats and sorts: rows 5 and 2
    // with six cells each give "2,5".
    std::set<int> rows;
    for (const QModelIndex& i : indexes)
        if (i.isValid()) rows.insert(i.row());
    QStringList numbers;
    for (int r : rows) numbers << QString::number(r);
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kMimeType), numbers.join(QLatin1Char(',')).toLatin1());
    return data;
}

// Missing data or another format gives no rows; pieces that are not numbers are skipped.
std::vector<int> LevelsTableModel::RowsOf(const QMimeData* data) {
    std::vector<int> rows;
    if (!data || !data->hasFormat(QString::fromLatin1(kMimeType))) return rows;
    for (const QByteArray& piece : data->data(QString::fromLatin1(kMimeType)).split(',')) {
        bool ok = false;
        const int row = piece.toInt(&ok);
        if (ok) rows.push_back(row);
    }
    return rows;
}

bool LevelsTableModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                       const QModelIndex&) const {
    // Only moves, only with a source, and only of this model's format.
    return action == Qt::MoveAction && source_ && data && data->hasFormat(QString::fromLatin1(kMimeType));
}

bool LevelsTableModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                    const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent) || !moveRequested) return false;
    std::vector<int> rows = RowsOf(data);
    for (int r : rows)
        if (r < 0 || r >= rows_) return false; // from another level set, or a stale drag
    if (rows.empty()) return false;
    // Dropped on a row: before it; on the space below the rows: after the last.
    const int to = row >= 0 ? row : (parent.isValid() ? parent.row() : rows_);
    return moveRequested(rows, std::clamp(to, 0, rows_));
}

Qt::DropActions LevelsTableModel::supportedDropActions() const { return Qt::MoveAction; }
// Rows are only ever moved, never copied.
Qt::DropActions LevelsTableModel::supportedDragActions() const { return Qt::MoveAction; }

// ---- the cell editors -------------------------------------------------------------------

LevelsDelegate::LevelsDelegate(PatternChoices& patterns, QObject* parent)
    : QStyledItemDelegate(parent), patterns_(patterns) {}

// Spin box for the enemies, pattern list for the pattern, the default editor for the rest.
QWidget* LevelsDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const auto* table = qobject_cast<const LevelsTableModel*>(index.model());
    const LevelInfo* l = table ? table->Level(index.row()) : nullptr;
    if (!l) return QStyledItemDelegate::createEditor(parent, option, index);
    if (index.column() == LevelsTableModel::EnemiesColumn) {
        auto* spin = new QSpinBox(parent);
        spin->setObjectName(QStringLiteral("spnEnemies"));
        // The range goes past a byte so that counts out of 0 to 255 can be typed and warned of.
        spin->setRange(-32768, 32767);
        spin->setFrame(false);
        spin->setAccessibleName(QStringLiteral("Enemies of level %1").arg(l->number));
        const int row = index.row();
        // Each value change marks the editor edited, shows the warning as tooltip (an empty one
        // clears it) and reports the typed value with its row.
        auto warn = [this, spin, row](int value) {
            spin->setProperty(kEdited, true);
            const QString warning = EnemiesWarning(value);
            spin->setToolTip(warning);
            spin->setAccessibleDescription(warning);
            if (enemiesTyped) enemiesTyped(row, value);
        };
        // The spin box is the context, so the connection ends with it.
        connect(spin, &QSpinBox::valueChanged, spin, warn);
        return spin;
    }
    if (index.column() == LevelsTableModel::PatternColumn && table->Source()) {
        auto* combo = new PatternBox(parent);
        combo->setObjectName(QStringLiteral("cboPattern"));
        combo->setAccessibleName(QStringLiteral("Pattern of level %1").arg(l->number));
        combo->setIconSize(PatternChoices::IconSize());
        // The choices are reloaded each time a list is opened, before it is filled.
        patterns_.Reload();
        for (const PatternChoice& choice : patterns_.Choices(table->Source()->Model())) {
            combo->addItem(patterns_.Icon(choice, combo->palette()), choice.name);
            combo->setItemData(combo->count() - 1, choice.note, Qt::ToolTipRole);
            combo->setItemData(combo->count() - 1, choice.note, Qt::AccessibleDescriptionRole);
        }
        // Any change of the current entry, stepping included, is an edit that Enter or leaving the
        // cell commits.
        connect(combo, &QComboBox::currentIndexChanged, combo, [combo] { combo->setProperty(kEdited, true); });
        // A choice made with the mouse or Enter is the change.
        connect(combo, &QComboBox::activated, combo, [this, combo] {
            combo->setProperty(kEdited, true);
            // While stepping, activated only marks the edit; setModelData makes the change later.
            if (combo->Stepping()) return;
            // createEditor is const but emitting signals is not, so the delegate is cast for the
            // two emits.
            auto* self = const_cast<LevelsDelegate*>(this);
            emit self->commitData(combo);
            emit self->closeEditor(combo, QAbstractItemDelegate::NoHint);
        });
        return combo;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

// kEdited is reset after the value is set, since setting it fires the handlers that mark the
// editor edited.
void LevelsDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
        spin->setValue(index.data(Qt::EditRole).toInt());
        spin->selectAll();
        spin->setProperty(kEdited, false);
        return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const int at = combo->findText(index.data(Qt::EditRole).toString());
        // A pattern not in the list selects the first entry.
        combo->setCurrentIndex(std::max(at, 0));
        combo->setProperty(kEdited, false);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void LevelsDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
        // A number typed but not yet taken becomes the value, and its valueChanged marks the edit,
        // before the flag is read.
        spin->interpretText();
        if (spin->property(kEdited).toBool()) model->setData(index, spin->value(), Qt::EditRole);
        return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // Only an edited list passes its text on; one opened and left changes nothing.
        if (combo->property(kEdited).toBool()) model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void LevelsDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                          const QModelIndex&) const {
    // The editor covers exactly its cell.
    editor->setGeometry(option.rect);
}

} // namespace vantrel
