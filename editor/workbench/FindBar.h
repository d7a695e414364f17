#pragma once
// The bars at the bottom of the main window that work on the level set's
// text: Find and Replace, and Go to Line.
//
// Find: next and previous (F3 / Shift+F3, Enter / Shift+Enter in the find
// box), match case, whole word (a word is letters, digits and "_", as the
// assembler's names are), and a note when the search went round the end of
// the text. Replace replaces the match that is selected and finds the next;
// Replace All replaces every match as one undoable step.
#include <QPointer>
#include <QRegularExpression>
#include <QTextDocument>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

// The workbench's window test reaches the controls.
class WorkbenchWindow;

namespace vantrel {

// What the two bars share: the text they work on, and going away on Esc
// (anywhere in the bar) or on their close button. Enter in a box the bar
// watches is the bar's own to handle.
class TextBar : public QWidget {
    Q_OBJECT
public:
    void SetEditor(QPlainTextEdit* editor);

signals:
    // Esc or the close button: the bar is to go, the focus back to the text.
    void CloseRequested();

protected:
    explicit TextBar(const char* name, QWidget* parent);

    // Esc in `box` closes the bar; Enter calls Enter(box, its modifiers).
    void Watch(QLineEdit* box);
    virtual void Enter(QLineEdit* box, Qt::KeyboardModifiers modifiers) = 0;
    // The bar's close button ("Close the bar (Esc)").
    QToolButton* NewCloseButton();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    QPointer<QPlainTextEdit> editor_;

private:
    QList<QLineEdit*> watched_;
};

class FindBar : public TextBar {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent = nullptr);

    // Ctrl+F and Ctrl+H: the bar without or with its replace row, the find
    // box focused and filled with the selected text when it is on one line.
    void StartFind();
    void StartReplace();
    bool ReplaceShown() const;

    // Each selects the match found in the text; false when there is none.
    bool FindNext();
    bool FindPrevious();
    // Replaces the selected match (if the selection is one) and finds the next.
    bool Replace();
    // Replaces every match, as one undoable step; how many.
    int ReplaceAll();

    // What the last search said: a note that it went round, that nothing
    // was found, or how many were replaced; empty when it found one plainly.
    QString Note() const;

    // What to find, and the options (kept for the next start).
    QString FindText() const;
    // Fills the boxes as typing would (scripts and benchmarks).
    void SetFindText(const QString& text);
    void SetReplaceText(const QString& text);
    bool MatchCase() const;
    void SetMatchCase(bool on);
    bool WholeWord() const;
    void SetWholeWord(bool on);

protected:
    // Enter finds the next match (Shift+Enter the previous); in the replace
    // box it replaces.
    void Enter(QLineEdit* box, Qt::KeyboardModifiers modifiers) override;

private:
    QRegularExpression Pattern() const;
    QTextDocument::FindFlags Flags(bool backward) const;
    bool Find(bool backward, bool fromSelectionStart = false);
    bool SelectionIsMatch() const;
    void SetNote(const QString& text, bool failed = false);
    void ShowReplaceRow(bool on);

    friend class ::WorkbenchWindow;
    QLineEdit* txtFind = nullptr;
    QLineEdit* txtReplace = nullptr;
    QCheckBox* chkMatchCase = nullptr;
    QCheckBox* chkWholeWord = nullptr;
    QToolButton* cmdPrevious = nullptr;
    QToolButton* cmdNext = nullptr;
    QToolButton* cmdReplace = nullptr;
    QToolButton* cmdReplaceAll = nullptr;
    QToolButton* cmdClose = nullptr;
    QLabel* lblNote = nullptr;
    QWidget* replaceRow_ = nullptr;
};

class GoToLineBar : public TextBar {
    Q_OBJECT
public:
    explicit GoToLineBar(QWidget* parent = nullptr);

    // Ctrl+G: the box filled with the current line's number, selected.
    void Start();
    // Puts the cursor at the start of line `line` (1-based) and the focus in
    // the text; false, with a note, for a line the text does not have.
    bool Go(int line);

protected:
    // Enter goes to the line typed.
    void Enter(QLineEdit* box, Qt::KeyboardModifiers modifiers) override;

private:
    friend class ::WorkbenchWindow;
    QLineEdit* txtLine = nullptr;
    QLabel* lblRange = nullptr;
    QLabel* lblNote = nullptr;
};

} // namespace vantrel
