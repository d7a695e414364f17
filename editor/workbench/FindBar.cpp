/*
 * Builds the Find/Replace bar and the Go to Line bar over a plain-text editor. TextBar, their
 * shared base, holds the editor given through SetEditor, turns Escape into CloseRequested, and
 * routes Enter in each watched line edit to the subclass's Enter. FindBar builds one escaped
 * pattern from the find box and its two check boxes, and searches the editor's document with it,
 * wrapping around the text once. Replace rewrites the selection only when it is itself a match,
 * and ReplaceAll rewrites every match in one undo step. GoToLineBar moves the cursor to a 1-based
 * block. Searching and moving do nothing until an editor is set.
 */
#include "workbench/FindBar.h"

#include "ui/AccessibleNames.h"
#include "ui/EditorColours.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace vantrel {
namespace {

QToolButton* Button(QWidget* parent, const QString& text, const QString& tip, const char* name) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(tip);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

QLabel* NoteLabel(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(QStringLiteral("lblNote"));
    l->setTextFormat(Qt::PlainText);
    l->setMinimumWidth(40);
    return l;
}

bool IsEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// Keeps one field as wide as another: the Replace field under the Find
// field, whatever the buttons beside each take.
class SameWidth : public QObject {
public:
    // The filter is parented to the follower, so it is deleted along with it.
    SameWidth(QWidget* model, QWidget* follower) : QObject(follower), follower_(follower) {
        model->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The follower's fixed width tracks each resize of the model, whatever its own layout
        // would give it.
        if (event->type() == QEvent::Resize) follower_->setFixedWidth(static_cast<QWidget*>(watched)->width());
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* follower_;
};

} // namespace

// ---- what the bars share ------------------------------------------------------------

TextBar::TextBar(const char* name, QWidget* parent) : QWidget(parent) { setObjectName(QString::fromLatin1(name)); }

void TextBar::SetEditor(QPlainTextEdit* editor) { editor_ = editor; }

void TextBar::Watch(QLineEdit* box) {
    // These are the boxes whose Escape and Enter the bar handles.
    watched_ << box;
    box->installEventFilter(this);
}

QToolButton* TextBar::NewCloseButton() {
    QToolButton* close = Button(this, QStringLiteral("\u2715"), QStringLiteral("Close the bar (Esc)"), "cmdClose");
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &TextBar::CloseRequested);
    return close;
}

bool TextBar::eventFilter(QObject* watched, QEvent* event) {
    // In a watched box, Escape asks for the bar to close and Enter goes to the subclass. Both are
    // consumed, so the line edit does not act on them too.
    if (event->type() == QEvent::KeyPress)
        for (QLineEdit* box : watched_)
            if (watched == box) {
                const auto* key = static_cast<QKeyEvent*>(event);
                if (key->key() == Qt::Key_Escape) {
                    emit CloseRequested();
                    return true;
                }
                if (IsEnter(key)) {
                    Enter(box, key->modifiers());
                    return true;
                }
            }
    return QWidget::eventFilter(watched, event);
}

void TextBar::keyPressEvent(QKeyEvent* event) {
    // Escape while a button or check box of the bar has focus also closes it.
    if (event->key() == Qt::Key_Escape) return emit CloseRequested();
    QWidget::keyPressEvent(event);
}

// ---- Find and Replace -----------------------------------------------------------

FindBar::FindBar(QWidget* parent) : TextBar("findBar", parent) {
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(2);

    auto* findRow = new QHBoxLayout;
    // Access keys that no menu title has (Alt+F is the File menu's, Alt+H Help's).
    auto* lblFind = new QLabel(QStringLiteral("Find:"), this);
    txtFind = new QLineEdit(this);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->setClearButtonEnabled(true);
    NameClearButton(txtFind, QStringLiteral("Clear the find box"));
    txtFind->setMinimumWidth(180);
    lblFind->setBuddy(txtFind);
    cmdPrevious = Button(this, QStringLiteral("Previous"),
                         QStringLiteral("Find the previous match (Shift+F3, Shift+Enter)"), "cmdPrevious");
    cmdNext = Button(this, QStringLiteral("Next"), QStringLiteral("Find the next match (F3, Enter)"), "cmdNext");
    chkMatchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    chkMatchCase->setObjectName(QStringLiteral("chkMatchCase"));
    chkWholeWord = new QCheckBox(QStringLiteral("&Whole word"), this);
    chkWholeWord->setObjectName(QStringLiteral("chkWholeWord"));
    lblNote = NoteLabel(this);
    cmdClose = NewCloseButton();
    findRow->addWidget(lblFind);
    findRow->addWidget(txtFind, 2);
    findRow->addWidget(cmdPrevious);
    findRow->addWidget(cmdNext);
    findRow->addWidget(chkMatchCase);
    findRow->addWidget(chkWholeWord);
    findRow->addWidget(lblNote, 3);
    findRow->addWidget(cmdClose);
    rows->addLayout(findRow);

    // The Replace row is its own widget, so it can be hidden as a whole; it stays hidden until
    // StartReplace.
    replaceRow_ = new QWidget(this);
    auto* replaceRow = new QHBoxLayout(replaceRow_);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    auto* lblReplace = new QLabel(QStringLiteral("Re&place with:"), replaceRow_);
    txtReplace = new QLineEdit(replaceRow_);
    txtReplace->setObjectName(QStringLiteral("txtReplace"));
    txtReplace->setMinimumWidth(180);
    lblReplace->setBuddy(txtReplace);
    cmdReplace = Button(replaceRow_, QStringLiteral("&Replace"),
                        QStringLiteral("Replace the selected match and find the next (Enter)"), "cmdReplace");
    cmdReplaceAll = Button(replaceRow_, QStringLiteral("Replace &All"),
                           QStringLiteral("Replace every match (one step to undo)"), "cmdReplaceAll");
    replaceRow->addWidget(lblReplace);
    replaceRow->addWidget(txtReplace, 2);
    replaceRow->addWidget(cmdReplace);
    replaceRow->addWidget(cmdReplaceAll);
    replaceRow->addStretch(3);
    rows->addWidget(replaceRow_);
    replaceRow_->hide();
    // The two fields line up: their labels take the wider one's width, and
    // the Replace field the Find field's.
    // (The rows space their items differently: the Find row as the bar,
    // the Replace row as its own widget.)
    const int labels = std::max(lblFind->sizeHint().width(), lblReplace->sizeHint().width());
    // For example, with label widths of 40 and 90 and spacings of 6 (Replace row) and 4 (Find
    // row), extra is 2. lblFind then gets 92 and lblReplace 90, so both fields start at the same
    // x.
    const int extra = replaceRow->spacing() - findRow->spacing();
    lblFind->setMinimumWidth(labels + std::max(0, extra));
    lblReplace->setMinimumWidth(labels + std::max(0, -extra));
    new SameWidth(txtFind, txtReplace);

    connect(cmdNext, &QToolButton::clicked, this, &FindBar::FindNext);
    connect(cmdPrevious, &QToolButton::clicked, this, &FindBar::FindPrevious);
    connect(cmdReplace, &QToolButton::clicked, this, &FindBar::Replace);
    connect(cmdReplaceAll, &QToolButton::clicked, this, &FindBar::ReplaceAll);
    // Find as you type, from where the match being extended starts.
    connect(txtFind, &QLineEdit::textEdited, this, [this] {
        if (txtFind->text().isEmpty())
            SetNote(QString());
        else
            Find(false, true);
    });
    // Changing an option clears the note, and with it the not-found colour.
    for (QCheckBox* c : {chkMatchCase, chkWholeWord})
        connect(c, &QCheckBox::toggled, this, [this] { SetNote(QString()); });
    Watch(txtFind);
    Watch(txtReplace);
    // Tab goes from what to find to what to put instead.
    QWidget::setTabOrder(txtFind, txtReplace);
    QWidget::setTabOrder(txtReplace, cmdReplace);
    QWidget::setTabOrder(cmdReplace, cmdReplaceAll);
    QWidget::setTabOrder(cmdReplaceAll, cmdPrevious);
    QWidget::setTabOrder(cmdPrevious, cmdNext);
    QWidget::setTabOrder(cmdNext, chkMatchCase);
    QWidget::setTabOrder(chkMatchCase, chkWholeWord);
    QWidget::setTabOrder(chkWholeWord, cmdClose);
}

bool FindBar::ReplaceShown() const { return !replaceRow_->isHidden(); }

void FindBar::ShowReplaceRow(bool on) { replaceRow_->setVisible(on); }

void FindBar::StartFind() {
    ShowReplaceRow(false);
    if (editor_) {
        const QString selected = editor_->textCursor().selectedText();
        // A selection within one line becomes the text to find; one that spans lines leaves the
        // box as it was.
        if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)) txtFind->setText(selected);
    }
    SetNote(QString());
    txtFind->setFocus(Qt::ShortcutFocusReason);
    txtFind->selectAll();
}

void FindBar::StartReplace() {
    StartFind();
    ShowReplaceRow(true);
    // The focus moves on to the Replace field only when there is already something to find.
    if (!txtFind->text().isEmpty()) {
        txtReplace->setFocus(Qt::ShortcutFocusReason);
        txtReplace->selectAll();
    }
}

QTextDocument::FindFlags FindBar::Flags(bool backward) const {
    // The document applies its own case flag to a pattern it is given.
    QTextDocument::FindFlags flags;
    // FindBackward makes the document search from `from` toward the start.
    if (backward) flags |= QTextDocument::FindBackward;
    if (chkMatchCase->isChecked()) flags |= QTextDocument::FindCaseSensitively;
    return flags;
}

QRegularExpression FindBar::Pattern() const {
    // The find text is escaped, so it matches literally: "a.b" does not match "axb".
    QString pattern = QRegularExpression::escape(txtFind->text());
    // A whole word has no letter, digit or "_" right before or after it.
    if (chkWholeWord->isChecked()) pattern = QStringLiteral("(?<![A-Za-z0-9_])%1(?![A-Za-z0-9_])").arg(pattern);
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (!chkMatchCase->isChecked()) options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(pattern, options);
}

void FindBar::SetNote(const QString& text, bool failed) {
    lblNote->setText(text);
    // A search that found nothing: the box takes the marked line's faint
    // red; otherwise it has the palette's own colours (and follows a new
    // palette).
    QPalette p;
    if (failed) p.setColor(QPalette::Base, colours::Scheme::For(palette()).errorFill);
    txtFind->setPalette(p);
}

QString FindBar::Note() const { return lblNote->text(); }

QString FindBar::FindText() const { return txtFind->text(); }
bool FindBar::MatchCase() const { return chkMatchCase->isChecked(); }
void FindBar::SetMatchCase(bool on) { chkMatchCase->setChecked(on); }
bool FindBar::WholeWord() const { return chkWholeWord->isChecked(); }
void FindBar::SetWholeWord(bool on) { chkWholeWord->setChecked(on); }

bool FindBar::Find(bool backward, bool fromSelectionStart) {
    if (!editor_ || txtFind->text().isEmpty()) return false;
    QTextDocument* doc = editor_->document();
    const QRegularExpression re = Pattern();
    const QTextCursor here = editor_->textCursor();
    // A forward search starts after the selection, so the current match is passed over; a backward
    // search starts at its start. Find as you type searches from the start.
    const int from = backward || fromSelectionStart ? here.selectionStart() : here.selectionEnd();
    const QTextDocument::FindFlags flags = Flags(backward);
    QTextCursor found = doc->find(re, from, flags);
    QString note;
    if (found.isNull()) {
        // Round the end of the text, once.
        found = doc->find(re, backward ? doc->characterCount() - 1 : 0, flags);
        if (!found.isNull())
            note = backward ? QStringLiteral("Passed the start of the level set; went on from the end.")
                            : QStringLiteral("Passed the end of the level set; went on from the start.");
    }
    if (found.isNull()) {
        SetNote(QStringLiteral("Not found."), true);
        return false;
    }
    // The found cursor selects the match, and that becomes the editor's selection.
    editor_->setTextCursor(found);
    editor_->ensureCursorVisible();
    SetNote(note);
    return true;
}

void FindBar::SetFindText(const QString& text) { txtFind->setText(text); }

void FindBar::SetReplaceText(const QString& text) { txtReplace->setText(text); }

bool FindBar::FindNext() { return Find(false); }
bool FindBar::FindPrevious() { return Find(true); }

bool FindBar::SelectionIsMatch() const {
    if (!editor_ || txtFind->text().isEmpty()) return false;
    const QTextCursor c = editor_->textCursor();
    if (!c.hasSelection()) return false;
    // The selection is a match when a search from its start finds it exactly.
    const QTextCursor found = editor_->document()->find(Pattern(), c.selectionStart(), Flags(false));
    return !found.isNull() && found.selectionStart() == c.selectionStart() && found.selectionEnd() == c.selectionEnd();
}

bool FindBar::Replace() {
    if (!editor_ || txtFind->text().isEmpty()) return false;
    // A selection that is not a match is left alone. The first Replace on unselected text
    // therefore only finds the first match.
    if (SelectionIsMatch()) {
        QTextCursor c = editor_->textCursor();
        c.insertText(txtReplace->text());
        // The cursor now sits after the inserted text, so FindNext continues past it and never
        // matches inside the replacement.
        editor_->setTextCursor(c);
    }
    return FindNext();
}

int FindBar::ReplaceAll() {
    if (!editor_ || txtFind->text().isEmpty()) return 0;
    QTextDocument* doc = editor_->document();
    const QString replacement = txtReplace->text();
    // The matches are found in one pass over the whole text, as a search
    // from the start would find them one after the other (lines apart, a
    // match never spans a line end; a no-break space counts as a space, as
    // the document's own search has it). Asking the document for each next
    // match would read the text again line by line from each match on.
    QString text = doc->toRawText();
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    std::vector<std::pair<int, int>> matches;
    for (QRegularExpressionMatchIterator it = Pattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Zero-length matches are skipped, so nothing is inserted between characters.
        if (m.capturedLength() > 0) matches.emplace_back(int(m.capturedStart()), int(m.capturedLength()));
    }
    // The copy of the text is not needed once the places are known.
    text.clear();
    const int count = int(matches.size());
    if (count > 0) {
        // Every replacement in one undoable step; Undo puts the cursor back
        // where the step began, where it is now. From the last match back,
        // so each replacement leaves the places of those before it as found.
        QTextCursor step(doc);
        // The undo step starts at the cursor's current position, which is where Undo puts the
        // cursor back.
        step.setPosition(editor_->textCursor().position());
        step.beginEditBlock();
        QTextCursor c(doc);
        // For example, with "ab" at 2 and at 10 replaced by "xyz", the match at 10 goes first, so
        // position 2 is still right when its turn comes.
        for (auto m = matches.rbegin(); m != matches.rend(); ++m) {
            c.setPosition(m->first);
            c.setPosition(m->first + m->second, QTextCursor::KeepAnchor);
            c.insertText(replacement);
        }
        step.endEditBlock();
    }
    if (count == 0)
        SetNote(QStringLiteral("Not found."), true);
    else
        SetNote(count == 1 ? QStringLiteral("1 replaced.") : QStringLiteral("%1 replaced.").arg(count));
    return count;
}

void FindBar::Enter(QLineEdit* box, Qt::KeyboardModifiers modifiers) {
    // Enter in the Replace box replaces; in the Find box, Shift+Enter searches backward and plain
    // Enter forward.
    if (box == txtReplace)
        Replace();
    else if (modifiers & Qt::ShiftModifier)
        FindPrevious();
    else
        FindNext();
}

// ---- Go to Line --------------------------------------------------------------------

GoToLineBar::GoToLineBar(QWidget* parent) : TextBar("goToLineBar", parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    auto* label = new QLabel(QStringLiteral("&Go to line:"), this);
    txtLine = new QLineEdit(this);
    txtLine->setObjectName(QStringLiteral("txtLine"));
    // The validator keeps the box to 1 through 999999999. An empty box is still possible; toInt
    // then gives 0, which Go rejects.
    txtLine->setValidator(new QIntValidator(1, 999999999, txtLine));
    txtLine->setMaximumWidth(120);
    label->setBuddy(txtLine);
    lblRange = new QLabel(this);
    lblRange->setObjectName(QStringLiteral("lblRange"));
    lblNote = NoteLabel(this);
    auto* go = Button(this, QStringLiteral("Go"), QStringLiteral("Go to the line (Enter)"), "cmdGo");
    QToolButton* close = NewCloseButton();
    row->addWidget(label);
    row->addWidget(txtLine);
    row->addWidget(lblRange);
    row->addWidget(go);
    row->addWidget(lblNote, 1);
    row->addWidget(close);
    connect(go, &QToolButton::clicked, this, [this] { Go(txtLine->text().toInt()); });
    Watch(txtLine);
}

void GoToLineBar::Start() {
    lblNote->clear();
    if (editor_) {
        // The range shown is the editor's block count, and the box starts at the cursor's own
        // line.
        lblRange->setText(QStringLiteral("(1 to %1)").arg(editor_->blockCount()));
        txtLine->setText(QString::number(editor_->textCursor().blockNumber() + 1));
    }
    txtLine->setFocus(Qt::ShortcutFocusReason);
    txtLine->selectAll();
}

bool GoToLineBar::Go(int line) {
    if (!editor_) return false;
    const int count = editor_->blockCount();
    // A line outside 1 to the block count leaves the bar open, with a note giving the range.
    if (line < 1 || line > count) {
        lblNote->setText(QStringLiteral("The level set has lines 1 to %1.").arg(count));
        return false;
    }
    lblNote->clear();
    QTextCursor c(editor_->document()->findBlockByNumber(line - 1));
    editor_->setTextCursor(c);
    editor_->centerCursor();
    editor_->setFocus(Qt::OtherFocusReason);
    // The bar closes only after a successful move; focus goes back to the editor first.
    emit CloseRequested();
    return true;
}

void GoToLineBar::Enter(QLineEdit*, Qt::KeyboardModifiers) { Go(txtLine->text().toInt()); }

} // namespace vantrel
