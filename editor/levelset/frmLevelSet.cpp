#include "levelset/frmLevelSet.h"

#include "levelset/LevelSetDocument.h"
#include "levelset/LevelSetHighlighter.h"
#include "platform/msgbox.h"
#include "ui/FilePrompt.h"
#include "ui/Icons.h"
#include "ui/modGloabals.h"
#include "ui/twips.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPaintEvent>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>

namespace vantrel {
namespace {

const char* const kFilter = "Corvane Source Files|*.crv|Asm Files|*.asm|All Files|*.*";
const char* const kDefaultExt = ".crv";

// Line ends of the text control: paragraph separators, and line separators
// from pasted rich text.
QString WithNewlines(QString text) {
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

void ShowFailure(const QString& text) {
    platform::MessageBox(text.toStdString(), platform::MsgButtons::OK, platform::MsgIcon::Warning,
                         modGloabals::AppTitle);
}

} // namespace

// ---- the text control ------------------------------------------------------

LevelSetEdit::LevelSetEdit(LevelSetDocument* document, QWidget* parent) : QPlainTextEdit(parent), document_(document) {
    // The control shows the document's text, laid out as plain text.
    QTextDocument* text = document->TextDocument();
    text->setDocumentLayout(new QPlainTextDocumentLayout(text));
    setDocument(text);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"), mono.family()});
    setFont(mono);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabStopDistance(8 * fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    highlighter_ = std::make_unique<LevelSetHighlighter>(this);
    connect(document, &LevelSetDocument::TextAboutToBeReplaced, this, &LevelSetEdit::BeforeTextReplaced);
    connect(document, &LevelSetDocument::TextReplaced, this, &LevelSetEdit::AfterTextReplaced);
}

LevelSetEdit::~LevelSetEdit() = default;

QString LevelSetEdit::FileName() const { return document_->FileName(); }

void LevelSetEdit::BeforeTextReplaced() {
    // Qt lays every block out anew whenever the viewport's width changes, and
    // the vertical scroll bar that a long text brings would change it just
    // after the text arrived: the bar is put up first, so the width stays.
    // (Going back to "as needed" afterwards keeps it up for a long text, and
    // takes it down again for a short one, which costs next to nothing.)
    policy_ = verticalScrollBarPolicy();
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Every block of the new text is new, so uncoloured already. (The
    // document fills itself: QPlainTextEdit::setPlainText would then go
    // over all of it once more to set its character format, the default
    // one it has anyway.)
    replacing_.reset(new QScopedValueRollback<bool>(highlighter_->WholeTextReplaced()));
}

void LevelSetEdit::AfterTextReplaced() {
    replacing_.reset();
    setTextCursor(QTextCursor(document()));
    setVerticalScrollBarPolicy(policy_);
}

int LevelSetEdit::SelStart() const { return textCursor().selectionStart(); }

int LevelSetEdit::SelLength() const {
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

QString LevelSetEdit::SelText() const { return WithNewlines(textCursor().selectedText()); }

void LevelSetEdit::SetSelection(int start, int length) {
    QTextCursor c = textCursor();
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

void LevelSetEdit::paintEvent(QPaintEvent* event) {
    // Colour the blocks about to be painted that are new or changed.
    const QPointF offset = contentOffset();
    const QRect area = event->rect();
    for (QTextBlock b = firstVisibleBlock(); b.isValid(); b = b.next()) {
        const QRectF r = blockBoundingGeometry(b).translated(offset);
        if (r.top() > area.bottom()) break;
        if (b.isVisible() && r.bottom() >= area.top()) highlighter_->Highlight(b);
    }
    QPlainTextEdit::paintEvent(event);
}

// ---- the window --------------------------------------------------------------

frmLevelSet::frmLevelSet(QWidget* parent) : Form(parent), document_(new LevelSetDocument(this)) {
    rtfText = new LevelSetEdit(document_, this);
    setFocusProxy(rtfText);
    SetSavedCaption(QStringLiteral("(Name)"));
    // The caption and the file record follow the document: a bare name once
    // opened, the full path once saved, and the mark while changed.
    connect(document_, &LevelSetDocument::ModifiedChanged, this, &frmLevelSet::rtfText_Change);
    connect(document_, &LevelSetDocument::FileNameChanged, this, &frmLevelSet::SetLevelSetFile);
    connect(document_, &LevelSetDocument::Loaded, this,
            [this] { SetSavedCaption(QString::fromStdU16String(LevelSetFile.Name)); });
    connect(document_, &LevelSetDocument::Saved, this, &frmLevelSet::SetSavedCaption);
}

frmLevelSet::~frmLevelSet() {
    // The text control goes first: it shows the document's text to the end.
    delete rtfText;
}

void frmLevelSet::Form_Load() {
    setWindowIcon(ResourceIcon(102));
    SetOuterSizeTwips(4680, 3135);
    FitToWorkArea();
    rtfText->setFocus();
}

void frmLevelSet::FitToWorkArea() {
    // Like any document window it opens at a working size rather than its
    // small design size, whether File > Open or the command line opens it.
    QMdiSubWindow* sub = SubWindow();
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    if (!area) return;
    const bool first = !workingSize_.isValid();
    if (!first && (sub->size() != workingSize_ || sub->isMaximized() || sub->isMinimized()))
        return; // the user has sized it: it stays so
    SetOuterSizeTwips(4680, 3135);
    sub->resize(sub->size().expandedTo(area->viewport()->size() * 3 / 4));
    workingSize_ = sub->size();
}

void frmLevelSet::resizeEvent(QResizeEvent* event) {
    Form::resizeEvent(event);
    // The text fills the window; a window squeezed below 100 by 400 twips
    // leaves it at its last size.
    const QSize outer = SubWindow() ? OuterSizeTwips() : twips::FromPixels(event->size());
    if (outer.width() - 100 >= 0 && outer.height() - 400 >= 0) rtfText->setGeometry(rect());
}

void frmLevelSet::closeEvent(QCloseEvent* event) {
    if (!modGloabals::ConfirmCloseLevelSet()) {
        event->ignore();
        return;
    }
    Form::closeEvent(event);
}

void frmLevelSet::rtfText_Change(bool changed) {
    setWindowTitle(changed ? document_->FileName() + QStringLiteral(" *") : savedCaption_);
}

void frmLevelSet::SetSavedCaption(const QString& caption) {
    savedCaption_ = caption;
    setWindowTitle(caption);
}

void frmLevelSet::SetLevelSetFile(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    LevelSetFile.Address = path.toStdU16String();
    LevelSetFile.Name = path.mid(slash + 1).toStdU16String();
    LevelSetFile.Path = path.left(qMax<qsizetype>(slash, 0)).toStdU16String();
}

bool frmLevelSet::IsChanged() const { return document_->IsModified(); }

bool frmLevelSet::OpenLevel(const QString& path) {
    if (const QString error = document_->Load(path); !error.isEmpty()) {
        ShowFailure(QStringLiteral("The level set \"%1\" could not be opened.\n\n%2").arg(path, error));
        return false;
    }
    return true;
}

bool frmLevelSet::Save() {
    if (document_->FileName().isEmpty()) return SaveAs();
    return SaveTo(document_->FileName());
}

bool frmLevelSet::SaveAs() {
    const QString path = AskSaveAsName();
    return !path.isEmpty() && SaveTo(path);
}

bool frmLevelSet::SaveTo(const QString& path) {
    if (const QString error = document_->Save(path); !error.isEmpty()) {
        ShowFailure(QStringLiteral("The level set could not be saved as \"%1\".\n\n%2\n\n"
                                   "The file was left as it was, and the text stays in the window.")
                        .arg(path, error));
        return false;
    }
    return true;
}

QString frmLevelSet::AskOpenName() {
    CommonDialog& cdl = Host().Dialog();
    cdl.DefaultExt = QString::fromLatin1(kDefaultExt);
    cdl.Filter = QString::fromLatin1(kFilter);
    cdl.InitDir = modGloabals::BuildPath();
    cdl.Flags = 0;
    return cdl.ShowOpen();
}

QString frmLevelSet::AskSaveAsName() {
    CommonDialog& cdl = Host().Dialog();
    cdl.DefaultExt = QString::fromLatin1(kDefaultExt);
    cdl.Flags = CommonDialog::OverwritePrompt;
    cdl.Filter = QString::fromLatin1(kFilter);
    cdl.InitDir = modGloabals::BuildPath();
    return cdl.ShowSave();
}

void frmLevelSet::Cut() {
    if (rtfText->SelLength() <= 0) return;
    QGuiApplication::clipboard()->setText(rtfText->SelText());
    rtfText->textCursor().removeSelectedText();
}

void frmLevelSet::Copy() {
    if (rtfText->SelLength() <= 0) return;
    QGuiApplication::clipboard()->setText(rtfText->SelText());
}

void frmLevelSet::Paste() {
    if (rtfText->SelLength() <= 0) return;
    rtfText->insertPlainText(QGuiApplication::clipboard()->text());
}

void frmLevelSet::SelectAll() { rtfText->selectAll(); }
void frmLevelSet::Undo() { rtfText->undo(); }
void frmLevelSet::Redo() { rtfText->redo(); }

bool modGloabals::ConfirmCloseLevelSet() {
    frmLevelSet* window = LoadedForm<frmLevelSet>();
    if (!window || !window->IsChanged()) return true;
    switch (platform::MessageBox("Currently open level set has been changed.  Save?", platform::MsgButtons::YesNoCancel,
                                 platform::MsgIcon::Question, AppTitle)) {
    case platform::MsgAnswer::Yes: return window->Save();
    case platform::MsgAnswer::No: return true;
    default: return false;
    }
}

} // namespace vantrel
