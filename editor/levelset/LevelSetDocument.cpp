#include "levelset/LevelSetDocument.h"

#include "platform/files.h"

#include <QFile>
#include <QFileInfo>
#include <QTextDocument>
#include <exception>

namespace vantrel {
namespace {

// Line ends of the text: paragraph separators, and line separators from
// pasted rich text.
QString WithNewlines(QString text) {
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

// A sentence of the system's reason ("Disk full" becomes "Disk full.").
QString Sentence(const char* reason) {
    QString text = QString::fromLocal8Bit(reason);
    if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    return text;
}

} // namespace

LevelSetDocument::LevelSetDocument(QObject* parent) : QObject(parent), text_(new QTextDocument(this)) {
    connect(text_, &QTextDocument::modificationChanged, this, &LevelSetDocument::ModifiedChanged);
}

LevelSetDocument::~LevelSetDocument() = default;

bool LevelSetDocument::IsModified() const { return text_->isModified(); }

void LevelSetDocument::SetFileName(const QString& path) {
    if (path == fileName_) return;
    fileName_ = path;
    emit FileNameChanged(path);
}

QString LevelSetDocument::Load(const QString& path) {
    if (QFileInfo(path).isDir()) return QStringLiteral("It is a folder, not a file.");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return file.errorString();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return file.errorString();

    LineEnds ends;
    const QString text = DecodeLevelSet(bytes, &ends);
    emit TextAboutToBeReplaced();
    // The load cannot be undone: the undo history starts afresh.
    text_->setPlainText(text);
    text_->setModified(false);
    emit TextReplaced();
    ends_ = ends;
    mixedOriginal_ = ends.mixed ? bytes : QByteArray();
    SetFileName(path);
    emit Loaded(path);
    return {};
}

QString LevelSetDocument::Save(const QString& path) {
    const QString text = text_->toRawText();
    QByteArray bytes;
    // A file with mixed line ends goes back as it was read while its text is
    // unchanged; once changed, all its lines end in its most frequent style.
    const bool asRead = !mixedOriginal_.isEmpty() && WithNewlines(text) == DecodeLevelSet(mixedOriginal_);
    if (asRead) {
        bytes = mixedOriginal_;
    } else {
        qsizetype bad = -1;
        if (!EncodeLevelSet(text, ends_.style, &bytes, &bad)) {
            const QStringView before = QStringView(text).left(bad);
            const qsizetype line = 1 + before.count(QChar::ParagraphSeparator) + before.count(QChar::LineSeparator) +
                                   before.count(QLatin1Char('\n'));
            return QStringLiteral(
                       "The character \"%1\" on line %2 cannot be stored: a level set holds "
                       "single-byte text only.")
                .arg(text.mid(bad, text[bad].isHighSurrogate() ? 2 : 1))
                .arg(line);
        }
    }
    try {
        platform::WriteFileReplacing(QFile::encodeName(path).toStdString(),
                                     std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    } catch (const std::exception& e) {
        return Sentence(e.what());
    }
    if (!asRead) {
        ends_.mixed = false;
        mixedOriginal_.clear();
    }
    SetFileName(path);
    emit Saved(path);
    text_->setModified(false);
    return {};
}

} // namespace vantrel
