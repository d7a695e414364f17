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
#include "core/LevelSetText.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QTextDocument;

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

    // Reads the file at `path`: its text replaces the document's (the undo
    // history starts afresh and the text counts as unchanged), and `path`
    // becomes the file name. An empty text when it worked; otherwise why
    // not, and the document is as it was.
    QString Load(const QString& path);

    // Writes the text to `path` in the file's line ends: to a new file beside
    // it that is synced to the disk, checked to hold every byte, and only then
    // renamed over `path` (platform::WriteFileReplacing). A symbolic link at
    // `path` is replaced, never written through. Unchanged text goes back byte
    // for byte as it was read. On success `path` becomes the file name and the
    // text counts as saved: an empty text. Otherwise why not (a character a
    // single byte cannot hold, a full disk, a folder that cannot be written),
    // and the file at `path` and the document are as they were.
    QString Save(const QString& path);

signals:
    // A load is about to replace the whole text, and has replaced it: the
    // text control keeps its view steady around it.
    void TextAboutToBeReplaced();
    void TextReplaced();
    // The file name changed (a load, a save under another name).
    void FileNameChanged(const QString& path);
    // A load from `path`, a save to `path` succeeded.
    void Loaded(const QString& path);
    void Saved(const QString& path);
    // The text changed from saved to changed, or back (a save, an undo).
    void ModifiedChanged(bool modified);

private:
    void SetFileName(const QString& path);

    QTextDocument* text_;
    QString fileName_;
    LineEnds ends_;
    QByteArray mixedOriginal_; // a file with mixed line ends, as read
};

} // namespace vantrel
