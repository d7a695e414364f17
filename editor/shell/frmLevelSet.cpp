#include "shell/frmLevelSet.h"

#include "platform/msgbox.h"
#include "shell/FilePrompt.h"
#include "shell/Icons.h"
#include "shell/LevelSetHighlighter.h"
#include "shell/frmMain.h"
#include "shell/modGloabals.h"
#include "shell/twips.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPaintEvent>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTextBlock>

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

vantrel::CommonDialog& Dialog() {
    static vantrel::CommonDialog own; // a level-set window outside any main window
    frmMain* main = frmMain::Instance();
    return main ? main->cdlMain : own;
}

} // namespace

// ---- the text control ------------------------------------------------------

LevelSetEdit::LevelSetEdit(QWidget* parent) : QPlainTextEdit(parent) {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"), mono.family()});
    setFont(mono);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabStopDistance(8 * fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    highlighter_ = std::make_unique<vantrel::LevelSetHighlighter>(this);
}

LevelSetEdit::~LevelSetEdit() = default;

bool LevelSetEdit::LoadFile(const QString& path, QString* error) {
    if (QFileInfo(path).isDir()) {
        *error = QStringLiteral("It is a folder, not a file.");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    vantrel::LineEnds ends;
    ReplaceText(vantrel::DecodeLevelSet(bytes, &ends));
    fileName_ = path;
    ends_ = ends;
    mixedOriginal_ = ends.mixed ? bytes : QByteArray();
    return true;
}

void LevelSetEdit::ReplaceText(const QString& text) {
    // Qt lays every block out anew whenever the viewport's width changes, and
    // the vertical scroll bar that a long text brings would change it just
    // after the text arrived: the bar is put up first, so the width stays.
    // (Going back to "as needed" afterwards keeps it up for a long text, and
    // takes it down again for a short one, which costs next to nothing.)
    const Qt::ScrollBarPolicy policy = verticalScrollBarPolicy();
    const auto restore = qScopeGuard([this, policy] { setVerticalScrollBarPolicy(policy); });
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    {
        // Every block of the new text is new, so uncoloured already.
        const auto whole = highlighter_->WholeTextReplaced();
        // The document takes the text itself: QPlainTextEdit::setPlainText
        // would then go over all of it once more to set its character
        // format, the default one it has anyway. Either way the load cannot
        // be undone and the undo history starts afresh.
        document()->setPlainText(text);
    }
    document()->setModified(false);
    setTextCursor(QTextCursor(document()));
}

bool LevelSetEdit::SaveFile(const QString& path, QString* error) {
    const QString text = document()->toRawText();
    QByteArray bytes;
    // A file with mixed line ends goes back as it was read while its text is
    // unchanged; once changed, all its lines end in its most frequent style.
    const bool asRead = !mixedOriginal_.isEmpty() && WithNewlines(text) == vantrel::DecodeLevelSet(mixedOriginal_);
    if (asRead) {
        bytes = mixedOriginal_;
    } else {
        qsizetype bad = -1;
        if (!vantrel::EncodeLevelSet(text, ends_.style, &bytes, &bad)) {
            const QStringView before = QStringView(text).left(bad);
            const qsizetype line = 1 + before.count(QChar::ParagraphSeparator) + before.count(QChar::LineSeparator) +
                                   before.count(QLatin1Char('\n'));
            *error = QStringLiteral("The character \"%1\" on line %2 cannot be stored: a level set holds "
                                    "single-byte text only.")
                         .arg(text.mid(bad, text[bad].isHighSurrogate() ? 2 : 1))
                         .arg(line);
            return false;
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    if (!asRead) {
        ends_.mixed = false;
        mixedOriginal_.clear();
    }
    return true;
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

frmLevelSet::frmLevelSet(QWidget* parent) : Form(parent) {
    rtfText = new LevelSetEdit(this);
    setFocusProxy(rtfText);
    SetSavedCaption(QStringLiteral("(Name)"));
    connect(rtfText->document(), &QTextDocument::modificationChanged, this, &frmLevelSet::rtfText_Change);
}

void frmLevelSet::Form_Load() {
    setWindowIcon(vantrel::ResourceIcon(102));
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
    setWindowTitle(changed ? rtfText->FileName() + QStringLiteral(" *") : savedCaption_);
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

bool frmLevelSet::IsChanged() const { return rtfText->document()->isModified(); }

bool frmLevelSet::OpenLevel(const QString& path) {
    QString error;
    if (!rtfText->LoadFile(path, &error)) {
        ShowFailure(QStringLiteral("The level set \"%1\" could not be opened.\n\n%2").arg(path, error));
        return false;
    }
    SetLevelSetFile(path);
    SetSavedCaption(QString::fromStdU16String(LevelSetFile.Name));
    emit FileNamed(path);
    return true;
}

bool frmLevelSet::Save() {
    if (rtfText->FileName().isEmpty()) return SaveAs();
    return SaveTo(rtfText->FileName());
}

bool frmLevelSet::SaveAs() {
    const QString path = AskSaveAsName();
    return !path.isEmpty() && SaveTo(path);
}

bool frmLevelSet::SaveTo(const QString& path) {
    QString error;
    if (!rtfText->SaveFile(path, &error)) {
        ShowFailure(QStringLiteral("The level set could not be saved as \"%1\".\n\n%2\n\n"
                                   "The file was left as it was, and the text stays in the window.")
                        .arg(path, error));
        return false;
    }
    rtfText->SetFileName(path);
    SetLevelSetFile(path);
    savedCaption_ = path;
    rtfText->document()->setModified(false);
    SetSavedCaption(path);
    emit FileNamed(path);
    return true;
}

QString frmLevelSet::AskOpenName() {
    vantrel::CommonDialog& cdl = Dialog();
    cdl.DefaultExt = QString::fromLatin1(kDefaultExt);
    cdl.Filter = QString::fromLatin1(kFilter);
    cdl.InitDir = modGloabals::BuildPath();
    cdl.Flags = 0;
    return cdl.ShowOpen();
}

QString frmLevelSet::AskSaveAsName() {
    vantrel::CommonDialog& cdl = Dialog();
    cdl.DefaultExt = QString::fromLatin1(kDefaultExt);
    cdl.Flags = vantrel::CommonDialog::OverwritePrompt;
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
