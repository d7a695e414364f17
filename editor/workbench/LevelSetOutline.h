#pragma once
// LevelSetOutline: the outline of the level set in a text document (the
// level table, each level, picture, boss label and other label, in file
// order), kept up to date as the text changes, and the picture finder the
// sprite editor asks. It is the outline panel's model: a table of Name and
// Line.
//
// A change is read again only around the lines it touched (an entry's lines
// reach kEntryReachBack lines above it and kEntryReachAhead below), so a
// keystroke costs the same in a large level set as in a small one. A change
// of many lines (opening a file) is read in pieces from the event loop, so
// the window paints its first screen before the outline is complete; asking
// for a picture reads as far as needed at once.
#include "workbench/LevelSetScan.h"

#include <QAbstractTableModel>
#include <QPointer>

class QTextDocument;
class QTimer;

namespace vantrel {

class LevelSetOutline : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, LineColumn };
    // Lines read in one piece from the event loop, and the largest change
    // read again at once.
    static constexpr int kPieceLines = 4000;
    // How long after a large change the reading starts: the window paints first.
    static constexpr int kFirstPieceDelayMs = 15;

    explicit LevelSetOutline(QTextDocument* document, QObject* parent = nullptr);
    ~LevelSetOutline() override;

    QTextDocument* Document() const { return document_; }

    // The entries read so far, in file order; all of them once IsComplete().
    const std::vector<OutlineEntry>& Entries() const { return entries_; }
    bool IsComplete() const;
    // Lines [0, LinesRead()) are read.
    int LinesRead() const { return read_; }
    // Reads the rest of the text now.
    void Complete();

    // The row of the entry that the line belongs to: the last entry read so
    // far that starts at or above it; -1 when none does.
    int RowAt(int line) const;
    // The picture whose lines (its label to its last row) hold the line, or null.
    const OutlineEntry* PictureAt(int line);
    // The picture with that label, or null.
    const OutlineEntry* PictureNamed(const QString& name);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // The entries changed (added, removed, renamed or moved to other lines).
    void Updated();

private:
    void OnContentsChange(int position, int removed, int added);
    void Restart();
    void ReadPiece();
    // Reads lines [first, last] (clipped to the text) and returns their entries.
    std::vector<OutlineEntry> Scan(int first, int last) const;
    // Reads on until every line up to `line` is read.
    void ReadUpTo(int line);
    void ReadTo(int last);

    QPointer<QTextDocument> document_;
    QTimer* piece_;
    std::vector<OutlineEntry> entries_; // entries on lines below read_, in order
    int read_ = 0;                      // lines [0, read_) are read
    int lines_ = 0;                     // the text's line count at the last change
};

} // namespace vantrel
