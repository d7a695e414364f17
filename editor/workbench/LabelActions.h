#pragma once
// The label tools of the level-set window (core/LabelTools.h) and the quick
// fixes of its problems (core/LevelSetChecks.h), from the keyboard, the
// menus and the text's context menu:
//
//   Complete Label    Ctrl+Space, and by itself when a name is typed after
//                     `.dw `: the set's labels and the kit's patterns and
//                     entry points that begin with what is typed, each with
//                     its kind (a pattern line lists the patterns first);
//                     Up and Down choose, Enter or Tab puts it in, Esc closes
//   Go to Definition  F12 or Ctrl+click on a name: to its label; a name of
//                     the kit's files is told of in the status bar
//   Find References   Shift+F12: every line that defines or uses the name,
//                     in the References panel; Enter on one goes there
//   Rename Label      F2: a small window asks for the new name; every use
//                     in the set changes, as one step of Undo; a name in
//                     use, a reserved word or no name at all is refused
//   Quick Fix         Ctrl+.: the fixes of the problems at the cursor, as a
//                     menu; the context menu lists them too
//
// Every edit is one step of the document's undo stack.
#include "core/LabelTools.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QTreeWidget>

class QDialogButtonBox;
class QDockWidget;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class QTreeWidgetItem;

class ChecksWindow;

namespace vantrel {

class DocumentModel;
class LevelSetDocument;
class LiveProblems;
class WorkbenchDocks;
class WorkbenchStatus;

// The window Rename Label opens: the new name, and why it is refused when
// it is. Not modal: the text stays usable while it is open.
class RenameDialog : public QDialog {
    Q_OBJECT
public:
    // `rename` renames to the name given and returns why not (empty: done).
    RenameDialog(const QString& oldName, std::function<QString(const QString&)> rename, QWidget* parent);
    QLineEdit* NewName() const { return txtName_; }
    QLabel* Problem() const { return lblProblem_; }
    QDialogButtonBox* Buttons() const { return buttons_; }

public slots:
    void accept() override;

private:
    std::function<QString(const QString&)> rename_;
    QLineEdit* txtName_;
    QLabel* lblProblem_;
    QDialogButtonBox* buttons_;
};

class LabelActions : public QObject {
    Q_OBJECT
public:
    LabelActions(QMainWindow* main, WorkbenchDocks* docks, LiveProblems* problems, WorkbenchStatus* status,
                 QObject* parent);
    ~LabelActions() override;

    void Attach(QPlainTextEdit* edit, LevelSetDocument* document);
    void Detach();

    // The commands, at the text cursor (or at a line and column).
    void Complete();
    bool GoToDefinition();
    bool GoToDefinitionAt(int line, int column);
    bool FindReferences();
    bool FindReferencesAt(int line, int column);
    bool RenameLabel();
    bool RenameLabelAt(int line, int column);
    bool QuickFix();

    // Renames a label of the set now; why not, or empty when done.
    QString Rename(const QString& oldName, const QString& newName);

    // What tests and the keyboard reach.
    QTreeWidget* CompletionList() const { return lstCompletions_; }
    bool CompletionShown() const;
    QDockWidget* ReferencesDock() const { return dockReferences_; }
    QTreeWidget* ReferencesList() const { return lstReferences_; }
    QLabel* ReferencesSummary() const { return lblReferences_; }
    RenameDialog* RenameWindow() const { return rename_; }
    QMenu* QuickFixMenu() const;
    QMenu* ContextMenu() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const LevelSetModel* Model() const;
    // The text cursor's line and column.
    std::pair<int, int> CursorPlace() const;
    // The name at a place in the text; without one (or without a text) the
    // status bar tells `none`.
    std::optional<NameAt> NameOrTell(int line, int column, const QString& none) const;
    void MoveTo(int line, int column, int length);
    void Apply(const LineEdits& edits);

    void OpenCompletion(bool always);
    void FillCompletion();
    void AcceptCompletion();
    void HideCompletion();
    void CursorMoved();
    void ShowContextMenu(const QPoint& pos);
    QMenu* FixesMenu(int line, int column, QWidget* parent);

    QMainWindow* main_;
    LiveProblems* problems_;
    WorkbenchStatus* status_;
    QPointer<QPlainTextEdit> edit_;
    QPointer<QObject> watched_; // edit_, as an object (it may be half destroyed)
    QPointer<LevelSetDocument> document_;
    QList<QMetaObject::Connection> attached_;

    // Completion.
    QTreeWidget* lstCompletions_;
    int completionLine_ = -1, completionStart_ = -1;
    bool typed_ = false; // a character was typed: a name after `.dw ` may want completing

    // References.
    QDockWidget* dockReferences_;
    QPointer<QDockWidget> diagnosticsDock_;
    bool placed_ = false;                 // placed beside the Diagnostics panel once
    QPointer<QTreeWidget> lstReferences_; // its panel may go before the text does
    QLabel* lblReferences_;
    std::vector<Location> references_;

    QPointer<RenameDialog> rename_;
    QPointer<QMenu> quickFix_;
    QPointer<QMenu> context_;
};

} // namespace vantrel
