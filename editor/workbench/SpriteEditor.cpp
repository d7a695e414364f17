/*
 * Turns the 8-row pictures of a level set's text, each stored as an 8,8 line followed by eight
 * rows of binary digits, into an editable grid and writes what is drawn back into the text.
 * Refresh finds the picture at the text cursor through the outline, adds its partner half when
 * boss halves are shown side by side, and reads each half's rows into halves_. Show packs those
 * rows into one SpriteBits and hands it to SpriteGrid, which sends each clicked, dragged or
 * Space-toggled cell back as CellPainted. Cell edits, tools, paste and import all end in Write,
 * which changes only the differing digits as one undo step and then calls Refresh, so the grid
 * always shows what the text now holds.
 */
#include "workbench/SpriteEditor.h"

#include "platform/files.h"
#include "platform/msgbox.h"
#include "ui/FilePrompt.h"
#include "ui/modGloabals.h"
#include "workbench/LevelSetOutline.h"

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

#include <algorithm>
#include <exception>
#include <unistd.h>

namespace vantrel {

// ---- the picture and the tools ---------------------------------------------

void SpriteBits::SetCell(int row, int column, bool on) {
    // Column 0 is the highest of the `columns` bits in use: with 8 columns, column 0 is 0x80 and
    // column 7 is 0x01.
    const quint16 bit = quint16(1u << (columns - 1 - column));
    // Only the chosen bit changes; the rest of the row is kept by OR-ing it in or AND-ing with its
    // complement.
    rows[row] = on ? quint16(rows[row] | bit) : quint16(rows[row] & ~bit);
}

SpriteBits ApplyTool(SpriteBits bits, SpriteTool tool) {
    // The bits in use: 0x00FF for 8 columns and 0xFFFF for 16. Invert, Fill and ShiftLeft use it
    // so no bit outside the picture is ever set.
    const quint16 mask = quint16((1u << bits.columns) - 1);
    auto& rows = bits.rows;
    switch (tool) {
    case SpriteTool::Clear: rows.fill(0); break;
    case SpriteTool::Fill: rows.fill(mask); break;
    case SpriteTool::Invert:
        // Without the mask, the unused high bits of an 8-column row would become set.
        for (quint16& r : rows) r = quint16(~r & mask);
        break;
    case SpriteTool::FlipHorizontal:
        for (quint16& r : rows) {
            quint16 flipped = 0;
            // Bit c moves to bit columns-1-c, so with 8 columns 0x80 (column 0) becomes 0x01
            // (column 7).
            for (int c = 0; c < bits.columns; ++c)
                if (r >> c & 1) flipped = quint16(flipped | 1u << (bits.columns - 1 - c));
            r = flipped;
        }
        break;
    case SpriteTool::FlipVertical: std::reverse(rows.begin(), rows.end()); break;
    // Cells shifted off an edge are gone; the cells that come in are clear.
    case SpriteTool::ShiftLeft:
        // Because column 0 is the high bit, shifting the value up moves cells left; the mask drops
        // the cell that leaves column 0. With 16 columns a cell crosses from the right half into
        // the left.
        for (quint16& r : rows) r = quint16((r << 1) & mask);
        break;
    case SpriteTool::ShiftRight:
        // The lowest bit, the rightmost column, falls off; the new leftmost column is clear.
        for (quint16& r : rows) r = quint16(r >> 1);
        break;
    case SpriteTool::ShiftUp:
        // Row 1 becomes row 0 and the old row 0 goes to the bottom, where it is then cleared.
        std::rotate(rows.begin(), rows.begin() + 1, rows.end());
        rows.back() = 0;
        break;
    case SpriteTool::ShiftDown:
        // Rotating through reverse iterators moves every row down one and brings the last row to
        // the top, which is then cleared.
        std::rotate(rows.rbegin(), rows.rbegin() + 1, rows.rend());
        rows.front() = 0;
        break;
    }
    return bits;
}

// ---- pictures as images -----------------------------------------------------------

QImage SpriteImage(const SpriteBits& bits) {
    // Two colours, the picture's own: dark cells black, clear ones white.
    QImage image(bits.columns, 8, QImage::Format_Mono);
    // In Format_Mono the pixel value is an index into this colour table, so index 1, a set cell,
    // is black.
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < bits.columns; ++c) image.setPixel(c, r, bits.Cell(r, c) ? 1 : 0);
    return image;
}

SpriteBits SpriteFromImage(const QImage& source, int columns) {
    SpriteBits bits;
    bits.columns = columns;
    // With no image the result has the asked-for width and the rows SpriteBits starts with.
    if (source.isNull()) return bits;
    // Smooth scaling takes the mean of the pixels each cell covers.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    // Scaling only when the size differs keeps an image that is already columns by 8 pixel for
    // pixel; scaled output is converted again so the scan lines below are read as ARGB32.
    if (image.size() != QSize(columns, 8))
        image = image.scaled(columns, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32);
    for (int r = 0; r < 8; ++r) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(r));
        for (int c = 0; c < columns; ++c) {
            // Lightness on white: a transparent pixel is white, so clear.
            const int alpha = qAlpha(line[c]);
            // The grey is blended over white by its alpha: grey 0 at alpha 128 gives 255*127/255 =
            // 127, dark; at alpha 127 it gives 128, clear.
            const int lightness = (qGray(line[c]) * alpha + 255 * (255 - alpha)) / 255;
            bits.SetCell(r, c, lightness < 128);
        }
    }
    return bits;
}

// ---- the grid ------------------------------------------------------------------

SpriteGrid::SpriteGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("spriteGrid"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(QStringLiteral("Picture cells"));
}

// 32-pixel cells for eight rows, plus one pixel for the closing grid line.
QSize SpriteGrid::sizeHint() const { return {8 * 32 + 1, 8 * 32 + 1}; }
QSize SpriteGrid::minimumSizeHint() const { return {8 * 14 + 1, 8 * 14 + 1}; }

void SpriteGrid::SetPicture(const SpriteBits& bits, quint16 invalid) {
    // When the text changes outside the picture, nothing is repainted.
    if (has_ && bits == bits_ && invalid == invalid_) return; // typing elsewhere in the text
    // Going from 16 columns to 8, a focus at column 12 moves to column 7 so it stays on the
    // picture.
    if (bits.columns != bits_.columns) focus_.setX(std::min(focus_.x(), bits.columns - 1));
    bits_ = bits;
    invalid_ = invalid;
    has_ = true;
    update();
}

void SpriteGrid::SetEmpty() {
    if (!has_) return;
    has_ = false;
    bits_ = SpriteBits();
    invalid_ = 0;
    stroking_ = false;
    update();
}

bool SpriteGrid::IsCellEditable(int row, int column) const {
    // Rows run 0 to 7 and columns 0 to columns-1; an empty grid has no editable cell.
    if (!has_ || row < 0 || row > 7 || column < 0 || column >= bits_.columns) return false;
    const int half = column / 8;
    // Bit 8*half+row of invalid_ marks a row of one half unreadable, half 0 being the left columns
    // 0 to 7, as Show builds it: row 3 of the right half is bit 11.
    return !(invalid_ >> (8 * half + row) & 1);
}

void SpriteGrid::SetFocusCell(QPoint cell) {
    focus_ = QPoint(std::clamp(cell.x(), 0, bits_.columns - 1), std::clamp(cell.y(), 0, 7));
    update();
}

int SpriteGrid::CellSize() const {
    // The width is shared by at least eight columns, so an 8-column picture's cells match one half
    // of a 16-column one in size.
    const int columns = std::max(bits_.columns, 8);
    // A 300 by 200 widget with 16 columns gives min(299/16, 199/8) = min(18, 24) = 18, kept
    // between 6 and 48 pixels.
    return std::clamp(std::min((width() - 1) / columns, (height() - 1) / 8), 6, 48);
}

QPoint SpriteGrid::Origin() const {
    const int size = CellSize();
    // Centres the picture; with the 18-pixel cells above the origin is (6, 28). A widget smaller
    // than the picture starts it at the top left.
    return {std::max(0, (width() - size * bits_.columns) / 2), std::max(0, (height() - size * 8) / 2)};
}

QRect SpriteGrid::CellRect(int row, int column) const {
    const int size = CellSize();
    const QPoint o = Origin();
    return {o.x() + column * size, o.y() + row * size, size, size};
}

QPoint SpriteGrid::CellAt(QPoint position) const {
    if (!has_) return {-1, -1};
    const int size = CellSize();
    const QPoint p = position - Origin();
    // Integer division truncates toward zero, so a point a few pixels left of or above the picture
    // would otherwise land in column or row 0.
    if (p.x() < 0 || p.y() < 0) return {-1, -1};
    const int column = p.x() / size, row = p.y() / size;
    // The returned point is (column, row), x being the column; (-1, -1) means no cell.
    if (column >= bits_.columns || row >= 8) return {-1, -1};
    return {column, row};
}

void SpriteGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int size = CellSize();
    const QColor on(0x30, 0x30, 0x30), off(0xEC, 0xEC, 0xEC), line(0xBD, 0xBD, 0xBD);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < bits_.columns; ++c) {
            const QRect cell = CellRect(r, c);
            if (!has_) {
                p.fillRect(cell, QColor(0xF6, 0xF6, 0xF6));
            } else if (!IsCellEditable(r, c)) {
                // An invalid row: hatched, drawn on by no one.
                p.fillRect(cell, QColor(0xF8, 0xD0, 0xCC));
                p.fillRect(cell, QBrush(QColor(0xC0, 0x30, 0x20), Qt::BDiagPattern));
            } else {
                p.fillRect(cell, bits_.Cell(r, c) ? on : off);
            }
        }
    p.setPen(line);
    const QPoint o = Origin();
    // Nine horizontal and columns+1 vertical lines, spanning the whole picture.
    for (int r = 0; r <= 8; ++r) p.drawLine(o.x(), o.y() + r * size, o.x() + bits_.columns * size, o.y() + r * size);
    for (int c = 0; c <= bits_.columns; ++c) {
        // The two halves of a boss meet at a stronger line.
        p.setPen(c == 8 && bits_.columns == 16 ? QPen(QColor(0x60, 0x60, 0x60), 2) : QPen(line));
        p.drawLine(o.x() + c * size, o.y(), o.x() + c * size, o.y() + 8 * size);
    }
    if (has_ && hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 3));
        p.setBrush(Qt::NoBrush);
        p.drawRect(CellRect(focus_.y(), focus_.x()).adjusted(1, 1, -1, -1));
    }
}

void SpriteGrid::Paint(QPoint cell, bool join) {
    if (!IsCellEditable(cell.y(), cell.x())) return;
    emit CellPainted(cell.y(), cell.x(), strokeValue_, join);
}

void SpriteGrid::mousePressEvent(QMouseEvent* event) {
    const QPoint cell = CellAt(event->position().toPoint());
    // Other buttons and presses outside the cells go to QWidget, for instance so the right button
    // still brings up the context menu.
    if (event->button() != Qt::LeftButton || cell.x() < 0) return QWidget::mousePressEvent(event);
    SetFocusCell(cell);
    // An invalid row takes focus but starts no stroke.
    if (!IsCellEditable(cell.y(), cell.x())) return;
    // The first cell decides: a stroke that starts on a dark cell clears.
    stroking_ = true;
    // The stroke sets every cell it crosses to the opposite of its first cell.
    strokeValue_ = !bits_.Cell(cell.y(), cell.x());
    lastCell_ = cell;
    Paint(cell, false);
}

void SpriteGrid::mouseMoveEvent(QMouseEvent* event) {
    if (!stroking_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint cell = CellAt(event->position().toPoint());
    // Moves within one cell paint nothing more.
    if (cell.x() < 0 || cell == lastCell_) return;
    // A quick drag reports only some of the cells it crossed: every cell on
    // the straight way from the last one is painted.
    const QPoint from = lastCell_.x() < 0 ? cell : lastCell_;
    // The number of steps is the larger of the column and row distances, so each step moves at
    // most one cell either way.
    const int steps = std::max(std::abs(cell.x() - from.x()), std::abs(cell.y() - from.y()));
    for (int i = 1; i <= steps; ++i) {
        // From (1,1) to (4,2) the steps are 3 and the cells (2,1), (3,2) and (4,2).
        const QPoint at(from.x() + qRound(double(cell.x() - from.x()) * i / steps),
                        from.y() + qRound(double(cell.y() - from.y()) * i / steps));
        // Cells already at the stroke's value and cells of invalid rows are skipped; each painted
        // cell joins the stroke's undo step.
        if (IsCellEditable(at.y(), at.x()) && bits_.Cell(at.y(), at.x()) != strokeValue_) Paint(at, true);
    }
    lastCell_ = cell;
}

void SpriteGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) stroking_ = false;
    QWidget::mouseReleaseEvent(event);
}

bool SpriteGrid::event(QEvent* event) {
    // Accepting the override for Copy and Paste makes them reach keyPressEvent as key presses
    // instead of triggering a shortcut elsewhere in the window.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // With no picture shown, Copy and Paste are left to the shortcuts.
        if (has_ && (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste))) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void SpriteGrid::keyPressEvent(QKeyEvent* event) {
    if (!has_) return QWidget::keyPressEvent(event);
    if (event->matches(QKeySequence::Copy)) return emit CopyAsked();
    if (event->matches(QKeySequence::Paste)) return emit PasteAsked();
    switch (event->key()) {
    case Qt::Key_Left: SetFocusCell(focus_ + QPoint(-1, 0)); return;
    case Qt::Key_Right: SetFocusCell(focus_ + QPoint(1, 0)); return;
    case Qt::Key_Up: SetFocusCell(focus_ + QPoint(0, -1)); return;
    case Qt::Key_Down: SetFocusCell(focus_ + QPoint(0, 1)); return;
    case Qt::Key_Space:
        if (IsCellEditable(focus_.y(), focus_.x())) {
            strokeValue_ = !bits_.Cell(focus_.y(), focus_.x());
            Paint(focus_, false);
        }
        return;
    default: QWidget::keyPressEvent(event);
    }
}

// ---- the panel -----------------------------------------------------------------

namespace {
struct ToolLook {
    SpriteTool tool;
    const char* text;
    const char* tip;
    const char* name;
};
// The order sets the layout: the first five make the top row of buttons and the four shifts the
// second.
const ToolLook kTools[] = {
    {SpriteTool::Clear, "Clear", "Clear every cell", "toolClear"},
    {SpriteTool::Fill, "Fill", "Make every cell dark", "toolFill"},
    {SpriteTool::Invert, "Invert", "Swap dark and clear cells", "toolInvert"},
    {SpriteTool::FlipHorizontal, "Flip \u2194", "Flip horizontally (left and right change places)", "toolFlipH"},
    {SpriteTool::FlipVertical, "Flip \u2195", "Flip vertically (top and bottom change places)", "toolFlipV"},
    {SpriteTool::ShiftLeft, "\u2190", "Shift left by one cell", "toolShiftLeft"},
    {SpriteTool::ShiftRight, "\u2192", "Shift right by one cell", "toolShiftRight"},
    {SpriteTool::ShiftUp, "\u2191", "Shift up by one cell", "toolShiftUp"},
    {SpriteTool::ShiftDown, "\u2193", "Shift down by one cell", "toolShiftDown"},
};
struct TransferLook {
    SpriteEditor::Transfer transfer;
    const char* text;
    const char* menu;
    const char* tip;
    const char* name;
};
// One button and one context-menu item each; the menu item clicks the button, so both take the
// same way.
const TransferLook kTransfers[] = {
    {SpriteEditor::Transfer::Copy, "Copy", "Copy Picture", "Copy the picture to the clipboard as an image (Ctrl+C)",
     "toolCopy"},
    {SpriteEditor::Transfer::Paste, "Paste", "Paste Picture",
     "Draw the clipboard's image into the picture, scaled to fit, dark where it is dark (Ctrl+V)", "toolPaste"},
    {SpriteEditor::Transfer::Export, "Export...", "Export as PNG...", "Save the picture as a PNG image", "toolExport"},
    {SpriteEditor::Transfer::Import, "Import...", "Import PNG...",
     "Draw a PNG image into the picture, scaled to fit, dark where it is dark", "toolImport"},
};
// Pairs of description and pattern separated by "|", as FilePromptRequest's filter takes them.
const char* const kImageFilter = "PNG Images|*.png|All Files|*.*";
// The largest image file read, and the largest image: far more than a
// picture of 8 by 8 cells needs.
constexpr qint64 kMaxImageBytes = 32 * 1024 * 1024;
// Checked against the image's header before it is decoded.
constexpr int kMaxImageSide = 8192;

void Warn(const QString& text) {
    platform::MessageBox(text.toStdString(), platform::MsgButtons::OK, platform::MsgIcon::Warning,
                         modGloabals::AppTitle);
}
} // namespace

SpriteEditor::SpriteEditor(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("spriteEditor"));
    auto* layout = new QVBoxLayout(this);
    lblName = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setTextFormat(Qt::PlainText);
    QFont bold = lblName->font();
    bold.setBold(true);
    lblName->setFont(bold);
    layout->addWidget(lblName);

    grid = new SpriteGrid(this);
    layout->addWidget(grid, 1);

    lblNote = new QLabel(this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setTextFormat(Qt::PlainText);
    lblNote->setWordWrap(true);
    layout->addWidget(lblNote);

    auto* tools = new QGridLayout;
    tools->setSpacing(2);
    // tools_ is indexed by the tool's enum value, not by its place in kTools.
    for (int i = 0; i < int(std::size(kTools)); ++i) {
        const ToolLook& t = kTools[i];
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(t.name));
        b->setText(QString::fromUtf8(t.text));
        b->setToolTip(QString::fromLatin1(t.tip));
        b->setAccessibleName(QString::fromLatin1(t.tip));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tools_[int(t.tool)] = b;
        // i 0 to 4 go to row 0, columns 0 to 4; i 5 to 8 go to row 1, columns 0 to 3.
        tools->addWidget(b, i < 5 ? 0 : 1, i < 5 ? i : i - 5);
        connect(b, &QToolButton::clicked, this, [this, tool = t.tool] { Apply(tool); });
    }
    layout->addLayout(tools);

    // Pictures in and out.
    auto* transfers = new QHBoxLayout;
    transfers->setSpacing(2);
    for (const TransferLook& t : kTransfers) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(t.name));
        b->setText(QString::fromLatin1(t.text));
        b->setToolTip(QString::fromLatin1(t.tip));
        b->setAccessibleName(QString::fromLatin1(t.menu));
        b->setAccessibleDescription(QString::fromLatin1(t.tip));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        transfers_[int(t.transfer)] = b;
        transfers->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, which = t.transfer] {
            switch (which) {
            case Transfer::Copy: CopyPicture(); break;
            case Transfer::Paste: PastePicture(); break;
            case Transfer::Export: ExportPicture(); break;
            case Transfer::Import: ImportPicture(); break;
            }
        });
    }
    layout->addLayout(transfers);
    // The grid's right click brings up the same Copy, Paste, Export and Import as the buttons.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &SpriteGrid::customContextMenuRequested, this, &SpriteEditor::ShowMenu);
    connect(grid, &SpriteGrid::CopyAsked, this, &SpriteEditor::CopyPicture);
    connect(grid, &SpriteGrid::PasteAsked, this, &SpriteEditor::PastePicture);

    chkSideBySide = new QCheckBox(QStringLiteral("Boss halves side by side"), this);
    chkSideBySide->setObjectName(QStringLiteral("chkSideBySide"));
    chkSideBySide->setToolTip(
        QStringLiteral("Show the left and right halves (bossl and bossr) as one 16 by 8 picture"));
    chkSideBySide->setChecked(true);
    layout->addWidget(chkSideBySide);
    // The picture is read again first, so it is up to date when SideBySideChanged is emitted.
    connect(chkSideBySide, &QCheckBox::toggled, this, [this](bool on) {
        Refresh();
        emit SideBySideChanged(on);
    });

    // A single-shot timer with no interval fires once the event loop is back; starting it again
    // while it waits still gives one Refresh.
    refresh_ = new QTimer(this);
    refresh_->setSingleShot(true);
    refresh_->setInterval(0);
    connect(refresh_, &QTimer::timeout, this, &SpriteEditor::Refresh);
    connect(grid, &SpriteGrid::CellPainted, this,
            [this](int row, int column, bool on, bool join) { PaintCell(row, column, on, join); });
    Show();
}

void SpriteEditor::SetSideBySide(bool on) { chkSideBySide->setChecked(on); }
bool SpriteEditor::SideBySide() const { return chkSideBySide->isChecked(); }

void SpriteEditor::SetEditor(QPlainTextEdit* editor, LevelSetOutline* outline) {
    // Connections to the editor shown before are dropped, so its cursor and text changes no longer
    // refresh this panel.
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    editor_ = editor;
    outline_ = outline;
    if (editor && outline) {
        connections_ << connect(editor, &QPlainTextEdit::cursorPositionChanged, this, &SpriteEditor::Refresh);
        // contentsChanged comes after contentsChange, which the outline reads.
        connections_ << connect(editor->document(), &QTextDocument::contentsChanged, this, &SpriteEditor::Refresh);
    }
    Refresh();
}

// Several calls before the event loop returns give a single Refresh.
void SpriteEditor::RefreshSoon() { refresh_->start(); }

void SpriteEditor::Refresh() {
    // A deferred refresh still waiting would repeat this one, so it is stopped.
    refresh_->stop();
    // Only when the cursor is within kEntryReachAhead lines of where the outline has read to, or
    // past it, can its picture still be unknown.
    if (editor_ && outline_ && !outline_->IsComplete() &&
        editor_->textCursor().blockNumber() + kEntryReachAhead >= outline_->LinesRead()) {
        // The outline is still being read (a file was just opened, and the
        // cursor ran through all of it on the way in): look again when the
        // event loop is back, rather than read it all now.
        RefreshSoon();
        return;
    }
    halves_.clear();
    // An outline of another document gives no picture, so the grid is empty.
    if (editor_ && outline_ && outline_->Document() == editor_->document()) {
        QTextDocument* doc = editor_->document();
        if (const OutlineEntry* here = outline_->PictureAt(editor_->textCursor().blockNumber())) {
            QList<OutlineEntry> shown{*here};
            // An empty partner name means the picture is not a boss half, so it is shown alone.
            const QString partner = PartnerHalf(here->name);
            if (SideBySide() && !partner.isEmpty()) {
                if (const OutlineEntry* other = outline_->PictureNamed(partner)) {
                    // The left half is put first so that it takes columns 0 to 7.
                    if (IsLeftHalf(here->name))
                        shown.append(*other);
                    else
                        shown.prepend(*other);
                }
            }
            for (const OutlineEntry& e : shown) {
                Half h;
                h.line = e.line;
                h.sizeLine = e.sizeLine;
                h.name = e.name;
                // The eight rows are the lines right after the size line; b.next() at the start of
                // each pass steps onto them.
                QTextBlock b = doc->findBlockByNumber(e.sizeLine);
                for (int r = 0; r < 8; ++r) {
                    b = b.next();
                    // A row past the end of the document is a default PictureRow.
                    h.rows[r] = b.isValid() ? ReadPictureRow(b.text()) : PictureRow();
                }
                halves_.append(h);
            }
        }
    }
    Show();
}

void SpriteEditor::Show() {
    auto setText = [](QLabel* label, const QString& text) {
        if (label->text() != text) label->setText(text);
    };
    setText(lblName, Title());
    if (halves_.isEmpty()) {
        grid->SetEmpty();
        setText(lblNote, editor_ ? QStringLiteral("Put the text cursor in a picture (an 8,8 line and its eight "
                                                  "rows of binary digits) to draw it here.")
                                 : QStringLiteral("Open a level set to draw its pictures here."));
        for (QToolButton* b : tools_) b->setEnabled(false);
        for (QToolButton* b : transfers_) b->setEnabled(false);
        return;
    }
    SpriteBits bits;
    // 8 columns for one half, 16 for two.
    bits.columns = 8 * int(halves_.size());
    quint16 invalid = 0;
    QStringList broken;
    for (int h = 0; h < halves_.size(); ++h)
        for (int r = 0; r < 8; ++r) {
            const PictureRow& row = halves_[h].rows[r];
            if (row.valid) {
                // The first half goes to the high byte: a left row 0xF0 and a right row 0x0F make
                // 0xF00F.
                bits.rows[r] = quint16(bits.rows[r] | row.bits << (8 * (halves_.size() - 1 - h)));
            } else {
                // The same bit layout as SpriteGrid::IsCellEditable reads.
                invalid = quint16(invalid | 1u << (8 * h + r));
                broken << (halves_.size() > 1 ? QStringLiteral("%1 row %2").arg(halves_[h].name).arg(r + 1)
                                              : QStringLiteral("row %1").arg(r + 1));
            }
        }
    grid->SetPicture(bits, invalid);
    if (broken.isEmpty()) {
        setText(lblNote, QStringLiteral("Click or drag to draw; arrows and Space on the keyboard."));
    } else {
        // Three names read "a, b and c"; two read "a and b".
        const QString list = broken.size() == 1 ? broken.first()
                                                : broken.mid(0, broken.size() - 1).join(QStringLiteral(", ")) +
                                                      QStringLiteral(" and ") + broken.last();
        setText(lblNote, QStringLiteral("Not eight binary digits: %1. Fix %2 in the text to draw on %2.")
                             .arg(list, broken.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")));
    }
    // Tools and transfers work on the whole picture, so one unreadable row disables all of them.
    for (QToolButton* b : tools_) b->setEnabled(broken.isEmpty());
    for (QToolButton* b : transfers_) b->setEnabled(broken.isEmpty());
}

QList<int> SpriteEditor::ShownSizeLines() const {
    QList<int> lines;
    for (const Half& h : halves_) lines << h.sizeLine;
    return lines;
}

QString SpriteEditor::Title() const {
    if (halves_.isEmpty()) return QStringLiteral("No picture at the cursor");
    QStringList names;
    for (const Half& h : halves_) names << (h.name.isEmpty() ? QStringLiteral("(picture)") : h.name);
    // Shown 1-based, from the first half's line: the left half's when both are shown.
    return QStringLiteral("%1 (line %2)").arg(names.join(QStringLiteral(" + "))).arg(halves_.first().line + 1);
}

bool SpriteEditor::PaintCell(int row, int column, bool on, bool joinStroke) {
    if (!grid->IsCellEditable(row, column)) return false;
    // The grid's bits are the picture as last read from the text.
    SpriteBits bits = grid->Bits();
    bits.SetCell(row, column, on);
    return Write(bits, joinStroke);
}

bool SpriteEditor::Apply(SpriteTool tool) {
    if (halves_.isEmpty()) return false;
    for (const Half& h : halves_)
        for (const PictureRow& r : h.rows)
            if (!r.valid) return false;
    // The same check as Drawable: a tool writes every row, so none may be unreadable.
    return Write(ApplyTool(grid->Bits(), tool), false);
}

// ---- pictures in and out -------------------------------------------------------------

bool SpriteEditor::Drawable() const {
    if (halves_.isEmpty()) return false;
    for (const Half& h : halves_)
        for (const PictureRow& r : h.rows)
            if (!r.valid) return false;
    return true;
}

bool SpriteEditor::CopyPicture() {
    if (!Drawable()) return false;
    QGuiApplication::clipboard()->setImage(SpriteImage(grid->Bits()));
    return true;
}

bool SpriteEditor::PastePicture() {
    if (!Drawable()) return false;
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull()) {
        Warn(QStringLiteral("The clipboard holds no image to paste into the picture."));
        return false;
    }
    return PasteImage(image);
}

bool SpriteEditor::PasteImage(const QImage& image) {
    if (!Drawable() || image.isNull()) return false;
    // The image is scaled to the width shown, 8 or 16 columns, so a pasted image spans both halves
    // side by side.
    return Write(SpriteFromImage(image, grid->Bits().columns), false);
}

bool SpriteEditor::ExportPicture() {
    if (!Drawable()) return false;
    FilePromptRequest request;
    request.kind = FilePromptRequest::Kind::Save;
    request.filter = QString::fromLatin1(kImageFilter);
    request.defaultExt = QStringLiteral(".png");
    request.initialDir = modGloabals::BuildPath();
    request.flags = CommonDialog::OverwritePrompt;
    const QString path = PromptForFile(request);
    if (path.isEmpty()) return false;
    // The PNG is made in memory first, so the file is only written with the whole image.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    SpriteImage(grid->Bits()).save(&buffer, "PNG");
    // A write that fails throws, and its message is shown with the file name.
    try {
        // As level sets are saved: a new file beside the old, put in its place once whole.
        platform::WriteFileReplacing(QFile::encodeName(path).toStdString(),
                                     std::string_view(bytes.constData(), size_t(bytes.size())));
    } catch (const std::exception& e) {
        Warn(QStringLiteral("The picture could not be saved as \"%1\".\n\n%2")
                 .arg(path, QString::fromLocal8Bit(e.what())));
        return false;
    }
    return true;
}

bool SpriteEditor::ImportPicture() {
    if (!Drawable()) return false;
    FilePromptRequest request;
    request.kind = FilePromptRequest::Kind::Open;
    request.filter = QString::fromLatin1(kImageFilter);
    request.defaultExt = QStringLiteral(".png");
    request.initialDir = modGloabals::BuildPath();
    const QString path = PromptForFile(request);
    if (path.isEmpty()) return false;
    auto fail = [&path](const QString& why) {
        Warn(QStringLiteral("The picture could not be read from \"%1\".\n\n%2").arg(path, why));
        return false;
    };
    // Only a regular file of a sane size: nothing waits on a pipe.
    const platform::OpenedFile opened = platform::OpenRegularFile(QFile::encodeName(path).toStdString());
    // A path that could not be opened as a regular file, such as a folder or pipe, has its kind
    // described instead of its error.
    if (opened.fd < 0) {
        if (opened.kind == platform::FileKind::Missing || opened.kind == platform::FileKind::Unreachable)
            return fail(QString::fromLocal8Bit(std::strerror(opened.error)) + QLatin1Char('.'));
        return fail(QStringLiteral("It is %1, not an image file.")
                        .arg(QString::fromLatin1(platform::DescribeKind(opened.kind))));
    }
    QFile file;
    // When opening fails QFile has not taken the descriptor, so it is closed here.
    if (!file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        return fail(file.errorString());
    }
    // Checked before decoding, so a large file is refused without being read.
    if (file.size() > kMaxImageBytes)
        return fail(QStringLiteral("It is larger than %1 MB.").arg(kMaxImageBytes / (1024 * 1024)));
    QImageReader reader(&file);
    const QSize size = reader.size();
    // reader.size() reads only the header; a size it cannot tell is left to read() to judge.
    if (size.isValid() && (size.width() > kMaxImageSide || size.height() > kMaxImageSide))
        return fail(QStringLiteral("The image is %1 by %2 pixels; images of up to %3 by %3 are read.")
                        .arg(size.width())
                        .arg(size.height())
                        .arg(kMaxImageSide));
    const QImage image = reader.read();
    if (image.isNull()) return fail(reader.errorString() + QLatin1Char('.'));
    return PasteImage(image);
}

void SpriteEditor::ShowMenu(const QPoint& at) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("mnuPicture"));
    for (const TransferLook& t : kTransfers) {
        QAction* a = menu.addAction(QString::fromLatin1(t.menu));
        a->setEnabled(Drawable());
        if (t.transfer == Transfer::Copy) a->setShortcut(QKeySequence::Copy);
        if (t.transfer == Transfer::Paste) a->setShortcut(QKeySequence::Paste);
        // Each item clicks its button, so the menu has no transfer code of its own; Copy and Paste
        // show their shortcuts, which the grid handles.
        connect(a, &QAction::triggered, transfers_[int(t.transfer)], &QToolButton::click);
    }
    menu.exec(grid->mapToGlobal(at));
}

bool SpriteEditor::Write(const SpriteBits& bits, bool joinStroke) {
    // writing_ turns away a Write started while one is under way; with nothing shown there is no
    // text to write to.
    if (!editor_ || halves_.isEmpty() || writing_) return false;
    QTextDocument* doc = editor_->document();
    struct Change {
        int line, column;
        QString digits;
    };
    QList<Change> changes;
    for (int h = 0; h < halves_.size(); ++h)
        for (int r = 0; r < 8; ++r) {
            const PictureRow& row = halves_[h].rows[r];
            // The half's byte of each row: for the left of two halves, the row's high byte.
            const quint8 now = quint8(bits.rows[r] >> (8 * (halves_.size() - 1 - h)));
            if (!row.valid || now == row.bits) continue;
            QString digits(8, u'0');
            for (int c = 0; c < 8; ++c)
                if (now >> (7 - c) & 1) digits[c] = u'1';
            // The line is the size line plus 1 plus the row; row.digits is where the eight digits
            // start in that line. A row byte 0xA0 is written "10100000".
            changes.append({halves_[h].sizeLine + 1 + r, row.digits, digits});
        }
    if (changes.isEmpty()) return false;

    writing_ = true;
    // The text cursor stays where it was: only digits change, never lengths.
    const QTextCursor before = editor_->textCursor();
    const int position = before.position(), anchor = before.anchor();
    // Undo puts the text cursor where an edit block began: where it is now.
    QTextCursor c(doc);
    // The joined step requires the undo count to be unchanged since this editor's last write to
    // the same document; any other edit or undo starts a new step.
    c.setPosition(position);
    // A stroke is one undoable step: its later cells join its first, as
    // long as nothing else was done in between.
    if (joinStroke && strokeSteps_ == doc->availableUndoSteps() && strokeDoc_ == doc)
        c.joinPreviousEditBlock();
    else
        c.beginEditBlock();
    for (const Change& ch : changes) {
        const QTextBlock b = doc->findBlockByNumber(ch.line);
        c.setPosition(b.position() + ch.column);
        c.setPosition(b.position() + ch.column + 8, QTextCursor::KeepAnchor);
        c.insertText(ch.digits);
    }
    c.endEditBlock();
    strokeSteps_ = doc->availableUndoSteps();
    strokeDoc_ = doc;
    // Where the edits moved the user's cursor or selection, it is put back as it was.
    if (editor_->textCursor().position() != position || editor_->textCursor().anchor() != anchor) {
        QTextCursor back(doc);
        back.setPosition(anchor);
        back.setPosition(position, QTextCursor::KeepAnchor);
        editor_->setTextCursor(back);
    }
    writing_ = false;
    Refresh();
    return true;
}

} // namespace vantrel
