#pragma once
// LevelSetDocument: one level set as the editor holds it, without a window.
// It owns the text (a QTextDocument, with its own undo history), the file it
// came from, the line ends that file had and, for a file that mixes line
// ends, its bytes as read; it loads and saves the file. The level-set window
// shows it (its text control paints, colours and selects), and takes its
// caption and its LevelSetFile record from the document's signals, so the
// file name has one home: here.
//
// Files are single-byte text (core/LevelSetText.h): opening and saving a file
// that was not changed gives back the very same bytes.
#include "core/InputFiles.h"
#include "core/LevelSetText.h"
#include "platform/files.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QFileSystemWatcher;
class QTextDocument;
class QTimer;

namespace vantrel {

class LevelSetDocument : public QObject {
    Q_OBJECT
public:
    explicit LevelSetDocument(QObject* parent = nullptr);
    ~LevelSetDocument() override;

    // The text. The text control shows it; its undo history is the only one.
    QTextDocument* TextDocument() const { return text_; }

    // The path of the file the text came from or was last saved to; empty
    // for a level set never saved.
    QString FileName() const { return fileName_; }

    // The line ends the file was read with (CR LF for a new text).
    LineEnds FileLineEnds() const { return ends_; }

    // True when the text has changes that are not saved.
    bool IsModified() const;
    // True while a load fills the text in (a load with progress lets the
    // event loop run between its pieces).
    bool IsLoading() const { return loading_; }

    // The largest file opened as a level set (the largest level set the
    // kit compiles is about 620 KB), and the size from which opening one
    // takes long enough to show its progress and offer to cancel.
    static constexpr qint64 kMaxFileSize = kMaxLevelSetBytes;
    static constexpr qint64 kProgressFrom = 2 * 1024 * 1024;

    // Told how far a load has come, `done` of `total` steps; false cancels it.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    // Reads the file at `path`: its text replaces the document's (the undo
    // history starts afresh and the text counts as unchanged), and `path`
    // becomes the file name. Only a regular file of at most kMaxFileSize
    // bytes is read; a pipe, a device, a socket or a folder is refused
    // without being opened, so nothing waits on it. An empty text when it
    // worked; otherwise why not (Cancelled() when `progress` said so), and
    // the document is as it was.
    QString Load(const QString& path, const Progress& progress = {});
    static QString Cancelled();

    // Writes the text to `path` in the file's line ends: to a new file beside
    // it that is synced to the disk, checked to hold every byte, and only then
    // renamed over `path` (platform::WriteFileReplacing). A symbolic link at
    // `path` is replaced, never written through. Unchanged text goes back byte
    // for byte as it was read. On success `path` becomes the file name and the
    // text counts as saved: an empty text. Otherwise why not (a character a
    // single byte cannot hold, a full disk, a folder that cannot be written),
    // and the file at `path` and the document are as they were.
    QString Save(const QString& path);

    // ---- the file on disk ----
    // Another program may change the file while it is open here. The
    // document knows the file as it was loaded or last saved (its stamp,
    // platform::FileStamp, and a hash of its bytes), and watches it.
    enum class DiskState { Same, Changed, Removed };
    Q_ENUM(DiskState)
    // Whether the file on disk is still the one known: a changed stamp
    // alone (a file touched, written again with the same bytes) is no
    // change. Same for a level set never saved.
    DiskState CheckDisk();
    // The file as it is on disk now becomes the one known: the author has
    // seen the change and keeps the text (Keep mine); the text then counts
    // as changed, since it is not what the file holds.
    void KeepTextOverDiskChange();
    // The file's text as it is on disk now; an empty text and `error` set
    // when it cannot be read.
    QString DiskText(QString* error) const;
    // The file a save to the document's own file name writes: the file an
    // author's own symbolic link names, when the level set was opened (or
    // saved) through it and the link still names that file; otherwise the
    // file name itself (a link planted there since is replaced, never
    // written through).
    QString SaveTarget() const;

signals:
    // A load is about to replace the whole text with one of `lines` lines
    // (the old text is gone already), and has replaced it: the text control
    // keeps its view steady around it.
    void TextAboutToBeReplaced(int lines);
    void TextReplaced();
    // The file name changed (a load, a save under another name).
    void FileNameChanged(const QString& path);
    // A load from `path`, a save to `path` succeeded.
    void Loaded(const QString& path);
    void Saved(const QString& path);
    // The text changed from saved to changed, or back (a save, an undo).
    void ModifiedChanged(bool modified);
    // Another program changed or removed the file (once per change).
    void ChangedOnDisk(DiskState state);

private:
    void SetFileName(const QString& path);
    // The file as written or read now is the one known; watched from now on.
    void Know(const platform::FileStamp& stamp, const QByteArray& hash);
    void Watch();
    void DiskEvent();

    QTextDocument* text_;
    QString fileName_;
    LineEnds ends_;
    QByteArray mixedOriginal_; // a file with mixed line ends, as read

    // The file as known: its stamp and the hash of its bytes, and the file
    // an author's link at the file name named (empty: no link).
    platform::FileStamp knownStamp_;
    QByteArray knownHash_;
    QString linkTarget_;
    std::optional<platform::FileStamp> reported_; // the change last told of
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* settle_ = nullptr; // writers write in several steps: looked at once they are done
    bool loading_ = false;     // between a load's first change of the text and its end
};

} // namespace vantrel
