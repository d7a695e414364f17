#include "levelset/frmLevelSet.h"

#include "core/Recovery.h"
#include "levelset/DifferenceView.h"
#include "levelset/DiskChangeBar.h"
#include "levelset/LevelSetDocument.h"
#include "levelset/LevelSetHighlighter.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "ui/AccessibleNames.h"
#include "ui/ChoiceBox.h"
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
#include <QProgressDialog>
#include <QTextBlock>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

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
    NameScrollArea(this, QStringLiteral("Level set text"), QStringLiteral("The level set's source, as text"));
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

void LevelSetEdit::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) highlighter_->Recolour();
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

    barDisk = new DiskChangeBar(this);
    connect(barDisk, &DiskChangeBar::ReloadChosen, this, &frmLevelSet::ReloadFromDisk);
    connect(barDisk, &DiskChangeBar::KeepChosen, this, &frmLevelSet::KeepMine);
    connect(barDisk, &DiskChangeBar::DifferenceChosen, this, &frmLevelSet::ShowDifference);
    connect(document_, &LevelSetDocument::ChangedOnDisk, this,
            [this](LevelSetDocument::DiskState state) { OnDiskChange(int(state)); });
    // Saved or loaded again, the file is the window's once more.
    for (auto signal : {&LevelSetDocument::Saved, &LevelSetDocument::Loaded})
        connect(document_, signal, this, [this] {
            barDisk->hide();
            LayOut();
        });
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
    if (outer.width() - 100 >= 0 && outer.height() - 400 >= 0) LayOut();
}

void frmLevelSet::LayOut() {
    // The bar of a change on disk, while it is shown, stands above the text.
    QRect text = rect();
    if (!barDisk->isHidden()) {
        const int height = std::max(barDisk->sizeHint().height(), barDisk->heightForWidth(width()));
        barDisk->setGeometry(0, 0, width(), height);
        text.setTop(height);
    }
    rtfText->setGeometry(text);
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
    // A large file shows how far opening has come, and may be cancelled.
    std::unique_ptr<QProgressDialog> dialog;
    LevelSetDocument::Progress progress;
    const QFileInfo info(path);
    if (info.isFile() && info.size() >= LevelSetDocument::kProgressFrom) {
        dialog = std::make_unique<QProgressDialog>(
            QStringLiteral("Opening the level set \"%1\" (%2 MB)...")
                .arg(info.fileName(), QString::number(double(info.size()) / (1024.0 * 1024.0), 'f', 1)),
            QStringLiteral("Cancel"), 0, 1000, Host().DialogParent());
        dialog->setObjectName(QStringLiteral("dlgOpening"));
        dialog->setWindowTitle(QString::fromLatin1(modGloabals::AppTitle));
        dialog->setAccessibleName(QStringLiteral("Opening the level set"));
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setMinimumDuration(0);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        progress = [d = dialog.get()](qint64 done, qint64 total) {
            d->setMaximum(int(total));
            d->setValue(int(done));
            QCoreApplication::processEvents();
            return !d->wasCanceled();
        };
    }
    const QString error = document_->Load(path, progress);
    dialog.reset();
    if (error == LevelSetDocument::Cancelled()) return false;
    if (!error.isEmpty()) {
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
    if (!MayReplace(path)) return false;
    if (const QString error = document_->Save(path); !error.isEmpty()) {
        ShowFailure(QStringLiteral("The level set could not be saved as \"%1\".\n\n%2\n\n"
                                   "The file was left as it was, and the text stays in the window.")
                        .arg(path, error));
        return false;
    }
    return true;
}

namespace {

QString UserName(uid_t uid) {
    const passwd* p = ::getpwuid(uid);
    return p ? QString::fromLocal8Bit(p->pw_name) : QString::number(uid);
}

QString GroupName(gid_t gid) {
    const group* g = ::getgrgid(gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(gid);
}

} // namespace

bool frmLevelSet::MayReplace(const QString& path) {
    if (path != document_->FileName()) return true; // Save As asked its own question
    const QString name = QFileInfo(path).fileName();
    if (document_->CheckDisk() == LevelSetDocument::DiskState::Changed) {
        const auto answer = platform::MessageBox(
            QStringLiteral("Another program changed \"%1\" on disk since it was opened or saved here.\n\n"
                           "Save anyway, replacing that change with the text in this window?")
                .arg(name)
                .toStdString(),
            platform::MsgButtons::YesNo, platform::MsgIcon::Warning, modGloabals::AppTitle);
        if (answer != platform::MsgAnswer::Yes) return false;
    }
    uint32_t owner = 0, group = 0;
    const QString target = document_->SaveTarget();
    if (platform::IsReadOnlyFile(QFile::encodeName(target).toStdString())) {
        const auto answer = platform::MessageBox(
            tr("\"%1\" is read-only. Saving it writes a new file in its place, which stays read-only.\n\n"
               "Save anyway?")
                .arg(name)
                .toStdString(),
            platform::MsgButtons::YesNo, platform::MsgIcon::Warning, modGloabals::AppTitle);
        if (answer != platform::MsgAnswer::Yes) return false;
    }
    if (!platform::CanKeepOwner(QFile::encodeName(target).toStdString(), &owner, &group)) {
        const auto answer = platform::MessageBox(
            QStringLiteral("\"%1\" belongs to %2 (group %3). Saving it writes a new file, which will belong to "
                           "you (%4, group %5): this editor may not give it to them.\n\nSave anyway?")
                .arg(name, UserName(owner), GroupName(group), UserName(::geteuid()), GroupName(::getegid()))
                .toStdString(),
            platform::MsgButtons::YesNo, platform::MsgIcon::Warning, modGloabals::AppTitle);
        if (answer != platform::MsgAnswer::Yes) return false;
    }
    return true;
}

// ---- another program's change ------------------------------------------------------

void frmLevelSet::OnDiskChange(int state) {
    const QString name = QFileInfo(document_->FileName()).fileName();
    if (LevelSetDocument::DiskState(state) == LevelSetDocument::DiskState::Removed) {
        barDisk->ShowRemoved(name);
        LayOut();
        return;
    }
    barDisk->ShowChanged(name, IsChanged());
    LayOut();
    if (!IsChanged()) return; // the bar is enough: nothing of the author's is at stake
    // Changes of the author's and another program's: asked at once, Keep
    // mine first (Enter and Esc change nothing).
    switch (
        AskChoice({QString::fromLatin1(modGloabals::AppTitle),
                   QStringLiteral("Another program changed \"%1\" on disk, and this window has changes that "
                                  "are not saved.\n\nReload drops the window's changes and shows the file as it "
                                  "is now; Keep mine keeps the window's text, and Save then writes it over the "
                                  "file; Show the difference compares the two first.")
                       .arg(name),
                   {QStringLiteral("&Reload"), QStringLiteral("&Keep mine"), QStringLiteral("Show the &difference")},
                   1,
                   1})) {
    case 0: ReloadFromDisk(); break;
    case 2: ShowDifference(); break;
    default: KeepMine(); break;
    }
}

void frmLevelSet::ReloadFromDisk() {
    const int line = rtfText->textCursor().blockNumber();
    if (!OpenLevel(document_->FileName())) return;
    // Back to the line the author was on, as far as the file still reaches.
    QTextBlock block = document_->TextDocument()->findBlockByNumber(line);
    if (!block.isValid()) block = document_->TextDocument()->lastBlock();
    rtfText->setTextCursor(QTextCursor(block));
    rtfText->centerCursor();
}

void frmLevelSet::KeepMine() {
    document_->KeepTextOverDiskChange();
    barDisk->hide();
    LayOut();
    rtfText->setFocus(Qt::OtherFocusReason);
}

void frmLevelSet::ShowDifference() {
    QString error;
    const QString disk = document_->DiskText(&error);
    if (!error.isEmpty() && QFileInfo::exists(document_->FileName())) {
        ShowFailure(QStringLiteral("The level set \"%1\" could not be read.\n\n%2").arg(document_->FileName(), error));
        return;
    }
    auto* view = new DifferenceView(QFileInfo(document_->FileName()).fileName(), disk,
                                    document_->TextDocument()->toPlainText(), Host().DialogParent());
    view->show();
}

void frmLevelSet::TakeRecoveredText(const QString& text, const QString& note) {
    QTextCursor all(document_->TextDocument());
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.insertText(text);
    all.endEditBlock();
    rtfText->setTextCursor(QTextCursor(document_->TextDocument()));
    barDisk->ShowRecovered(note);
    // Keep hides the bar; the text stays changed until it is saved.
    LayOut();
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
    // The editor is told to end (a signal): no one may be there to answer,
    // and the text is kept in its recovery file for the next start.
    if (recovery::Session::KeepingForNextStart()) return true;
    switch (platform::MessageBox("Currently open level set has been changed.  Save?", platform::MsgButtons::YesNoCancel,
                                 platform::MsgIcon::Question, AppTitle)) {
    case platform::MsgAnswer::Yes: return window->Save();
    case platform::MsgAnswer::No: return true;
    default: return false;
    }
}

} // namespace vantrel
