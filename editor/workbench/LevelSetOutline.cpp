#include "workbench/LevelSetOutline.h"

#include "ui/EditorColours.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace vantrel {
namespace {

// A small mark per kind: a letter in the palette's base colour on a square
// of the text's colour for that kind (the syntax colours: the level table
// as a directive, a level as a number, the boss as a label, a picture as
// its ink), so the letter reads as the text does, on light and dark
// palettes alike.
QIcon KindIcon(OutlineKind kind) {
    const colours::Scheme scheme = colours::Scheme::For(QGuiApplication::palette());
    auto look = [kind, &scheme]() -> std::pair<QColor, char> {
        switch (kind) {
        case OutlineKind::LevelTable: return {scheme.directive, 'T'};
        case OutlineKind::Level: return {scheme.number, 'L'};
        case OutlineKind::Boss: return {scheme.label, 'B'};
        case OutlineKind::Picture: return {scheme.cellOn, 'P'};
        case OutlineKind::Label: break;
        }
        return {scheme.neutralMark, ':'};
    };
    // One set of icons for the palette in use; a new palette draws them anew.
    static QIcon icons[5];
    static QRgb drawnFor[2] = {0, 0};
    if (drawnFor[0] != scheme.base.rgb() || drawnFor[1] != scheme.text.rgb()) {
        for (QIcon& icon : icons) icon = QIcon();
        drawnFor[0] = scheme.base.rgb();
        drawnFor[1] = scheme.text.rgb();
    }
    QIcon& icon = icons[int(kind)];
    if (icon.isNull()) {
        const auto [colour, letter] = look();
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(colour);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
        QFont f = p.font();
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.setPen(scheme.base);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(QLatin1Char(letter)));
        p.end();
        icon = QIcon(pixmap);
    }
    return icon;
}

bool ByLine(const OutlineEntry& e, int line) { return e.line < line; }

} // namespace

LevelSetOutline::LevelSetOutline(QTextDocument* document, QObject* parent)
    : QAbstractTableModel(parent), document_(document), piece_(new QTimer(this)) {
    piece_->setSingleShot(true);
    connect(piece_, &QTimer::timeout, this, &LevelSetOutline::ReadPiece);
    connect(document, &QTextDocument::contentsChange, this, &LevelSetOutline::OnContentsChange);
    lines_ = document->blockCount();
    Restart();
}

LevelSetOutline::~LevelSetOutline() = default;

bool LevelSetOutline::IsComplete() const { return read_ >= lines_; }

void LevelSetOutline::Complete() { ReadUpTo(lines_ - 1); }

std::vector<OutlineEntry> LevelSetOutline::Scan(int first, int last) const {
    std::vector<OutlineEntry> out;
    if (!document_) return out;
    const int count = document_->blockCount();
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    if (first > last) return out;
    // The lines the entries may reach, read once.
    const int from = std::max(0, first - kEntryReachBack);
    const int to = std::min(count - 1, last + kEntryReachAhead);
    QStringList texts;
    texts.reserve(to - from + 1);
    QTextBlock b = document_->findBlockByNumber(from);
    for (int k = from; k <= to && b.isValid(); ++k, b = b.next()) texts.append(b.text());
    const LineSource source{count, [&texts, from](int k) {
                                const int at = k - from;
                                return at >= 0 && at < texts.size() ? QStringView(texts[at]) : QStringView();
                            }};
    for (int i = first; i <= last; ++i)
        if (auto e = EntryAt(source, i)) out.push_back(*std::move(e));
    return out;
}

void LevelSetOutline::Restart() {
    beginResetModel();
    entries_.clear();
    read_ = 0;
    endResetModel();
    if (document_ && lines_ <= kPieceLines) {
        ReadPiece(); // a small text is read at once
    } else {
        // A large one once the window has painted the text it was opened for.
        piece_->start(kFirstPieceDelayMs);
    }
    emit Updated();
}

void LevelSetOutline::ReadPiece() {
    ReadTo(std::min(lines_ - 1, read_ + kPieceLines - 1));
    if (read_ < lines_) piece_->start(0);
}

void LevelSetOutline::ReadTo(int last) {
    if (!document_ || read_ >= lines_ || last < read_) return;
    last = std::min(last, lines_ - 1);
    std::vector<OutlineEntry> found = Scan(read_, last);
    read_ = last + 1;
    if (!found.empty()) {
        const int row = int(entries_.size());
        beginInsertRows({}, row, row + int(found.size()) - 1);
        entries_.insert(entries_.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        endInsertRows();
        emit Updated();
    }
}

void LevelSetOutline::ReadUpTo(int line) {
    // Only as far as asked: a picture near the top is found without reading the rest.
    ReadTo(line);
    if (read_ >= lines_) piece_->stop();
}

void LevelSetOutline::OnContentsChange(int position, int, int added) {
    if (!document_) return;
    const int count = document_->blockCount();
    const int delta = count - lines_;
    lines_ = count;
    const int a = document_->findBlock(position).blockNumber();
    const int bNew = document_->findBlock(std::min(position + added, document_->characterCount() - 1)).blockNumber();
    const int bOld = bNew - delta;
    if (a < 0 || bNew < 0 || bNew - a > kPieceLines) return Restart();

    // The entries whose lines reach into the changed lines [a, b].
    const int lo = std::max(0, a - kEntryReachAhead);
    if (lo >= read_) return; // not read yet: the reading gets there
    const int hiOld = bOld + kEntryReachBack;
    const int hiNew = bNew + kEntryReachBack;
    const auto first = std::lower_bound(entries_.begin(), entries_.end(), lo, ByLine);
    const int r0 = int(first - entries_.begin());

    const bool wasComplete = read_ >= count - delta;
    if (!wasComplete && read_ <= hiOld) {
        // The change reaches the end of what was read: read on from lo.
        if (r0 < int(entries_.size())) {
            beginRemoveRows({}, r0, int(entries_.size()) - 1);
            entries_.erase(first, entries_.end());
            endRemoveRows();
        }
        read_ = lo;
        piece_->start(0);
        emit Updated();
        return;
    }

    const auto after = std::upper_bound(entries_.begin(), entries_.end(), hiOld,
                                        [](int line, const OutlineEntry& e) { return line < e.line; });
    const int r1 = int(after - entries_.begin());
    read_ = wasComplete ? count : read_ + delta;
    // Lines below the change move by delta.
    auto moved = [bOld, delta](OutlineEntry e) {
        if (e.line > bOld) e.line += delta;
        if (e.sizeLine > bOld) e.sizeLine += delta;
        return e;
    };
    std::vector<OutlineEntry> old;
    old.reserve(r1 - r0);
    for (int r = r0; r < r1; ++r) old.push_back(moved(entries_[r]));
    std::vector<OutlineEntry> found = Scan(lo, std::min(hiNew, read_ - 1));
    if (delta != 0)
        for (int r = r1; r < int(entries_.size()); ++r) {
            entries_[r].line += delta; // all below the change
            if (entries_[r].sizeLine >= 0) entries_[r].sizeLine += delta;
        }

    // Only what differs is replaced, so the panel keeps its current row.
    int p = 0;
    while (p < int(old.size()) && p < int(found.size()) && old[p] == found[p]) ++p;
    int q = 0;
    while (q < int(old.size()) - p && q < int(found.size()) - p &&
           old[old.size() - 1 - q] == found[found.size() - 1 - q])
        ++q;
    for (int k = 0; k < p; ++k) entries_[r0 + k] = found[k];
    for (int k = 0; k < q; ++k) entries_[r1 - 1 - k] = found[found.size() - 1 - k];
    const int oldMiddle = int(old.size()) - p - q;
    const int newMiddle = int(found.size()) - p - q;
    const int at = r0 + p;
    bool changed = false;
    if (oldMiddle == newMiddle) {
        for (int k = 0; k < newMiddle; ++k) entries_[at + k] = found[p + k];
        if (newMiddle > 0) {
            emit dataChanged(index(at, 0), index(at + newMiddle - 1, LineColumn));
            changed = true;
        }
    } else {
        if (oldMiddle > 0) {
            beginRemoveRows({}, at, at + oldMiddle - 1);
            entries_.erase(entries_.begin() + at, entries_.begin() + at + oldMiddle);
            endRemoveRows();
        }
        if (newMiddle > 0) {
            beginInsertRows({}, at, at + newMiddle - 1);
            entries_.insert(entries_.begin() + at, found.begin() + p, found.begin() + p + newMiddle);
            endInsertRows();
        }
        changed = true;
    }
    if (delta != 0 && !entries_.empty()) {
        // The line numbers of the rows below the change.
        const int from = std::max(0, r0);
        if (from < int(entries_.size())) {
            emit dataChanged(index(from, LineColumn), index(int(entries_.size()) - 1, LineColumn));
            changed = true;
        }
    }
    if (changed) emit Updated();
}

int LevelSetOutline::RowAt(int line) const {
    const auto it = std::upper_bound(entries_.begin(), entries_.end(), line,
                                     [](int l, const OutlineEntry& e) { return l < e.line; });
    return int(it - entries_.begin()) - 1;
}

const OutlineEntry* LevelSetOutline::PictureAt(int line) {
    ReadUpTo(line + kEntryReachAhead);
    // A picture starts at most kEntryReachAhead lines above its last row;
    // labels inside it (a row with a label of its own) may stand between.
    for (int r = RowAt(line); r >= 0 && entries_[r].line >= line - kEntryReachAhead; --r) {
        const OutlineEntry& e = entries_[r];
        if (e.kind == OutlineKind::Picture && e.line <= line && line <= e.LastLine()) return &e;
    }
    return nullptr;
}

const OutlineEntry* LevelSetOutline::PictureNamed(const QString& name) {
    Complete();
    for (const OutlineEntry& e : entries_)
        if (e.kind == OutlineKind::Picture && e.name == name) return &e;
    return nullptr;
}

int LevelSetOutline::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(entries_.size()); }

int LevelSetOutline::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant LevelSetOutline::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(entries_.size())) return {};
    const OutlineEntry& e = entries_[index.row()];
    switch (role) {
    case Qt::DisplayRole: return index.column() == NameColumn ? QVariant(DisplayName(e)) : QVariant(e.line + 1);
    case Qt::DecorationRole: return index.column() == NameColumn ? QVariant(KindIcon(e.kind)) : QVariant();
    case Qt::ToolTipRole: return QStringLiteral("%1, line %2").arg(KindName(e.kind)).arg(e.line + 1);
    // A screen reader says the kind the icon shows.
    case Qt::AccessibleDescriptionRole: return index.column() == NameColumn ? QVariant(KindName(e.kind)) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == LineColumn ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    default: return {};
    }
}

QVariant LevelSetOutline::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == NameColumn ? QStringLiteral("Name") : QStringLiteral("Line");
}

} // namespace vantrel
