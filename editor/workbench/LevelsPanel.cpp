/*
 * A Levels panel: a table of the level set's levels with buttons, a context menu and keyboard
 * shortcuts to insert, duplicate, delete, move and turn levels boss or plain, and a note below.
 * The LevelsTableModel reads the DocumentModel passed to Attach. Each command builds a list of
 * LevelEdits operations and hands them together to DocumentModel::Apply; a non-empty refusal is
 * shown in a warning box, and otherwise the affected rows are selected. The table's current row
 * and the editor's text cursor follow each other, and the followingCursor_ and applying_ flags
 * stop either from moving the other back. Cell edits and row drags come back through the table
 * model's editRequested and moveRequested callbacks.
 */
#include "workbench/LevelsPanel.h"

#include "levelset/DocumentModel.h"
#include "platform/msgbox.h"
#include "ui/modGloabals.h"
#include "workbench/LevelsTable.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTableView>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

#include <algorithm>

namespace vantrel {
namespace {

using Operation = std::function<EditResult(const LevelSetModel&)>;

// The note under the table. A note changing as the author types (a level
// kept as text while its line is half typed, then read again) would lay the
// panel out again at each keystroke, and the table, resized, paint all its
// rows: at a width it has been laid out at, the note keeps the tallest
// height it took there until the current level changes.
class NoteLabel : public QLabel {
public:
    explicit NoteLabel(QWidget* parent) : QLabel(parent) {}

    int heightForWidth(int width) const override {
        // operator[] adds a zero entry for an unseen width, and the map keeps the tallest height
        // per width. A note that grows from two lines to three and back therefore stays three
        // lines tall at that width. It is mutable because heightForWidth is const.
        int& tallest = tallest_[width];
        tallest = std::max(tallest, QLabel::heightForWidth(width));
        return tallest;
    }

    // A note for another level (or level set): heights as its text needs.
    void Forget() {
        // The early return avoids updateGeometry, and the relayout it causes, when nothing is
        // remembered.
        if (tallest_.empty()) return;
        tallest_.clear();
        updateGeometry();
    }

private:
    mutable std::map<int, int> tallest_;
};

struct CommandLook {
    // Used as an index into actions_ and buttons_ through size_t(command), so each value must lie
    // below the number of entries in kCommands.
    LevelsPanel::Command command;
    const char* text;   // the menu's
    const char* button; // the button's; null: in the menu only
    const char* tip;
    QKeySequence shortcut;
    // The constructor drops the first three characters of this name to name the button, e.g.
    // "actInsert" gives "cmdInsert".
    const char* name;
};

// Each Command appears once here. actions_ and buttons_ are sized from this array, and the context
// menu reads the actions by command.
const CommandLook kCommands[] = {
    {LevelsPanel::Command::InsertBefore, "Insert Level Before", "Insert",
     "Insert a new plain level before the selected one (Ins)", QKeySequence(Qt::Key_Insert), "actInsert"},
    {LevelsPanel::Command::InsertAfter, "Insert Level After", nullptr,
     "Insert a new plain level after the selected one", QKeySequence(), "actInsertAfter"},
    {LevelsPanel::Command::InsertBossAfter, "Insert Boss Level After", nullptr,
     "Insert a new boss level after the selected one", QKeySequence(), "actInsertBossAfter"},
    {LevelsPanel::Command::Append, "Append Level", "Append", "Add a new plain level after the last one", QKeySequence(),
     "actAppend"},
    {LevelsPanel::Command::AppendBoss, "Append Boss Level", nullptr, "Add a new boss level after the last one",
     QKeySequence(), "actAppendBoss"},
    {LevelsPanel::Command::Duplicate, "Duplicate", "Duplicate", "Put a copy of each selected level after it (Ctrl+D)",
     QKeySequence(Qt::CTRL | Qt::Key_D), "actDuplicate"},
    {LevelsPanel::Command::Delete, "Delete", "Delete", "Delete the selected levels (Del)", QKeySequence(Qt::Key_Delete),
     "actDelete"},
    {LevelsPanel::Command::MoveUp, "Move Up", "Up", "Move the selected levels up by one (Alt+Up)",
     QKeySequence(Qt::ALT | Qt::Key_Up), "actMoveUp"},
    {LevelsPanel::Command::MoveDown, "Move Down", "Down", "Move the selected levels down by one (Alt+Down)",
     QKeySequence(Qt::ALT | Qt::Key_Down), "actMoveDown"},
    {LevelsPanel::Command::MakeBoss, "Make Boss Level", nullptr, "Make the selected levels boss levels", QKeySequence(),
     "actMakeBoss"},
    {LevelsPanel::Command::MakePlain, "Make Plain Level", nullptr, "Make the selected levels plain levels",
     QKeySequence(), "actMakePlain"},
    {LevelsPanel::Command::Properties, "Level Set Properties...", nullptr,
     "Show the level set's author, name, boss data and strength", QKeySequence(), "actProperties"},
};

// Ctrl+A selects every level while the table has the keyboard (elsewhere
// the Edit menu's Select All selects the text).
class LevelsView : public QTableView {
public:
    using QTableView::QTableView;

protected:
    bool event(QEvent* event) override {
        // Accepting the override means Ctrl+A arrives at the table as a key press, where
        // QTableView selects all, instead of triggering the application's Select All shortcut.
        if (event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::SelectAll)) {
            event->accept();
            return true;
        }
        return QTableView::event(event);
    }
};

void Refused(const QString& why) {
    // Shows the model's refusal text in a modal warning box with the application's title.
    platform::MessageBox(why.toStdString(), platform::MsgButtons::OK, platform::MsgIcon::Warning,
                         modGloabals::AppTitle);
}

} // namespace

LevelsPanel::LevelsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("levelsPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    // The buttons above the table, as a toolbar; the menu has them all.
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    // There is one slot per command, and buttons_ stays null for commands without a button.
    // Button() and the enable lambda rely on that null.
    actions_.resize(std::size(kCommands));
    buttons_.resize(std::size(kCommands));
    table_ = new LevelsTableModel(patterns_, this);
    // The view is made before the loop because shortcut actions are added to it.
    tblLevels_ = new LevelsView(this);
    for (const CommandLook& c : kCommands) {
        auto* a = new QAction(QString::fromLatin1(c.text), this);
        a->setObjectName(QString::fromLatin1(c.name));
        a->setToolTip(QString::fromLatin1(c.tip));
        if (!c.shortcut.isEmpty()) {
            // Only while the table has the keyboard, not in a cell's editor.
            a->setShortcut(c.shortcut);
            // With WidgetShortcut, Del and Ins act only while tblLevels_ itself has focus, so in
            // an open cell editor they edit the typed text instead of the levels.
            a->setShortcutContext(Qt::WidgetShortcut);
            tblLevels_->addAction(a);
        }
        connect(a, &QAction::triggered, this, [this, command = c.command] { Run(command); });
        actions_[size_t(c.command)] = a;
        if (c.button) {
            auto* b = new QToolButton(this);
            b->setObjectName(QStringLiteral("cmd") + QString::fromLatin1(c.name + 3));
            b->setText(QString::fromLatin1(c.button));
            b->setToolTip(QString::fromLatin1(c.tip));
            b->setAccessibleName(QString::fromLatin1(c.text));
            b->setAccessibleDescription(QString::fromLatin1(c.tip));
            // Clicking the button triggers the action, so both paths run the same Run call.
            connect(b, &QToolButton::clicked, a, &QAction::trigger);
            row->addWidget(b);
            buttons_[size_t(c.command)] = b;
        }
    }
    row->addStretch(1);
    layout->addLayout(row);

    tblLevels_->setObjectName(QStringLiteral("tblLevels"));
    tblLevels_->setAccessibleName(QStringLiteral("Levels"));
    tblLevels_->setAccessibleDescription(
        QStringLiteral("The levels in table order. F2 changes a cell, Space toggles a boss level, Ins inserts, "
                       "Del deletes, Alt+Up and Alt+Down move, the context menu has the rest."));
    tblLevels_->setModel(table_);
    delegate_ = new LevelsDelegate(patterns_, tblLevels_);
    tblLevels_->setItemDelegate(delegate_);
    tblLevels_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblLevels_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tblLevels_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed);
    // Tab leaves the table instead of moving between cells.
    tblLevels_->setTabKeyNavigation(false);
    tblLevels_->setWordWrap(false);
    tblLevels_->setIconSize(PatternChoices::IconSize());
    tblLevels_->verticalHeader()->hide();
    // Rows of one height: a large level set lays out at once.
    tblLevels_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height is the larger of a text line plus 6 and the pattern icon plus 4.
    tblLevels_->verticalHeader()->setDefaultSectionSize(
        std::max(fontMetrics().height() + 6, PatternChoices::IconSize().height() + 4));
    QHeaderView* header = tblLevels_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    // One digit's width is the padding unit: each column starts at its title plus three digits.
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int c = 0; c < LevelsTableModel::ColumnCount; ++c) {
        const QString title = table_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        header->resizeSection(c, header->fontMetrics().horizontalAdvance(title) + digit * 3);
    }
    // The Kind and Pattern columns are then widened for their longest expected contents, the
    // Pattern column including the icon.
    header->resizeSection(LevelsTableModel::KindColumn,
                          fontMetrics().horizontalAdvance(QStringLiteral("Plain")) + digit * 6);
    header->resizeSection(LevelsTableModel::PatternColumn,
                          fontMetrics().horizontalAdvance(QStringLiteral("Huge_Oval")) +
                              PatternChoices::IconSize().width() + digit * 3);
    // Rows dragged to another place move there.
    tblLevels_->setDragEnabled(true);
    tblLevels_->setAcceptDrops(true);
    tblLevels_->setDragDropMode(QAbstractItemView::DragDrop);
    tblLevels_->setDefaultDropAction(Qt::MoveAction);
    // With overwrite mode off, a drop lands between rows instead of onto one, and the table model
    // reports it through moveRequested.
    tblLevels_->setDragDropOverwriteMode(false);
    tblLevels_->setDropIndicatorShown(true);
    // Mouse requests come through this signal in viewport coordinates. Keyboard requests are taken
    // in eventFilter.
    tblLevels_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tblLevels_, &QTableView::customContextMenuRequested, this, &LevelsPanel::ShowMenu);
    tblLevels_->installEventFilter(this);
    layout->addWidget(tblLevels_, 1);
    // setFocus on the panel, as from the dock, puts the keyboard in the table.
    setFocusProxy(tblLevels_);

    lblNote_ = new NoteLabel(this);
    lblNote_->setObjectName(QStringLiteral("lblLevelsNote"));
    lblNote_->setTextFormat(Qt::PlainText);
    lblNote_->setWordWrap(true);
    lblNote_->setAccessibleName(QStringLiteral("About the levels"));
    // Three lines kept for it: a note changing as the author types (a level
    // kept as text while its line is half typed) does not lay the panel out
    // again and paint the whole table.
    lblNote_->setMinimumHeight(lblNote_->fontMetrics().lineSpacing() * 3);
    lblNote_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(lblNote_);

    // Both callbacks report success as a bool to the table model.
    table_->editRequested = [this](int row, const LevelChange& change) { return ChangeLevels(row, change); };
    table_->moveRequested = [this](const std::vector<int>& rows, int to) { return MoveRows(rows, to); };
    // While the enemies cell is being typed into, its warning takes over the note. Closing the
    // editor clears it again.
    delegate_->enemiesTyped = [this](int, int enemies) {
        typedWarning_ = EnemiesWarning(enemies);
        ShowNote();
    };
    connect(delegate_, &QAbstractItemDelegate::closeEditor, this, [this] {
        typedWarning_.clear();
        ShowNote();
    });
    // After the table re-reads the model, this refreshes the commands and the note and moves the
    // selection to the text cursor's level.
    connect(table_, &LevelsTableModel::LevelsChanged, this, [this] {
        UpdateActions();
        ShowNote();
        FollowCursor();
    });
    connect(tblLevels_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& now, const QModelIndex& was) {
                // column_ remembers the author's column for later reselection. CurrentChanged runs
                // only when the row changes, not when moving across a row.
                if (now.isValid()) column_ = now.column();
                if (now.row() != was.row() || now.isValid() != was.isValid()) CurrentChanged();
            });
    connect(tblLevels_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        UpdateActions();
        ShowNote();
    });
    // With no model yet, all commands start disabled and the note says to open a level set.
    UpdateActions();
    ShowNote();
}

LevelsPanel::~LevelsPanel() { Detach(); }

int LevelsPanel::WidthForColumns() const {
    // Adds both frame sides, the vertical scroll bar, every column and the layout's side margins.
    int width = tblLevels_->frameWidth() * 2 + tblLevels_->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < LevelsTableModel::ColumnCount; ++c) width += tblLevels_->horizontalHeader()->sectionSize(c);
    const QMargins margins = layout()->contentsMargins();
    return width + margins.left() + margins.right();
}

QAction* LevelsPanel::Action(Command command) const { return actions_[size_t(command)]; }
QToolButton* LevelsPanel::Button(Command command) const { return buttons_[size_t(command)]; }

void LevelsPanel::Attach(QPlainTextEdit* edit, DocumentModel* model) {
    // Detaching first drops the old connections and clears the table's source before the new ones
    // are set.
    Detach();
    edit_ = edit;
    model_ = model;
    patterns_.Reload();
    static_cast<NoteLabel*>(lblNote_)->Forget();
    table_->SetSource(model);
    // The connections are kept so that Detach removes exactly these.
    if (edit) connections_ << connect(edit, &QPlainTextEdit::cursorPositionChanged, this, &LevelsPanel::FollowCursor);
    if (model) {
        // Typing into an empty text, or a level table coming or going,
        // changes what can be added: looked at with each change, acted on
        // only when it differs.
        auto shape = [this] {
            if (TextShape() != shape_) {
                UpdateActions();
                ShowNote();
            }
        };
        connections_ << connect(model, &DocumentModel::Changed, this, shape);
        connections_ << connect(model, &DocumentModel::Reset, this, shape);
    }
    // These calls bring the selection, the commands and the note in line with the new text.
    FollowCursor();
    UpdateActions();
    ShowNote();
}

void LevelsPanel::Detach() {
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    edit_ = nullptr;
    model_ = nullptr;
    table_->SetSource(nullptr);
    // With model_ now null, every command is disabled and the note asks for a level set.
    UpdateActions();
    ShowNote();
}

// ---- the selection and the text cursor ----------------------------------------------

std::vector<int> LevelsPanel::SelectedRows() const {
    // From the selection's ranges: QItemSelectionModel::selectedRows asks
    // every row of every range whether it is selected, which takes seconds
    // for thousands of levels chosen one by one. The table selects whole
    // rows only.
    std::vector<int> rows;
    for (const QItemSelectionRange& range : tblLevels_->selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r) rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int LevelsPanel::CurrentRow() const {
    const QModelIndex current = tblLevels_->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void LevelsPanel::SelectRows(const std::vector<int>& wanted) {
    std::vector<int> rows;
    // Rows outside the table are dropped. The order given is kept, so the current row becomes the
    // first valid row as given, not the smallest.
    for (int r : wanted)
        if (r >= 0 && r < table_->rowCount()) rows.push_back(r);
    QItemSelectionModel* selection = tblLevels_->selectionModel();
    if (rows.empty()) {
        selection->clear();
        return;
    }
    QItemSelection chosen;
    for (int r : rows) chosen.select(table_->index(r, 0), table_->index(r, LevelsTableModel::ColumnCount - 1));
    const QModelIndex current = table_->index(rows.front(), column_);
    const bool same = tblLevels_->currentIndex() == current;
    // NoUpdate moves the current index without touching the selection, and the next line sets the
    // selection. A current-index change emits currentChanged, which calls CurrentChanged.
    selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    selection->select(chosen, QItemSelectionModel::ClearAndSelect);
    tblLevels_->scrollTo(current);
    // An unchanged current index emits no signal, so CurrentChanged is called directly.
    if (same) CurrentChanged(); // the text cursor goes there all the same
}

void LevelsPanel::CurrentChanged() {
    // Another level gets fresh note heights.
    static_cast<NoteLabel*>(lblNote_)->Forget();
    UpdateActions();
    ShowNote();
    // The text cursor is left alone when the row change came from the text (followingCursor_) or
    // from an edit being applied (applying_).
    if (followingCursor_ || applying_ || !edit_) return;
    const LevelInfo* l = table_->Level(CurrentRow());
    if (!l) return;
    // This is the level's first line, or its entry in the level table when it has no line of its
    // own (first < 0).
    const int line = l->first >= 0 ? l->first : l->tableLine;
    QTextBlock block = edit_->document()->findBlockByNumber(line);
    if (!block.isValid()) return;
    // The flag makes the cursorPositionChanged that follows reach FollowCursor and return at once.
    followingCursor_ = true;
    edit_->setTextCursor(QTextCursor(block));
    edit_->centerCursor();
    followingCursor_ = false;
}

void LevelsPanel::FollowCursor() {
    // FollowCursor is skipped while hidden, and showEvent catches up when the panel appears.
    if (!edit_ || !model_ || applying_ || followingCursor_ || !isVisible()) return;
    const int row = model_->Model().LevelAtLine(edit_->textCursor().blockNumber());
    // A row past the table means the table has not taken the change in yet. LevelsChanged calls
    // FollowCursor again once it has.
    if (row >= table_->rowCount()) return; // the table takes the change in next
    const int current = CurrentRow();
    // Nothing is done when the level is already current and selected, or when the cursor is in no
    // level and no row is current.
    if (row == current && (row < 0 || tblLevels_->selectionModel()->isRowSelected(row))) return;
    followingCursor_ = true;
    if (row < 0) {
        tblLevels_->selectionModel()->clear();
    } else {
        // In the column the author was in: Space still toggles a boss level there.
        const QModelIndex index = table_->index(row, column_);
        // ClearAndSelect with Rows selects the whole row. followingCursor_ keeps the resulting
        // CurrentChanged from moving the text cursor back.
        tblLevels_->selectionModel()->setCurrentIndex(index,
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        tblLevels_->scrollTo(index);
    }
    followingCursor_ = false;
}

// ---- the commands -------------------------------------------------------------------------

EditContext LevelsPanel::Context() { return {patterns_.KitNames()}; }

bool LevelsPanel::Apply(const std::vector<Operation>& operations, const std::vector<int>& selectAfter) {
    if (!model_) return false;
    QString refusal;
    {
        // applying_ is true while the model applies and is restored at the scope's end. Change
        // signals raised meanwhile find FollowCursor and CurrentChanged returning early.
        const QScopedValueRollback<bool> busy(applying_, true);
        refusal = model_->Apply(operations);
    }
    // An empty refusal means the operations were applied.
    if (!refusal.isEmpty()) {
        Refused(refusal);
        return false;
    }
    // An empty selectAfter leaves the selection as it is.
    if (!selectAfter.empty()) SelectRows(selectAfter);
    UpdateActions();
    ShowNote();
    return true;
}

bool LevelsPanel::ChangeLevels(int row, const LevelChange& change) {
    if (!model_ || change.IsEmpty()) return false;
    const LevelInfo* edited = table_->Level(row);
    if (!edited) return false;
    std::vector<int> rows = SelectedRows();
    // When the edited row is not among the selected ones, only it changes.
    if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows = {row};
    // The selected levels that can take the change: enemies and a pattern
    // go to plain levels (or levels made plain by it); none to a level kept
    // as text. The edited one is always among them, so that the model's
    // refusal says what is wrong with it.
    const bool givesPlainValues = (change.enemies || change.pattern) && !change.boss.has_value();
    std::vector<int> numbers;
    for (int r : rows) {
        const LevelInfo* l = table_->Level(r);
        // Other rows are skipped when kept as text, or when boss while plain values are given. The
        // edited row is never skipped.
        if (!l || (r != row && (l->text || (givesPlainValues && l->boss)))) continue;
        numbers.push_back(l->number);
    }
    const EditContext context = Context();
    return Apply(
        {[numbers, change, context](const LevelSetModel& m) { return LevelEdits::Set(m, numbers, change, context); }},
        {});
}

bool LevelsPanel::MoveRows(const std::vector<int>& wanted, int to) {
    if (!model_) return false;
    // Any open cell editor is committed first.
    FinishEditing();
    std::vector<int> rows = wanted;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int n = table_->rowCount();
    if (rows.empty() || rows.front() < 0 || rows.back() >= n) return false;
    // `to` is a gap between rows, from 0 (before the first) to n (after the last).
    to = std::clamp(to, 0, n);
    // One level at a time, as LevelEdits::Move moves them, keeping the
    // moved levels in their order: first those above `to` go down to just
    // above it (the last first), then those below come up to just below
    // them (the first first). Each stays where the ones before put it.
    std::vector<int> order;
    for (int i = 0; i < n; ++i) order.push_back(i);
    std::vector<Operation> operations;
    auto moveTo = [&](int row, int dest) {
        // `at` is the row's place in the simulated order. Move's levels are 1-based, hence the +1.
        const int at = int(std::find(order.begin(), order.end(), row) - order.begin());
        if (at == dest) return;
        order.erase(order.begin() + at);
        order.insert(order.begin() + dest, row);
        operations.push_back([at, dest](const LevelSetModel& m) { return LevelEdits::Move(m, at + 1, dest + 1); });
    };
    const auto split = std::lower_bound(rows.begin(), rows.end(), to);
    const int above = int(split - rows.begin());
    for (int k = above - 1; k >= 0; --k) moveTo(rows[size_t(k)], to - (above - k));
    for (int k = above; k < int(rows.size()); ++k) moveTo(rows[size_t(k)], to + (k - above));
    std::vector<int> after;
    for (int k = 0; k < int(rows.size()); ++k) after.push_back(to - above + k);
    // When no row needs to move, only the selection is set and false is returned.
    if (operations.empty()) {
        SelectRows(after);
        return false;
    }
    return Apply(operations, after);
}

void LevelsPanel::FinishEditing() {
    // A cell's open editor is done first (its change a step of its own): it
    // would be left on a row that is another level afterwards.
    QWidget* focus = QApplication::focusWidget();
    // Moving the focus to the table closes the editor, which commits its value.
    if (focus && focus != tblLevels_ && tblLevels_->isAncestorOf(focus)) tblLevels_->setFocus();
}

bool LevelsPanel::Run(Command command) {
    if (!model_) return false;
    FinishEditing();
    const int n = table_->rowCount();
    const int current = CurrentRow();
    std::vector<int> rows = SelectedRows();
    // With nothing selected, the current row stands in.
    if (rows.empty() && current >= 0) rows = {current};
    const EditContext context = Context();
    // `after` is the row the new level takes, and it is selected afterwards.
    auto insert = [&](int after, bool boss) {
        LevelChange change;
        if (boss) change.boss = true;
        return Apply({[after, change, context](const LevelSetModel& m) {
                         return LevelEdits::Insert(m, after, change, context);
                     }},
                     {after});
    };
    switch (command) {
    // With no current row, Insert Before adds at the top, and Insert After adds at the end.
    case Command::InsertBefore: return insert(current >= 0 ? current : 0, false);
    case Command::InsertAfter: return insert(current >= 0 ? current + 1 : n, false);
    case Command::InsertBossAfter: return insert(current >= 0 ? current + 1 : n, true);
    case Command::Append: return insert(n, false);
    case Command::AppendBoss: return insert(n, true);
    case Command::Duplicate: {
        if (rows.empty()) return false;
        // From the last: the numbers of the ones before stay as they are.
        std::vector<Operation> operations;
        std::vector<int> copies;
        for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
            const int level = *r + 1;
            operations.push_back([level](const LevelSetModel& m) { return LevelEdits::Duplicate(m, level); });
        }
        // Each copy follows its original, shifted by the copies placed above it. Rows {1,3} give
        // copies at rows 2 and 5.
        for (size_t k = 0; k < rows.size(); ++k) copies.push_back(rows[k] + int(k) + 1);
        return Apply(operations, copies);
    }
    case Command::Delete: {
        if (rows.empty()) return false;
        std::vector<int> numbers;
        for (int r : rows) numbers.push_back(r + 1);
        // The first deleted row is selected, capped at the last remaining row: n=5 deleting {3,4}
        // gives min(3,2)=2. Deleting every row gives -1, which SelectRows drops, clearing the
        // selection.
        const int next = std::min(rows.front(), n - int(rows.size()) - 1);
        return Apply({[numbers](const LevelSetModel& m) { return LevelEdits::Delete(m, numbers); }}, {next});
    }
    case Command::MoveUp:
    case Command::MoveDown: {
        if (rows.empty()) return false;
        const bool up = command == Command::MoveUp;
        // Nothing moves when the topmost row is already first (up) or the bottommost already last
        // (down).
        if (up ? rows.front() == 0 : rows.back() == n - 1) return false;
        std::vector<Operation> operations;
        std::vector<int> after;
        for (size_t k = 0; k < rows.size(); ++k) {
            // Up starts from the top and Down from the bottom, so a moved level never passes one
            // still to move. For rows {2,3} down, 3 goes to 4 and then 2 goes to 3.
            const int r = up ? rows[k] : rows[rows.size() - 1 - k];
            const int to = up ? r - 1 : r + 1;
            operations.push_back([r, to](const LevelSetModel& m) { return LevelEdits::Move(m, r + 1, to + 1); });
            after.push_back(to);
        }
        std::sort(after.begin(), after.end());
        return Apply(operations, after);
    }
    case Command::MakeBoss:
    case Command::MakePlain: {
        if (rows.empty()) return false;
        LevelChange change;
        change.boss = command == Command::MakeBoss;
        // The edited row is the current one if it is a level, else the first selected.
        // ChangeLevels adds the other selected levels.
        return ChangeLevels(current >= 0 && table_->Level(current) ? current : rows.front(), change);
    }
    // LevelsDocks answers this signal by showing the properties dock.
    case Command::Properties: emit PropertiesRequested(); return true;
    }
    return false;
}

// ---- what the panel shows ------------------------------------------------------------

LevelsPanel::Shape LevelsPanel::TextShape() const {
    if (!model_) return Shape::None;
    const LevelSetModel& m = model_->Model();
    // A TableFirst of 0 or more means a level table exists.
    if (m.TableFirst() >= 0) return Shape::Table;
    // Blank lines only: a new, empty level set.
    for (int k = 0; k < m.LineCount(); ++k)
        if (!m.Line(k).trimmed().isEmpty()) return Shape::NoTable;
    return Shape::Empty;
}

QString LevelsPanel::EmptyNote() { return tr("Type a level set or use the wizard (File > Wizard..., Ctrl+W)."); }

void LevelsPanel::UpdateActions() {
    const bool open = model_ != nullptr;
    // shape_ is cached here for the shape lambda in Attach.
    shape_ = TextShape();
    const int n = table_->rowCount();
    std::vector<int> rows = SelectedRows();
    if (rows.empty() && CurrentRow() >= 0) rows = {CurrentRow()};
    bool anyPlain = false, anyBoss = false;
    for (int r : rows)
        if (const LevelInfo* l = table_->Level(r); l && !l->text) (l->boss ? anyBoss : anyPlain) = true;
    auto enable = [this](Command c, bool on) {
        actions_[size_t(c)]->setEnabled(on);
        if (QToolButton* b = buttons_[size_t(c)]) b->setEnabled(on);
    };
    // Levels are added to a level table: without one the buttons say why
    // they do nothing, rather than a message after they were pressed.
    const QString why = shape_ == Shape::Empty     ? EmptyNote()
                        : shape_ == Shape::NoTable ? tr("The level set has no level table to add a level to.")
                                                   : QString();
    for (const CommandLook& c : kCommands) {
        // Only the five insert and append commands depend on the text's shape.
        if (c.command != Command::InsertBefore && c.command != Command::InsertAfter &&
            c.command != Command::InsertBossAfter && c.command != Command::Append && c.command != Command::AppendBoss)
            continue;
        enable(c.command, open && why.isEmpty());
        // The reason replaces the tooltip while the command is disabled, and the usual tooltip
        // returns once a level table exists.
        const QString tip = why.isEmpty() ? QString::fromLatin1(c.tip) : why;
        actions_[size_t(c.command)]->setToolTip(tip);
        if (QToolButton* b = buttons_[size_t(c.command)]) {
            b->setToolTip(tip);
            b->setAccessibleDescription(tip);
        }
    }
    enable(Command::Properties, open);
    enable(Command::Duplicate, open && !rows.empty());
    enable(Command::Delete, open && !rows.empty());
    // Move Up needs the topmost selected row below row 0, and Move Down needs the bottommost above
    // the last.
    enable(Command::MoveUp, open && !rows.empty() && rows.front() > 0);
    enable(Command::MoveDown, open && !rows.empty() && rows.back() < n - 1);
    enable(Command::MakeBoss, open && anyPlain);
    enable(Command::MakePlain, open && anyBoss);
}

void LevelsPanel::ShowNote() {
    QString text;
    // The checks run in priority order: no model, empty text, a warning typed in a cell, the
    // current level's note, then the summary.
    if (!model_) {
        text = QStringLiteral("Open a level set to see its levels here.");
    } else if (shape_ == Shape::Empty) {
        text = EmptyNote();
    } else if (!typedWarning_.isEmpty()) {
        text = typedWarning_;
    } else {
        const LevelInfo* l = table_->Level(CurrentRow());
        if (l && l->text) {
            text = table_->Describe(CurrentRow());
        } else if (l && !l->boss && !EnemiesWarning(l->enemies).isEmpty()) {
            // For example, "Level 3: " followed by the warning, for a plain level whose enemy
            // count draws one.
            text = QStringLiteral("Level %1: %2").arg(l->number).arg(EnemiesWarning(l->enemies));
        } else {
            const LevelSetModel& m = model_->Model();
            const int n = int(m.Levels().size());
            const int kept = int(
                std::count_if(m.Levels().begin(), m.Levels().end(), [](const LevelInfo& level) { return level.text; }));
            // For example, n=4 with one kept gives "4 levels. 1 is kept as text; select it to see
            // why. " followed by the table's note.
            text = n == 1 ? QStringLiteral("1 level. ") : QStringLiteral("%1 levels. ").arg(n);
            if (kept > 0)
                text += kept == 1 ? QStringLiteral("1 is kept as text; select it to see why. ")
                                  : QStringLiteral("%1 are kept as text; select one to see why. ").arg(kept);
            text += m.TableNote();
        }
    }
    // The text is set only when it differs, so an unchanged note does not relayout the panel.
    if (lblNote_->text() != text) lblNote_->setText(text);
}

void LevelsPanel::ShowMenu(const QPoint& at) {
    // The menu lists the panel's own actions, so enabled states and shortcuts match the buttons.
    // exec blocks until it closes.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("mnuLevels"));
    using C = Command;
    for (C c : {C::InsertBefore, C::InsertAfter, C::InsertBossAfter, C::Append, C::AppendBoss})
        menu.addAction(Action(c));
    menu.addSeparator();
    for (C c : {C::Duplicate, C::Delete, C::MoveUp, C::MoveDown}) menu.addAction(Action(c));
    menu.addSeparator();
    for (C c : {C::MakeBoss, C::MakePlain}) menu.addAction(Action(c));
    menu.addSeparator();
    menu.addAction(Action(C::Properties));
    menu.exec(tblLevels_->viewport()->mapToGlobal(at));
}

void LevelsPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // This catches up with the text cursor, since FollowCursor does nothing while the panel is
    // hidden.
    FollowCursor();
}

bool LevelsPanel::eventFilter(QObject* watched, QEvent* event) {
    // The menu key, or Shift+F10, opens the menu at the current row.
    if (watched == tblLevels_ && event->type() == QEvent::ContextMenu) {
        auto* e = static_cast<QContextMenuEvent*>(event);
        if (e->reason() == QContextMenuEvent::Keyboard) {
            const QRect cell = tblLevels_->visualRect(tblLevels_->currentIndex());
            // With no current cell, visualRect is invalid, and the menu opens near the table's top
            // left.
            ShowMenu(cell.isValid() ? cell.center() : QPoint(8, 8));
            // Consuming the event keeps the table from asking for the menu a second time.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vantrel
