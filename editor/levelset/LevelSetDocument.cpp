#include "levelset/LevelSetDocument.h"

#include "core/InputFiles.h"
#include "levelset/RecoveryKeeper.h"
#include "platform/files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <unistd.h>
#include <vector>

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

QString SystemText(int error) { return Sentence(std::strerror(error)); }

QByteArray Hash(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_256); }

QString MegaBytes(qint64 size) { return QString::number(double(size) / (1024.0 * 1024.0), 'f', 1); }

// The level set at `path` as the window reads it (core/InputFiles.h), and
// why not in the window's words.
struct FileBytes {
    QByteArray bytes;
    platform::FileStamp stamp;
    QString error;
    bool cancelled = false;
};

FileBytes ReadRegularFile(const QString& path, const LevelSetDocument::Progress& progress) {
    InputFile file = ReadInputFile(path, LevelSetDocument::kMaxFileSize, progress);
    FileBytes out;
    out.bytes = std::move(file.bytes);
    out.stamp = file.stamp;
    switch (file.failure) {
    case InputFile::Failure::None: break;
    case InputFile::Failure::Cancelled: out.cancelled = true; break;
    case InputFile::Failure::Missing:
    case InputFile::Failure::Unreadable: out.error = SystemText(file.error); break;
    case InputFile::Failure::NotAFile:
        out.error = file.kind == platform::FileKind::Folder
                        ? QStringLiteral("It is a folder, not a file.")
                        : QStringLiteral("It is %1, not a regular file: only regular files are opened as level sets.")
                              .arg(QString::fromLatin1(platform::DescribeKind(file.kind)));
        break;
    case InputFile::Failure::TooLarge:
        out.error = QStringLiteral(
                        "It is %1 MB long; level sets of up to %2 MB are opened (the largest level set the "
                        "build kit compiles is under 1 MB).")
                        .arg(MegaBytes(file.size))
                        .arg(LevelSetDocument::kMaxFileSize / (1024 * 1024));
        break;
    }
    return out;
}

} // namespace

QString LevelSetDocument::Cancelled() { return QStringLiteral("Opening was cancelled."); }

LevelSetDocument::LevelSetDocument(QObject* parent) : QObject(parent), text_(new QTextDocument(this)) {
    connect(text_, &QTextDocument::modificationChanged, this, &LevelSetDocument::ModifiedChanged);
    // Unsaved text goes to a recovery file of the editor's session, when it has one.
    new RecoveryKeeper(this);
}

LevelSetDocument::~LevelSetDocument() = default;

bool LevelSetDocument::IsModified() const { return text_->isModified(); }

void LevelSetDocument::SetFileName(const QString& path) {
    if (path == fileName_) return;
    fileName_ = path;
    emit FileNameChanged(path);
}

QString LevelSetDocument::Load(const QString& path, const Progress& progress) {
    // Reading is the first tenth of the way, filling the text the rest.
    const qint64 kSteps = 1000;
    auto reading = [&progress](qint64 done, qint64 total) {
        return progress(done * (kSteps / 10) / std::max<qint64>(total, 1), kSteps);
    };
    FileBytes file = ReadRegularFile(path, progress ? LevelSetDocument::Progress(reading) : Progress());
    if (file.cancelled) return Cancelled();
    if (!file.error.isEmpty()) return file.error;
    const QByteArray hash = Hash(file.bytes);

    // The pieces the text is filled in by: about a megabyte each, each
    // ending after a line end (never between a CR and its LF).
    constexpr qsizetype kPiece = 1024 * 1024;
    const char* const bytes = file.bytes.constData();
    const qsizetype size = file.bytes.size();
    std::vector<qsizetype> ends{0};
    for (qsizetype at = 0; size - at > kPiece;) {
        qsizetype i = at + kPiece;
        while (i < size && bytes[i] != '\n' && bytes[i] != '\r') ++i;
        if (i >= size) break;
        if (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n') ++i;
        at = i + 1;
        ends.push_back(at);
    }
    if (ends.back() != size) ends.push_back(size);
    const qsizetype lines = file.bytes.count('\n') + file.bytes.count('\r') - file.bytes.count("\r\n") + 1;

    // A load that may be cancelled while the text is filled in puts the
    // old text back then (what its undo history held is gone).
    QString oldText;
    const bool oldModified = text_->isModified();
    if (progress) oldText = text_->toRawText();

    // The old text goes first, so that whatever the new one's coming
    // changes around the text (a wider line-number gutter, a scroll bar)
    // changes it while there is nothing to lay out again.
    loading_ = true;
    text_->clear();
    emit TextAboutToBeReplaced(int(std::min<qsizetype>(lines, INT_MAX)));
    // The load cannot be undone: the undo history starts afresh. The text
    // is decoded and filled in piece by piece, so only one piece is held
    // twice at any time.
    text_->setUndoRedoEnabled(false);
    LineEndCounts counts;
    QTextCursor cursor(text_);
    bool cancelled = false;
    for (size_t k = 1; k < ends.size(); ++k) {
        const QByteArrayView piece(file.bytes.constData() + ends[k - 1], ends[k] - ends[k - 1]);
        if (progress) {
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(DecodeLevelSetPiece(piece, &counts));
            if (!progress(kSteps / 10 + qint64(k) * (kSteps - kSteps / 10) / qint64(ends.size() - 1), kSteps)) {
                cancelled = true;
                break;
            }
        } else {
            // At once: one change of the whole text.
            if (k == 1) cursor.beginEditBlock();
            cursor.insertText(DecodeLevelSetPiece(piece, &counts));
            if (k + 1 == ends.size()) cursor.endEditBlock();
        }
    }
    if (cancelled) {
        text_->setPlainText(oldText);
        text_->setUndoRedoEnabled(true);
        text_->setModified(oldModified);
        loading_ = false;
        emit TextReplaced();
        return Cancelled();
    }
    text_->setUndoRedoEnabled(true);
    text_->setModified(false);
    loading_ = false;
    emit TextReplaced();
    ends_ = counts.Ends();
    // Only a file with mixed line ends keeps its bytes.
    mixedOriginal_ = ends_.mixed ? file.bytes : QByteArray();
    file.bytes = QByteArray();
    linkTarget_ = QFileInfo(path).isSymLink() ? QFileInfo(path).canonicalFilePath() : QString();
    SetFileName(path);
    Know(file.stamp, hash);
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
    // Through the author's own link to the file it names; anything else at
    // the path (a link planted there) is replaced.
    const QString target = path == fileName_ ? SaveTarget() : path;
    try {
        platform::WriteFileReplacingKeepingOwner(
            QFile::encodeName(target).toStdString(),
            std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    } catch (const std::exception& e) {
        return Sentence(e.what());
    }
    if (!asRead) {
        ends_.mixed = false;
        mixedOriginal_.clear();
    }
    if (target == path) linkTarget_.clear();
    SetFileName(path);
    Know(platform::StampOfPath(QFile::encodeName(target).toStdString()), Hash(bytes));
    emit Saved(path);
    text_->setModified(false);
    return {};
}

QString LevelSetDocument::SaveTarget() const {
    if (linkTarget_.isEmpty()) return fileName_;
    const QFileInfo link(fileName_);
    return link.isSymLink() && link.canonicalFilePath() == linkTarget_ ? linkTarget_ : fileName_;
}

// ---- the file on disk ------------------------------------------------------------

void LevelSetDocument::Know(const platform::FileStamp& stamp, const QByteArray& hash) {
    knownStamp_ = stamp;
    knownHash_ = hash;
    reported_.reset();
    Watch();
}

void LevelSetDocument::Watch() {
    if (!watcher_) {
        watcher_ = new QFileSystemWatcher(this);
        settle_ = new QTimer(this);
        settle_->setSingleShot(true);
        settle_->setInterval(250);
        connect(settle_, &QTimer::timeout, this, &LevelSetDocument::DiskEvent);
        connect(watcher_, &QFileSystemWatcher::fileChanged, settle_, qOverload<>(&QTimer::start));
        connect(watcher_, &QFileSystemWatcher::directoryChanged, settle_, qOverload<>(&QTimer::start));
    }
    // The file, and its folder (a file replaced by renaming another over
    // it, or removed and made again, is no longer the file watched); for a
    // link, the folder of the file it names as well.
    QStringList paths{fileName_, QFileInfo(fileName_).absolutePath()};
    if (!linkTarget_.isEmpty()) paths << QFileInfo(linkTarget_).absolutePath();
    const QStringList watched = watcher_->files() + watcher_->directories();
    QStringList add;
    for (const QString& p : paths)
        if (!watched.contains(p) && QFileInfo::exists(p)) add << p;
    for (const QString& p : watched)
        if (!paths.contains(p)) watcher_->removePath(p);
    if (!add.isEmpty()) watcher_->addPaths(add);
}

void LevelSetDocument::DiskEvent() {
    if (fileName_.isEmpty()) return;
    if (loading_) return settle_->start(); // looked at once the load is done
    Watch();
    const DiskState state = CheckDisk();
    if (state == DiskState::Same) return;
    const platform::FileStamp now = platform::StampOfPath(QFile::encodeName(fileName_).toStdString());
    if (reported_ && *reported_ == now) return;
    reported_ = now;
    emit ChangedOnDisk(state);
}

LevelSetDocument::DiskState LevelSetDocument::CheckDisk() {
    if (fileName_.isEmpty() || !knownStamp_.exists) return DiskState::Same;
    const platform::FileStamp now = platform::StampOfPath(QFile::encodeName(fileName_).toStdString());
    if (!now.exists) return DiskState::Removed;
    if (now == knownStamp_) return DiskState::Same;
    // Written again, touched or replaced: changed only when its bytes are.
    const FileBytes file = ReadRegularFile(fileName_, {});
    if (!file.error.isEmpty() || Hash(file.bytes) != knownHash_) return DiskState::Changed;
    knownStamp_ = file.stamp;
    return DiskState::Same;
}

void LevelSetDocument::KeepTextOverDiskChange() {
    const FileBytes file = ReadRegularFile(fileName_, {});
    knownStamp_ = file.error.isEmpty() ? file.stamp : platform::FileStamp{};
    knownHash_ = file.error.isEmpty() ? Hash(file.bytes) : QByteArray();
    reported_.reset();
    Watch();
    text_->setModified(true);
}

QString LevelSetDocument::DiskText(QString* error) const {
    const FileBytes file = ReadRegularFile(fileName_, {});
    if (error) *error = file.error;
    return file.error.isEmpty() ? DecodeLevelSet(file.bytes) : QString();
}

} // namespace vantrel
