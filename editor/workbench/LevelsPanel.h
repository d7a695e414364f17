#pragma once
// The Levels panel: the levels of the open level set as a table
// (workbench/LevelsTable.h), edited in place (a boss level's check box, the
// enemies, the pattern), and buttons and a context menu that insert, append,
// duplicate, delete and move levels; rows dragged to another place move
// there. An edit in place goes to every selected level that can take it
// (enemies and pattern to the plain ones). Each change is made by the
// level-set model's operations (core/LevelSetEdits.h) and goes into the text
// as one step of its undo stack; what the model refuses is said in a
// message, and nothing of it is done.
//
// Selecting a level puts the text cursor on its record; the text cursor
// moving into a level's record (or its table entry) selects the level.
#include "core/LevelSetEdits.h"
#include "workbench/PatternChoices.h"

#include "levelset/DocumentModel.h"
#include <QPointer>
#include <QWidget>

#include <vector>

class QAction;
class QLabel;
class QPlainTextEdit;
class QTableView;
class QToolButton;

namespace vantrel {

class LevelsDelegate;
class LevelsTableModel;

class LevelsPanel : public QWidget {
    Q_OBJECT
public:
    explicit LevelsPanel(QWidget* parent = nullptr);
    ~LevelsPanel() override;

    // The text and its model to work on; null for none.
    void Attach(QPlainTextEdit* edit, DocumentModel* model);
    void Detach();

    QTableView* Table() const { return tblLevels_; }
    LevelsTableModel* TableModel() const { return table_; }
    QLabel* Note() const { return lblNote_; }
    PatternChoices& Patterns() { return patterns_; }
    // The width that shows every column.
    int WidthForColumns() const;

    // The actions of the buttons and the context menu.
    enum class Command {
        InsertBefore,
        InsertAfter,
        InsertBossAfter,
        Append,
        AppendBoss,
        Duplicate,
        Delete,
        MoveUp,
        MoveDown,
        MakeBoss,
        MakePlain,
        Properties,
    };
    QAction* Action(Command command) const;
    QToolButton* Button(Command command) const;

    // The selected levels' rows (0-based), ascending; the current one.
    std::vector<int> SelectedRows() const;
    int CurrentRow() const;
    // Selects the rows; the first becomes the current one, and the text
    // cursor goes to its record.
    void SelectRows(const std::vector<int>& rows);

    // The commands, as the buttons and the menu run them: true when done
    // (a refusal has said why in a message).
    bool Run(Command command);
    // What the panel says of an empty text, and why nothing can be added
    // to it: "Type a level set or use the wizard ...".
    static QString EmptyNote();

    // A change of the selected levels that can take it (or of `row` alone
    // when it is not selected).
    bool ChangeLevels(int row, const LevelChange& change);
    // Moves the levels of `rows` to `to` (a row; the row count for after the last).
    bool MoveRows(const std::vector<int>& rows, int to);

signals:
    // Level Set Properties was asked for.
    void PropertiesRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool Apply(const std::vector<std::function<EditResult(const LevelSetModel&)>>& operations,
               const std::vector<int>& selectAfter);
    EditContext Context();
    void FinishEditing();
    void FollowCursor();
    void CurrentChanged();
    void UpdateActions();
    void ShowNote();
    void ShowMenu(const QPoint& at);
    // What the text holds for levels to be added to: nothing open, a text
    // of blanks only (a new level set), a text without a level table, one
    // with a table.
    enum class Shape { None, Empty, NoTable, Table };
    Shape TextShape() const;

    QTableView* tblLevels_ = nullptr;
    LevelsTableModel* table_ = nullptr;
    LevelsDelegate* delegate_ = nullptr;
    QLabel* lblNote_ = nullptr;
    PatternChoices patterns_;
    std::vector<QAction*> actions_;
    std::vector<QToolButton*> buttons_;
    QPointer<QPlainTextEdit> edit_;
    QPointer<DocumentModel> model_;
    QList<QMetaObject::Connection> connections_;
    bool followingCursor_ = false; // the selection follows the text cursor: the cursor stays
    bool applying_ = false;        // an operation's edits go into the text
    QString typedWarning_;         // the enemies being typed are out of a byte's range
    int column_ = 0;               // the column of the current cell, kept while no level is current
    Shape shape_ = Shape::None;    // as UpdateActions found it
};

} // namespace vantrel
