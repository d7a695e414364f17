#pragma once
// The sprite editor: the picture under the text cursor as a grid of large
// cells (dark = 1), with its label's name. Clicking or dragging over cells
// sets or clears them (the first cell decides which), and so does the
// keyboard (arrows move, Space toggles). Each change rewrites only the
// eight digits of the rows it touches, as one undoable step per stroke, so
// Undo, Redo, the change mark and saving work as for typing. Tools: clear,
// fill, invert, flip horizontally and vertically, shift by one cell in each
// direction. The boss's left and right halves (bossl and bossr) can be
// shown side by side as one 16 by 8 picture. A row that is not exactly
// eight binary digits shows as invalid and cannot be drawn on until it is
// fixed in the text.
//
// Pictures go in and out as images: Copy puts the picture on the clipboard
// as an image, Paste draws the clipboard's image into it, Export writes it
// to a PNG file and Import reads one (the files through the editor's file
// prompt). An image comes out one pixel a cell, dark cells black on white;
// an image that goes in is scaled to the picture's size and each pixel made
// dark or clear by a threshold on its lightness (a transparent pixel is
// clear), as one undoable step.
#include "workbench/LevelSetScan.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <array>

class QCheckBox;
class QLabel;
class QTextDocument;
class QToolButton;

// The workbench's window test reaches the controls.
class WorkbenchWindow;

namespace vantrel {

class LevelSetOutline;

// A picture as the grid shows it: 8 or 16 columns, 8 rows; bit
// (columns - 1 - c) of rows[r] is the cell at column c.
struct SpriteBits {
    int columns = 8;
    std::array<quint16, 8> rows{};
    bool Cell(int row, int column) const { return rows[row] >> (columns - 1 - column) & 1; }
    void SetCell(int row, int column, bool on);
    bool operator==(const SpriteBits&) const = default;
};

// The tools, as pure functions of the picture.
enum class SpriteTool { Clear, Fill, Invert, FlipHorizontal, FlipVertical, ShiftLeft, ShiftRight, ShiftUp, ShiftDown };
SpriteBits ApplyTool(SpriteBits bits, SpriteTool tool);

// A picture as an image, one pixel a cell (columns by 8), dark cells black.
QImage SpriteImage(const SpriteBits& bits);
// An image as a picture of `columns` by 8: scaled (averaging the pixels
// each cell covers) and a cell dark where the scaled pixel, on white, is
// darker than half.
SpriteBits SpriteFromImage(const QImage& image, int columns);

// The grid of cells. It only shows and asks: the panel changes the text.
class SpriteGrid : public QWidget {
    Q_OBJECT
public:
    explicit SpriteGrid(QWidget* parent = nullptr);

    // `invalid` has bit r set for a row that cannot be drawn on; for 16
    // columns, bit r for the left half's row and bit 8 + r for the right's.
    void SetPicture(const SpriteBits& bits, quint16 invalid);
    void SetEmpty(); // no picture: nothing to draw on
    bool HasPicture() const { return has_; }
    const SpriteBits& Bits() const { return bits_; }
    bool IsCellEditable(int row, int column) const;

    // The keyboard's cell.
    QPoint FocusCell() const { return focus_; }
    void SetFocusCell(QPoint cell);
    // The cell at a point of the widget, or (-1, -1).
    QPoint CellAt(QPoint position) const;
    QRect CellRect(int row, int column) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Ctrl+C, Ctrl+V in the grid: the picture to or from the clipboard.
    void CopyAsked();
    void PasteAsked();
    // A cell is to be set (on) or cleared. `joinStroke` is false for the first
    // cell of a stroke, true for the cells a drag adds to it.
    void CellPainted(int row, int column, bool on, bool joinStroke);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override; // Ctrl+C and Ctrl+V are the grid's while it has the keyboard

private:
    int CellSize() const;
    QPoint Origin() const;
    void Paint(QPoint cell, bool join);

    SpriteBits bits_;
    quint16 invalid_ = 0;
    bool has_ = false;
    QPoint focus_{0, 0}; // x = column, y = row
    bool stroking_ = false;
    bool strokeValue_ = false;
    QPoint lastCell_{-1, -1};
};

class SpriteEditor : public QWidget {
    Q_OBJECT
public:
    explicit SpriteEditor(QWidget* parent = nullptr);

    // The text and its outline (the picture finder) to work on; null for none.
    void SetEditor(QPlainTextEdit* editor, LevelSetOutline* outline);
    QPlainTextEdit* Editor() const { return editor_; }

    // The boss's halves side by side.
    void SetSideBySide(bool on);
    bool SideBySide() const;

    // Shows the picture under the text cursor again (on every change of the
    // cursor or the text). While the outline is still reading a file just
    // opened, and has not reached the cursor, it looks again when the event
    // loop is back.
    void Refresh();
    void RefreshSoon();

    // What is shown: the pictures (one, or the left and right halves), by
    // the line of their size lines; empty when there is none.
    QList<int> ShownSizeLines() const;
    QString Title() const;

    // Sets or clears a cell of the picture shown, as a click does: a new
    // undoable step, or part of the last one when `joinStroke`. False when
    // the cell's row cannot be edited.
    bool PaintCell(int row, int column, bool on, bool joinStroke = false);
    // Applies a tool to the picture shown, as one undoable step. False when
    // nothing is shown or a row shown is invalid.
    bool Apply(SpriteTool tool);

    // The grid of cells (a stop of the keyboard's way through the panels).
    SpriteGrid* Grid() const { return grid; }
    QToolButton* ToolButton(SpriteTool tool) const { return tools_[int(tool)]; }

    // Pictures in and out. Each is false when nothing is done: no picture
    // shown, a row shown invalid, nothing on the clipboard, a file that
    // cannot be written or read (said in a message), a dialog cancelled.
    bool CopyPicture();
    bool PastePicture();
    bool PasteImage(const QImage& image);
    bool ExportPicture();
    bool ImportPicture();
    enum class Transfer { Copy, Paste, Export, Import };
    QToolButton* TransferButton(Transfer t) const { return transfers_[int(t)]; }

signals:
    void SideBySideChanged(bool on);

private:
    struct Half {
        int line = -1; // the picture's first line: its label's, or its size line
        int sizeLine = -1;
        QString name;
        std::array<PictureRow, 8> rows{};
    };
    // Rewrites the rows of the halves whose bits differ from `bits`.
    bool Write(const SpriteBits& bits, bool joinStroke);
    void Show();

    friend class ::WorkbenchWindow;
    SpriteGrid* grid = nullptr;
    QLabel* lblName = nullptr;
    QLabel* lblNote = nullptr;
    QCheckBox* chkSideBySide = nullptr;
    QPointer<QPlainTextEdit> editor_;
    QPointer<LevelSetOutline> outline_;
    QList<Half> halves_; // left to right
    class QTimer* refresh_ = nullptr;
    std::array<QToolButton*, 9> tools_{};
    std::array<QToolButton*, 4> transfers_{};
    bool Drawable() const; // a picture is shown, every row of it valid
    void ShowMenu(const QPoint& at);
    QList<QMetaObject::Connection> connections_;
    bool writing_ = false;
    // The undo steps the document had after this panel's last change, to
    // tell whether a stroke's next cell may join it.
    int strokeSteps_ = -1;
    QPointer<QTextDocument> strokeDoc_;
};

} // namespace vantrel
