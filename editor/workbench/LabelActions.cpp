/*
 * Adds label tools to the text control of an open level set: a completion list, Go to Definition,
 * Find References in a dock, Rename Label through a dialog, quick fixes and a context menu. Attach
 * ties it to one QPlainTextEdit and its document, and Detach undoes every tie, so only one text is
 * worked on at a time. Keys and clicks come in through eventFilter, which sets typed_ for
 * CursorMoved to read after the edit's next cursor move; that is how the list opens and refills
 * while typing. The list's rows, and the References panel's rows against references_, are matched
 * by position, so each pair must be filled together.
 */
#include "workbench/LabelActions.h"

#include "core/LevelSetChecks.h"
#include "core/SourceLine.h"
#include "levelset/DocumentModel.h"
#include "levelset/LevelSetDocument.h"
#include "workbench/LiveProblems.h"
#include "workbench/WorkbenchDocks.h"
#include "workbench/WorkbenchStatus.h"

#include <QDialogButtonBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// The completions shown at once: enough to choose from, few enough to fill
// the list while typing in a set of thousands of levels.
constexpr int kShown = 400;

} // namespace

// ---- Rename Label's window --------------------------------------------------------------

RenameDialog::RenameDialog(const QString& oldName, std::function<QString(const QString&)> rename, QWidget* parent)
    : QDialog(parent), rename_(std::move(rename)) {
    setObjectName(QStringLiteral("dlgRename"));
    setWindowTitle(QStringLiteral("Rename Label"));
    // The dialog deletes itself once closed, whether by Rename, Cancel or the actions' own close()
    // calls.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    // Plain text, so a label's name is shown as it is and never read as markup.
    auto* prompt = new QLabel(QStringLiteral("Rename %1 and every use of it to:").arg(oldName), this);
    prompt->setTextFormat(Qt::PlainText);
    layout->addWidget(prompt);
    txtName_ = new QLineEdit(oldName, this);
    txtName_->setObjectName(QStringLiteral("txtName"));
    txtName_->setAccessibleName(QStringLiteral("New name"));
    txtName_->selectAll();
    prompt->setBuddy(txtName_);
    layout->addWidget(txtName_);
    lblProblem_ = new QLabel(this);
    lblProblem_->setObjectName(QStringLiteral("lblProblem"));
    lblProblem_->setTextFormat(Qt::PlainText);
    lblProblem_->setWordWrap(true);
    lblProblem_->hide();
    layout->addWidget(lblProblem_);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Rename"));
    buttons_->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("Rename"));
    buttons_->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Cancel"));
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &RenameDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &RenameDialog::reject);
    // A changed name is judged again when Rename is pressed.
    connect(txtName_, &QLineEdit::textEdited, lblProblem_, &QLabel::hide);
}

// The callback returns an empty string when the rename was made, and the dialog closes. Any other
// text is the reason it was refused: the dialog stays open, shows it, and selects the name for
// retyping. Blanks around the name are trimmed first, so "  Foo " is tried as "Foo".
void RenameDialog::accept() {
    const QString why = rename_(txtName_->text().trimmed());
    if (why.isEmpty()) {
        QDialog::accept();
        return;
    }
    lblProblem_->setText(why);
    lblProblem_->setAccessibleName(why);
    lblProblem_->show();
    txtName_->setFocus();
    txtName_->selectAll();
}

// ---- the actions ------------------------------------------------------------------------

LabelActions::LabelActions(QMainWindow* main, WorkbenchDocks* docks, LiveProblems* problems, WorkbenchStatus* status,
                           QObject* parent)
    : QObject(parent), main_(main), problems_(problems), status_(status) {
    // The list's parent is the main window, not the text, so it can lie over anything in the
    // window; FillCompletion places it in the main window's coordinates.
    setObjectName(QStringLiteral("labelActions"));
    lstCompletions_ = new QTreeWidget(main);
    lstCompletions_->setObjectName(QStringLiteral("lstCompletions"));
    lstCompletions_->setAccessibleName(QStringLiteral("Completions"));
    lstCompletions_->setColumnCount(2);
    lstCompletions_->setHeaderHidden(true);
    lstCompletions_->setRootIsDecorated(false);
    lstCompletions_->setUniformRowHeights(true);
    lstCompletions_->setAllColumnsShowFocus(true);
    // Keys for the list reach it only through eventFilter on the text, which keeps the focus
    // throughout.
    lstCompletions_->setFocusPolicy(Qt::NoFocus); // the text keeps the keyboard
    lstCompletions_->header()->setStretchLastSection(true);
    lstCompletions_->hide();
    // A click on a row takes that name, the same as Enter or Tab.
    connect(lstCompletions_, &QTreeWidget::itemClicked, this, [this] { AcceptCompletion(); });

    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 4, 4, 4);
    lblReferences_ = new QLabel(QStringLiteral("Find References (Shift+F12) lists here where a label is defined "
                                               "and used."),
                                panel);
    lblReferences_->setObjectName(QStringLiteral("lblReferences"));
    lblReferences_->setTextFormat(Qt::PlainText);
    layout->addWidget(lblReferences_);
    lstReferences_ = new QTreeWidget(panel);
    lstReferences_->setObjectName(QStringLiteral("lstReferences"));
    lstReferences_->setAccessibleName(QStringLiteral("References"));
    lstReferences_->setColumnCount(3);
    lstReferences_->setHeaderLabels({QStringLiteral("Line"), QStringLiteral("Is"), QStringLiteral("Text")});
    lstReferences_->setRootIsDecorated(false);
    lstReferences_->setUniformRowHeights(true);
    lstReferences_->setAllColumnsShowFocus(true);
    lstReferences_->header()->setStretchLastSection(true);
    layout->addWidget(lstReferences_, 1);
    lblReferences_->setBuddy(lstReferences_);
    // The dock starts hidden and is first shown, and placed, by FindReferencesAt.
    dockReferences_ = new QDockWidget(QStringLiteral("References"), main);
    dockReferences_->setObjectName(QStringLiteral("ReferencesDock"));
    dockReferences_->setWidget(panel);
    main->addDockWidget(Qt::BottomDockWidgetArea, dockReferences_);
    dockReferences_->hide();
    diagnosticsDock_ = docks->DiagnosticsDock();
    docks->AddPanel(dockReferences_, lstReferences_);
    // Row k of the list is references_[k], since both are filled in the same order; the bound
    // check covers a row left over after references_ changed.
    connect(lstReferences_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const int row = lstReferences_->indexOfTopLevelItem(item);
        if (row < 0 || row >= int(references_.size())) return;
        const Location& at = references_[size_t(row)];
        MoveTo(at.line, at.column, at.length);
        if (edit_) edit_->setFocus(Qt::OtherFocusReason);
    });
}

// Detach removes the event filters and the connections, so the text control is not left pointing
// at a destroyed filter.
LabelActions::~LabelActions() { Detach(); }

QMenu* LabelActions::QuickFixMenu() const { return quickFix_; }
QMenu* LabelActions::ContextMenu() const { return context_; }

// Detach first: an earlier text loses its filters and connections before the new one gets them.
// Both the control and its viewport are filtered, because key presses go to the control and mouse
// presses to the viewport.
void LabelActions::Attach(QPlainTextEdit* edit, LevelSetDocument* document) {
    Detach();
    edit_ = edit;
    watched_ = edit;
    document_ = document;
    edit->installEventFilter(this);
    edit->viewport()->installEventFilter(this);
    // A custom menu policy makes the control ask ShowContextMenu for its menu instead of building
    // its own.
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    attached_ << connect(edit, &QPlainTextEdit::customContextMenuRequested, this, &LabelActions::ShowContextMenu);
    attached_ << connect(edit, &QPlainTextEdit::cursorPositionChanged, this, &LabelActions::CursorMoved);
}

// Any open Rename dialog is closed, since its callback renames in the document being let go.
void LabelActions::Detach() {
    for (const auto& c : attached_) disconnect(c);
    attached_.clear();
    HideCompletion();
    if (rename_) rename_->close();
    if (edit_) {
        edit_->removeEventFilter(this);
        edit_->viewport()->removeEventFilter(this);
        edit_->setContextMenuPolicy(Qt::DefaultContextMenu);
    }
    edit_ = nullptr;
    watched_ = nullptr;
    document_ = nullptr;
    references_.clear();
    if (lstReferences_) lstReferences_->clear();
}

// Null while no document is attached; every caller checks or relies on one of its callers having
// checked.
const LevelSetModel* LabelActions::Model() const {
    return document_ ? &DocumentModel::Of(document_)->Model() : nullptr;
}

// With no model it returns nothing and says nothing; only when there is a model but no name at the
// place is `none` told on the status line.
std::optional<NameAt> LabelActions::NameOrTell(int line, int column, const QString& none) const {
    const LevelSetModel* model = Model();
    if (!model) return std::nullopt;
    std::optional<NameAt> name = NameAtPosition(*model, line, column);
    if (!name) status_->Tell(none);
    return name;
}

// Both 0-based: the block (line) number and the column within it. Needs edit_ to be set.
std::pair<int, int> LabelActions::CursorPlace() const {
    const QTextCursor c = edit_->textCursor();
    return {c.blockNumber(), c.positionInBlock()};
}

// A block's length counts its closing separator, so length - 1 is the end of its text and both
// ends are clamped there. In "abc" (length 4), column 10 with length 3 selects nothing at position
// 3.
void LabelActions::MoveTo(int line, int column, int length) {
    if (!edit_) return;
    const QTextBlock block = edit_->document()->findBlockByNumber(line);
    if (!block.isValid()) return;
    QTextCursor c(block);
    c.setPosition(block.position() + std::min(column, block.length() - 1));
    c.setPosition(block.position() + std::min(column + length, block.length() - 1), QTextCursor::KeepAnchor);
    edit_->setTextCursor(c);
    edit_->centerCursor();
}

void LabelActions::Apply(const LineEdits& edits) {
    // An empty list of edits, or no document, changes nothing.
    if (document_ && !edits.empty()) DocumentModel::ApplyToText(document_->TextDocument(), edits);
}

// ---- completion ---------------------------------------------------------------------------

bool LabelActions::CompletionShown() const { return lstCompletions_->isVisible(); }

// Asked for by the user: the list opens wherever the cursor is, and finding nothing is told.
void LabelActions::Complete() { OpenCompletion(true); }

// Returns at once with no text or no model. Opened by itself, from CursorMoved, the list needs a
// `.dw` directive line, at least one name character typed before the cursor, and the name starting
// after the directive.
void LabelActions::OpenCompletion(bool always) {
    if (!edit_ || !Model()) return;
    const auto [line, column] = CursorPlace();
    const QString text = edit_->textCursor().block().text();
    const int start = NameStart(text, column);
    // By itself only in a `.dw` line's operand, once a name is begun.
    if (!always) {
        const SourceLine source = ReadSourceLine(text);
        if (!source.IsDirective(".dw") || start >= column) return;
        // The directive is a view into `text`, so its offset in `text` plus its length is where
        // the operand begins. In "  .dw Foo" the directive starts at 2 with length 3, giving 5;
        // the name starts at 6, so the list opens.
        const int operand = int(source.directive.data() - QStringView(text).data() + source.directive.size());
        if (start < operand) return;
    }
    // Where the name being completed begins; CursorMoved compares the cursor with these to keep or
    // hide the list.
    completionLine_ = line;
    completionStart_ = start;
    FillCompletion();
    if (lstCompletions_->topLevelItemCount() == 0) {
        if (always)
            status_->Tell(
                QStringLiteral("No label or pattern begins with \"%1\".").arg(text.mid(start, column - start)));
        HideCompletion();
    }
}

// The prefix runs from completionStart_ to the cursor: in "  .dw Fo|", start 6 and column 8 give
// "Fo". Any ",pattern" on the line, wherever it is, switches Completions to its pattern mode.
void LabelActions::FillCompletion() {
    const auto [line, column] = CursorPlace();
    const QString text = edit_->textCursor().block().text();
    const QString prefix = text.mid(completionStart_, column - completionStart_);
    const bool pattern = text.contains(QLatin1String(",pattern"));
    KitFiles kit = DocumentModel::Of(document_)->Checks().Kit();
    const std::vector<Completion> found = Completions(*Model(), kit, prefix, pattern);
    lstCompletions_->clear();
    QList<QTreeWidgetItem*> items;
    // At most kShown rows: with 1000 matches the first 400 are listed and the status line asks for
    // more of the name.
    for (size_t k = 0; k < found.size() && k < size_t(kShown); ++k)
        items << new QTreeWidgetItem({found[k].name, NameKindText(found[k].kind)});
    if (found.size() > size_t(kShown))
        status_->Tell(QStringLiteral("%1 names begin with \"%2\": the first %3 are listed; type more of the name.")
                          .arg(found.size())
                          .arg(prefix)
                          .arg(kShown));
    lstCompletions_->addTopLevelItems(items);
    // Nothing found: the list is left empty and hidden, and the callers hide it fully.
    if (items.isEmpty()) return;
    // The names' column as wide as the longest (the list is hidden now, so
    // the header cannot size it by itself), a gap before the kinds.
    lstCompletions_->resizeColumnToContents(0);
    // Two average characters are added to the fitted width as the gap before the kinds' column.
    lstCompletions_->setColumnWidth(0, lstCompletions_->columnWidth(0) + edit_->fontMetrics().averageCharWidth() * 2);
    // The first row is current, so Enter or Tab takes it without a move.
    lstCompletions_->setCurrentItem(items.front());

    // Under the name being typed, or above it when there is no room below.
    QTextCursor at = edit_->textCursor();
    // Placed by where the name begins, not by the cursor, so the list stays still while the name
    // is typed.
    at.setPosition(at.block().position() + completionStart_);
    const QRect r = edit_->cursorRect(at);
    // When the list gives no positive hint for a row, the text's line height stands in.
    const int rowHeight =
        lstCompletions_->sizeHintForRow(0) > 0 ? lstCompletions_->sizeHintForRow(0) : edit_->fontMetrics().height();
    // At most ten rows high and at least 260 pixels wide; more rows scroll.
    const int rows = std::min<int>(10, int(items.size()));
    const QSize size(std::max(260, lstCompletions_->header()->length() + 24),
                     rows * rowHeight + 2 * lstCompletions_->frameWidth() + 2);
    // The central widget is the area the list must fit in; the main window itself when there is
    // none.
    QWidget* area = main_->centralWidget() ? main_->centralWidget() : main_;
    QPoint below = edit_->viewport()->mapTo(main_, r.bottomLeft() + QPoint(0, 2));
    const QPoint limit = area->mapTo(main_, QPoint(area->width(), area->height()));
    // If the list would run past the bottom of the area it goes above the name's line instead, 2
    // pixels clear of it.
    if (below.y() + size.height() > limit.y())
        below = edit_->viewport()->mapTo(main_, r.topLeft()) - QPoint(0, size.height() + 2);
    // Moved left when it would run past the area's right edge.
    below.setX(std::min(below.x(), limit.x() - size.width()));
    lstCompletions_->setGeometry(QRect(below, size));
    lstCompletions_->show();
    lstCompletions_->raise();
    (void)line;
}

// No current row closes the list and changes nothing.
void LabelActions::AcceptCompletion() {
    QTreeWidgetItem* item = lstCompletions_->currentItem();
    if (!edit_ || !item) return HideCompletion();
    const QString name = item->text(0);
    QTextCursor c = edit_->textCursor();
    const QTextBlock block = c.block();
    const QString text = block.text();
    // The whole name under the cursor gives way, not only what was typed.
    int end = c.positionInBlock();
    while (end < text.size() && IsNameChar(text[end])) ++end;
    // completionStart_ is read before HideCompletion resets it to -1, so this order must stay.
    // From "Fo|oBar" with "FizzBuzz" taken, the whole "FooBar" is replaced.
    c.setPosition(block.position() + completionStart_);
    c.setPosition(block.position() + end, QTextCursor::KeepAnchor);
    // Hidden before inserting, so the cursor move the insertion makes finds no list to refill;
    // typed_ is false then, since the accepting key never set it.
    HideCompletion();
    c.insertText(name);
    edit_->setTextCursor(c);
}

void LabelActions::HideCompletion() {
    lstCompletions_->hide();
    lstCompletions_->clear();
    // -1 marks no completion; CursorMoved only reads these while the list is shown.
    completionLine_ = completionStart_ = -1;
}

void LabelActions::CursorMoved() {
    if (!edit_) return;
    // typed_ is read and cleared here, so one typed key opens the list at most once.
    const bool typed = typed_;
    typed_ = false;
    if (CompletionShown()) {
        const auto [line, column] = CursorPlace();
        const QString text = edit_->textCursor().block().text();
        // The list goes when the cursor leaves the line, goes back past the name's start, or the
        // name no longer starts there, as after typing a space.
        if (line != completionLine_ || column < completionStart_ || NameStart(text, column) != completionStart_) {
            HideCompletion();
            return;
        }
        // Still in the same name: the list is filled again for the longer or shorter prefix, and
        // hidden if that finds nothing.
        FillCompletion();
        if (lstCompletions_->topLevelItemCount() == 0) HideCompletion();
        return;
    }
    if (typed) OpenCompletion(false);
}

// ---- going to names ----------------------------------------------------------------------

bool LabelActions::GoToDefinition() {
    if (!edit_) return false;
    const auto [line, column] = CursorPlace();
    return GoToDefinitionAt(line, column);
}

bool LabelActions::GoToDefinitionAt(int line, int column) {
    const LevelSetModel* model = Model();
    const std::optional<NameAt> name = NameOrTell(line, column, QStringLiteral("There is no label at the cursor."));
    if (!name) return false;
    const std::optional<Location> at = Definition(*model, DocumentModel::Of(document_)->Checks().Kit(), name->name);
    if (!at) {
        status_->Tell(QStringLiteral("%1 is not defined in the level set or the kit's files.").arg(name->name));
        return false;
    }
    // A definition with a file name is in one of the build kit's files, which cannot be opened
    // here, so only its file and 1-based line are told; true, since it was found.
    if (!at->file.isEmpty()) {
        status_->Tell(QStringLiteral("%1 is defined in the build kit's %2, line %3.")
                          .arg(name->name, at->file)
                          .arg(at->line + 1));
        return true;
    }
    // An empty file name means the definition is in the level set's own text.
    MoveTo(at->line, at->column, at->length);
    return true;
}

bool LabelActions::FindReferences() {
    if (!edit_) return false;
    const auto [line, column] = CursorPlace();
    return FindReferencesAt(line, column);
}

bool LabelActions::FindReferencesAt(int line, int column) {
    const LevelSetModel* model = Model();
    const std::optional<NameAt> name = NameOrTell(line, column, QStringLiteral("There is no label at the cursor."));
    if (!name) return false;
    // Kept, so that activating a row in the list can go to the matching place.
    references_ = References(*model, name->name);
    if (lstReferences_) lstReferences_->clear();
    QList<QTreeWidgetItem*> items;
    int definitions = 0;
    for (const Location& r : references_) {
        // Definitions are counted from the bool; the rest are uses, as in "Foo: 1 definition and 3
        // uses."
        definitions += r.definition;
        auto* item = new QTreeWidgetItem({QString::number(r.line + 1),
                                          r.definition ? QStringLiteral("definition") : QStringLiteral("use"),
                                          r.text.trimmed()});
        item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        items << item;
    }
    lstReferences_->addTopLevelItems(items);
    lstReferences_->resizeColumnToContents(0);
    lstReferences_->resizeColumnToContents(1);
    const int uses = int(references_.size()) - definitions;
    lblReferences_->setText(QStringLiteral("%1: %2 %3 and %4 %5. Enter on one goes there.")
                                .arg(name->name)
                                .arg(definitions)
                                .arg(definitions == 1 ? QStringLiteral("definition") : QStringLiteral("definitions"))
                                .arg(uses)
                                .arg(uses == 1 ? QStringLiteral("use") : QStringLiteral("uses")));
    // Read before show(): the dock's height is set to nine text lines only when it has just
    // appeared and is docked, so a height the user chose later is kept.
    const bool wasHidden = dockReferences_->isHidden();
    // The first time, beside the Diagnostics panel as a tab of it when both
    // are at the bottom. Not placed so from the start: two hidden panels
    // placed together leave the main window an empty tab bar, which the
    // keyboard and a screen reader would still find.
    if (!placed_) {
        // Set before the test, so joining the Diagnostics panel is tried on the first showing
        // only, whether or not it happens.
        placed_ = true;
        if (diagnosticsDock_ && diagnosticsDock_->isVisible() && !diagnosticsDock_->isFloating() &&
            !dockReferences_->isFloating() &&
            main_->dockWidgetArea(diagnosticsDock_) == main_->dockWidgetArea(dockReferences_) &&
            main_->tabifiedDockWidgets(dockReferences_).isEmpty())
            main_->tabifyDockWidget(diagnosticsDock_, dockReferences_);
    }
    dockReferences_->show();
    dockReferences_->raise();
    if (wasHidden && !dockReferences_->isFloating())
        main_->resizeDocks({dockReferences_}, {lstReferences_->fontMetrics().height() * 9}, Qt::Vertical);
    if (!items.isEmpty()) lstReferences_->setCurrentItem(items.front());
    lstReferences_->setFocus(Qt::OtherFocusReason);
    return true;
}

// ---- renaming -------------------------------------------------------------------------------

QString LabelActions::Rename(const QString& oldName, const QString& newName) {
    const LevelSetModel* model = Model();
    if (!model) return QStringLiteral("No level set is open.");
    const EditResult result =
        vantrel::RenameLabel(*model, DocumentModel::Of(document_)->Checks().Kit(), oldName, newName);
    if (result.Refused()) return result.refusal;
    Apply(result.edits);
    status_->Tell(QStringLiteral("%1 renamed to %2 on %3 %4 (Undo takes it back).")
                      .arg(oldName, newName)
                      .arg(result.edits.size())
                      .arg(result.edits.size() == 1 ? QStringLiteral("line") : QStringLiteral("lines")));
    return {};
}

bool LabelActions::RenameLabel() {
    if (!edit_) return false;
    const auto [line, column] = CursorPlace();
    return RenameLabelAt(line, column);
}

bool LabelActions::RenameLabelAt(int line, int column) {
    const LevelSetModel* model = Model();
    const std::optional<NameAt> name =
        NameOrTell(line, column, QStringLiteral("There is no label at the cursor to rename."));
    if (!name) return false;
    // A name with no definition in the level set is refused before the dialog opens;
    // RenameProblem, given the name as both old and new name, words the reason.
    if (model->Labels().Definitions(name->name).empty()) {
        // Why not, at once: renaming it cannot work.
        status_->Tell(RenameProblem(*model, DocumentModel::Of(document_)->Checks().Kit(), name->name, name->name));
        return false;
    }
    // One dialog at a time; the old name is captured by value, so the dialog renames that name
    // even if the cursor moves.
    if (rename_) rename_->close();
    const QString old = name->name;
    rename_ = new RenameDialog(
        old, [this, old](const QString& to) { return Rename(old, to); }, main_);
    // When the dialog closes, in any way, the focus goes back to the text.
    connect(rename_, &QDialog::finished, this, [this] {
        if (edit_) edit_->setFocus(Qt::OtherFocusReason);
    });
    rename_->open();
    return true;
}

// ---- quick fixes --------------------------------------------------------------------------

QMenu* LabelActions::FixesMenu(int line, int column, QWidget* parent) {
    const LevelSetModel* model = Model();
    if (!model) return nullptr;
    // The problems at the exact place first; when there are none, every problem on that line.
    std::vector<Problem> here = problems_->ProblemsAt(line, column);
    if (here.empty())
        for (const Problem& p : problems_->Problems())
            if (p.line == line) here.push_back(p);
    // The menu belongs to `parent`; each action keeps its own copy of its fix's edits, applied
    // when chosen.
    auto* menu = new QMenu(QStringLiteral("Quick Fix"), parent);
    menu->setObjectName(QStringLiteral("mnuQuickFix"));
    menu->setAccessibleName(QStringLiteral("Quick fixes"));
    for (const Problem& p : here)
        for (const vantrel::QuickFix& fix : QuickFixes(p, *model)) {
            QAction* a = menu->addAction(fix.title);
            a->setToolTip(p.message);
            const LineEdits edits = fix.edits;
            connect(a, &QAction::triggered, this, [this, edits] { Apply(edits); });
        }
    return menu;
}

bool LabelActions::QuickFix() {
    if (!edit_) return false;
    const auto [line, column] = CursorPlace();
    QMenu* menu = FixesMenu(line, column, main_);
    if (!menu) return false;
    // A menu with no fixes is deleted here and the lack is told, so the caller gets false and
    // nothing opens.
    if (menu->actions().isEmpty()) {
        delete menu;
        status_->Tell(QStringLiteral("There is no quick fix at the cursor."));
        return false;
    }
    // Only the newest menu is kept in quickFix_; the one before is deleted once control returns to
    // the event loop.
    if (quickFix_) quickFix_->deleteLater();
    quickFix_ = menu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The first fix is active, so Enter takes it at once; the menu opens under the cursor.
    menu->setActiveAction(menu->actions().front());
    menu->popup(edit_->viewport()->mapToGlobal(edit_->cursorRect().bottomLeft()));
    return true;
}

void LabelActions::ShowContextMenu(const QPoint& pos) {
    if (!edit_) return;
    // The menu works on the clicked place, which can differ from the text cursor.
    const QTextCursor at = edit_->cursorForPosition(pos);
    const int line = at.blockNumber(), column = at.positionInBlock();
    QMenu* menu = edit_->createStandardContextMenu(pos);
    menu->setObjectName(QStringLiteral("mnuTextContext"));
    // After the text's own items: the fixes of the problems there, and the label tools.
    if (QMenu* fixes = FixesMenu(line, column, menu)) {
        if (!fixes->actions().isEmpty()) {
            menu->addSeparator();
            // Each fix action is moved into the context menu and reparented before the temporary
            // menu is deleted, so it lives on with its connection.
            for (QAction* a : fixes->actions()) {
                fixes->removeAction(a);
                a->setParent(menu);
                a->setText(QStringLiteral("Fix: ") + a->text());
                menu->addAction(a);
            }
        }
        delete fixes;
    }
    // With no model or no name at the click, the three label items are shown but disabled.
    const std::optional<NameAt> name = Model() ? NameAtPosition(*Model(), line, column) : std::nullopt;
    menu->addSeparator();
    QAction* definition = menu->addAction(QStringLiteral("Go to Definition\tF12"));
    QAction* references = menu->addAction(QStringLiteral("Find References\tShift+F12"));
    QAction* rename = menu->addAction(QStringLiteral("Rename Label...\tF2"));
    for (QAction* a : {definition, references, rename}) a->setEnabled(name.has_value());
    // The clicked line and column are captured, so each item works where the click was.
    connect(definition, &QAction::triggered, this, [this, line, column] { GoToDefinitionAt(line, column); });
    connect(references, &QAction::triggered, this, [this, line, column] { FindReferencesAt(line, column); });
    connect(rename, &QAction::triggered, this, [this, line, column] { RenameLabelAt(line, column); });
    // As with quick fixes, only the newest context menu is kept.
    if (context_) context_->deleteLater();
    context_ = menu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(edit_->viewport()->mapToGlobal(pos));
}

// ---- keys and clicks ---------------------------------------------------------------------

bool LabelActions::eventFilter(QObject* watched, QEvent* event) {
    // The text control losing the focus as it is destroyed is no text
    // control any more: it is told apart as an object only.
    const QEvent::Type type = event->type();
    // Only key presses, focus losses and mouse presses are looked at; everything else, and
    // everything when nothing is attached, passes on unchanged.
    if (!watched_ || (type != QEvent::KeyPress && type != QEvent::FocusOut && type != QEvent::MouseButtonPress))
        return QObject::eventFilter(watched, event);
    // Losing the focus hides the list, which would otherwise stay up over the window.
    if (watched == watched_ && type == QEvent::FocusOut) {
        HideCompletion();
        return QObject::eventFilter(watched, event);
    }
    if (!edit_) return QObject::eventFilter(watched, event);
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (CompletionShown()) {
            QTreeWidgetItem* current = lstCompletions_->currentItem();
            // With no current row, moves count from the first. PageDown and PageUp go 9 rows,
            // clamped: from row 5 of 12, PageDown reaches row 11.
            const int row = current ? lstCompletions_->indexOfTopLevelItem(current) : 0;
            const int count = lstCompletions_->topLevelItemCount();
            auto select = [&](int r) {
                if (count == 0) return;
                QTreeWidgetItem* item = lstCompletions_->topLevelItem(std::clamp(r, 0, count - 1));
                lstCompletions_->setCurrentItem(item);
                lstCompletions_->scrollToItem(item);
            };
            switch (key->key()) {
            // Keys the list uses are swallowed (true), so the text neither moves its cursor nor
            // gets a newline or tab; other keys go on to the text.
            case Qt::Key_Down: select(row + 1); return true;
            case Qt::Key_Up: select(row - 1); return true;
            case Qt::Key_PageDown: select(row + 9); return true;
            case Qt::Key_PageUp: select(row - 9); return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Tab: AcceptCompletion(); return true;
            case Qt::Key_Escape: HideCompletion(); return true;
            default: break;
            }
        }
        // Shift and the keypad are left out of the test, so capitals and keypad digits count as
        // typing while Ctrl or Alt combinations do not. typed_ is set before the text handles the
        // key, so the cursor move that key makes reaches CursorMoved with it set.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        typed_ = mods == Qt::NoModifier && !key->text().isEmpty() && key->text().front().isPrint();
    } else if (event->type() == QEvent::MouseButtonPress && watched == edit_->viewport()) {
        // Any press in the text closes the list and stops a key set before it from opening one.
        auto* mouse = static_cast<QMouseEvent*>(event);
        typed_ = false;
        HideCompletion();
        // Ctrl+click on a name: to its definition.
        if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier)) {
            const QTextCursor at = edit_->cursorForPosition(mouse->position().toPoint());
            // A Ctrl+click is swallowed only on a name, so the text does not also move its cursor
            // there; anywhere else it passes on as usual.
            if (Model() && NameAtPosition(*Model(), at.blockNumber(), at.positionInBlock())) {
                GoToDefinitionAt(at.blockNumber(), at.positionInBlock());
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vantrel
