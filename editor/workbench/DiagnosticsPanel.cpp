/*
 * Turns the build kit's compile output into Diagnostic rows, merges them with the problems found
 * in the typed text, and lists the result under a summary label and a label about the text's
 * problems. ShowCompile and Clear set the kit's messages, and ShowLive sets the text's problems.
 * Each then calls Fill, which rebuilds rows_ through MergeRows and rebuilds the tree from rows_ in
 * the same order. Double-click, Enter and Next/Previous all end in ActivateCurrent, which emits
 * the rows_ entry at the current item's index. rows_ and the list must therefore always hold the
 * same rows in the same order.
 */
#include "workbench/DiagnosticsPanel.h"

#include "ui/AccessibleNames.h"
#include "ui/FocusMarks.h"

#include <QDir>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

namespace vantrel {

QList<Diagnostic> ParseKitMessages(const QString& messages) {
    // NAME.crv:LINE: message. The name may hold blanks (a level name filled
    // to 8 characters); the first ".ext:LINE:" ends it.
    static const QRegularExpression kLine(QStringLiteral("^(.*?\\.[A-Za-z0-9]+):([0-9]+): ?(.*)$"));
    QList<Diagnostic> out;
    // Lines are split on '\n' alone, and a '\r' left by CRLF output is chopped so it does not end
    // up in the message.
    for (QStringView line : QStringView(messages).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        const QRegularExpressionMatch m = kLine.match(line.toString());
        if (!m.hasMatch()) continue;
        bool ok = false;
        const int number = m.captured(2).toInt(&ok);
        // A number too long for an int, or 0, does not make a kit line, since rows are 1-based.
        if (!ok || number < 1) continue;
        // The path stays empty here. The severity keeps its Error default unless the text starts
        // with a warning or note prefix, and that prefix stays in the message.
        Diagnostic d{m.captured(1), number, m.captured(3), QString()};
        if (d.message.startsWith(QLatin1String("warning: ")))
            d.severity = Severity::Warning;
        else if (d.message.startsWith(QLatin1String("note: ")))
            d.severity = Severity::Information;
        out.append(d);
    }
    return out;
}

QString SeverityText(Severity severity) { return QString::fromLatin1(SeverityName(severity)); }

namespace {

// A kit message's words, without the severity its text begins with.
QStringView KitWords(const Diagnostic& d) {
    QStringView m(d.message);
    // Only one prefix is stripped: "warning: note: x" gives "note: x".
    for (QLatin1String prefix : {QLatin1String("warning: "), QLatin1String("note: ")})
        if (m.startsWith(prefix)) return m.mid(prefix.size());
    return m;
}

// `words` names `subject` on its own, not as a piece of a longer name.
bool Names(QStringView words, QStringView subject) {
    if (subject.isEmpty()) return false;
    // Letters, digits, '_' and '.' join a name, so "x" is not named in "x1" or "a.x" but is named
    // in "(x)" or "x, y".
    auto nameChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.'; };
    // Every occurrence is tried, stepping one character on each time, so a later standalone one
    // still counts: "ab" in "abc ab" fails at 0 and succeeds at 4.
    for (qsizetype at = words.indexOf(subject); at >= 0; at = words.indexOf(subject, at + 1)) {
        const qsizetype end = at + subject.size();
        if ((at == 0 || !nameChar(words[at - 1])) && (end >= words.size() || !nameChar(words[end]))) return true;
    }
    return false;
}

// A kit message and a text problem tell the same thing when their line, severity and file name
// agree, their paths agree after cleaning, and the kit's words (without the severity prefix) equal
// the problem's message or name its subject.
bool SameCause(const Diagnostic& kit, const Diagnostic& live) {
    if (kit.line != live.line || kit.severity != live.severity || kit.file != live.file) return false;
    // An empty path on either side does not rule the pair out.
    if (!kit.path.isEmpty() && !live.path.isEmpty() && QDir::cleanPath(kit.path) != QDir::cleanPath(live.path))
        return false;
    const QStringView words = KitWords(kit);
    return words == live.message || Names(words, live.subject);
}

} // namespace

QString JoinSources(const QString& a, const QString& b) {
    // Empty pieces are dropped, so an empty `a` gives just b's sources. a's order comes first:
    // ("build kit", "check, build kit") gives "build kit, check".
    QStringList sources = a.split(QStringLiteral(", "), Qt::SkipEmptyParts);
    for (const QString& s : b.split(QStringLiteral(", "), Qt::SkipEmptyParts))
        if (!sources.contains(s)) sources << s;
    return sources.join(QStringLiteral(", "));
}

QList<Diagnostic> MergeRows(const QList<Diagnostic>& kit, const QList<Diagnostic>& live) {
    // With no kit messages the rows are the text's problems unchanged.
    if (kit.isEmpty()) return live;
    // The text's problems by line, for the kit's few messages to look up.
    QMultiHash<int, qsizetype> byLine;
    for (qsizetype i = 0; i < live.size(); ++i) byLine.insert(live[i].line, i);
    // Holds, for each text problem, its index in rows once a kit message has placed it there, and
    // -1 before that.
    std::vector<qsizetype> rowOf(size_t(live.size()), -1); // where a problem was listed with a kit message
    QList<Diagnostic> rows;
    rows.reserve(kit.size() + live.size());
    for (const Diagnostic& k : kit) {
        const QList<qsizetype> there = byLine.values(k.line);
        // values() gives the last inserted first: the first in the text wins.
        auto same = std::find_if(there.crbegin(), there.crend(), [&](qsizetype i) { return SameCause(k, live[i]); });
        // A kit message that matches no problem is listed as it is.
        if (same == there.crend()) {
            rows.append(k);
        } else if (const qsizetype at = rowOf[size_t(*same)]; at >= 0) {
            rows[at].source = JoinSources(k.source, rows[at].source); // told by another message already
        } else {
            // The problem's own row, with its columns and subject, takes the kit message's place.
            // Its source "check" becomes "build kit, check".
            Diagnostic row = live[*same];
            row.source = JoinSources(k.source, row.source);
            rowOf[size_t(*same)] = rows.size();
            rows.append(row);
        }
    }
    // Problems that matched no kit message follow, in text order.
    for (qsizetype i = 0; i < live.size(); ++i)
        if (rowOf[size_t(i)] < 0) rows.append(live[i]);
    return rows;
}

namespace {
// Enter on a row shows its line, as a double-click does.
class MessageList : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    // Set by the panel. While it is empty, Enter keeps the tree's own handling.
    std::function<void()> onEnter;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Enter is taken only when there is something to call.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onEnter) {
            onEnter();
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }
};
} // namespace

DiagnosticsPanel::DiagnosticsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("diagnostics"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setTextFormat(Qt::PlainText);
    layout->addWidget(lblSummary);

    // Enter here and a double-click both end in ActivateCurrent.
    auto* list = new MessageList(this);
    list->onEnter = [this] { ActivateCurrent(); };
    lstMessages = list;
    lstMessages->setObjectName(QStringLiteral("lstMessages"));
    lstMessages->setColumnCount(5);
    lstMessages->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Line"), QStringLiteral("Message"),
                                  QStringLiteral("Severity"), QStringLiteral("From")});
    lstMessages->setRootIsDecorated(false);
    lstMessages->setUniformRowHeights(true);
    lstMessages->setAllColumnsShowFocus(true);
    lstMessages->header()->setStretchLastSection(false);
    // Only the Message column stretches; Fill sizes the other columns to their contents.
    lstMessages->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    NameScrollArea(lstMessages, QStringLiteral("Messages and problems"),
                   QStringLiteral("The last compile's messages and the problems found while typing; Enter goes "
                                  "to the line of one"));
    FocusRowDelegate::Install(lstMessages);
    layout->addWidget(lstMessages, 1);

    // What the checks found in the text while it was typed.
    lblLive = new QLabel(this);
    lblLive->setObjectName(QStringLiteral("lblLive"));
    lblLive->setTextFormat(Qt::PlainText);
    lblLive->hide();
    // The live label goes at index 1, between the summary and the list.
    layout->insertWidget(1, lblLive);
    connect(lstMessages, &QTreeWidget::itemDoubleClicked, this, [this] { ActivateCurrent(); });
    // Clear sets the opening summary and fills the list with the text's problems alone.
    Clear();
}

void DiagnosticsPanel::Fill() {
    // The row chosen stays chosen while the rows change around it.
    const int current = CurrentRow();
    // The chosen row is copied before rows_ is replaced. CurrentRow counts only a selected item,
    // so a current but unselected row is not carried over.
    const std::optional<Diagnostic> chosen =
        current >= 0 && current < rows_.size() ? std::optional<Diagnostic>(rows_[current]) : std::nullopt;
    rows_ = MergeRows(messages_, live_);
    lstMessages->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(rows_.size());
    for (const Diagnostic& d : rows_) {
        auto* item =
            new QTreeWidgetItem({d.file, QString::number(d.line), d.message, SeverityText(d.severity), d.source});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(2, d.message);
        item->setToolTip(0, d.path.isEmpty() ? d.file : d.path);
        item->setIcon(0, style()->standardIcon(d.severity == Severity::Error     ? QStyle::SP_MessageBoxCritical
                                               : d.severity == Severity::Warning ? QStyle::SP_MessageBoxWarning
                                                                                 : QStyle::SP_MessageBoxInformation));
        items.append(item);
    }
    // Items are added in rows_ order, so a top-level index is also a rows_ index.
    lstMessages->addTopLevelItems(items);
    for (int c : {0, 1, 3, 4}) lstMessages->resizeColumnToContents(c);
    if (chosen) {
        // The row is looked up by whole-value equality. A row whose source changed in the merge
        // (for example "check" to "build kit, check") is not found, and nothing is chosen.
        const auto again = std::find(rows_.begin(), rows_.end(), *chosen);
        if (again != rows_.end()) {
            QTreeWidgetItem* item = lstMessages->topLevelItem(int(again - rows_.begin()));
            lstMessages->setCurrentItem(item);
        }
    }
    emit RowsChanged();
}

void DiagnosticsPanel::ShowLive(const QList<Diagnostic>& problems, bool open) {
    // When neither the problems nor the label's visibility changed, the list is not rebuilt.
    if (problems == live_ && open == !lblLive->isHidden()) return;
    live_ = problems;
    int counts[3] = {0, 0, 0};
    // Counts are kept per severity by its integer value; the label reads indexes 0, 1 and 2 as
    // errors, warnings and notes.
    for (const Diagnostic& d : problems) ++counts[int(d.severity)];
    // count(1, "error", "errors") gives "1 error"; count(3, ...) gives "3 errors".
    auto count = [](int n, const char* one, const char* many) {
        return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    // The label shows only while a level set is open, but its text is set either way.
    lblLive->setVisible(open);
    if (problems.isEmpty())
        lblLive->setText(QStringLiteral("The text in the level-set window has no problems."));
    else
        lblLive->setText(QStringLiteral("The text in the level-set window: %1, %2 and %3, underlined in the text "
                                        "(F4 goes to each).")
                             .arg(count(counts[0], "error", "errors"), count(counts[1], "warning", "warnings"),
                                  count(counts[2], "note", "notes")));
    lblLive->setAccessibleName(lblLive->text());
    Fill();
}

void DiagnosticsPanel::Clear() {
    // Only the kit's messages go; the text's problems stay listed.
    messages_.clear();
    Fill();
    lblSummary->setText(
        QStringLiteral("Compile a level set (Build > Compile This Level Set, Ctrl+B): "
                       "the build kit's messages are listed here."));
}

void DiagnosticsPanel::ShowCompile(const QString& levelSet, bool succeeded, const QList<Diagnostic>& messages) {
    messages_ = messages;
    // The selection is cleared before Fill, so no earlier choice carries into the new rows.
    lstMessages->clearSelection();
    Fill();
    const int n = int(messages.size());
    const int warnings = int(std::count_if(messages.begin(), messages.end(),
                                           [](const Diagnostic& d) { return d.severity == Severity::Warning; }));
    // For example, a success with 2 warnings reads "X compiled, with 2 warnings: F4 goes to each."
    if (succeeded && warnings > 0)
        lblSummary->setText(warnings == 1
                                ? tr("%1 compiled, with 1 warning: F4 goes to it.").arg(levelSet)
                                : tr("%1 compiled, with %2 warnings: F4 goes to each.").arg(levelSet).arg(warnings));
    else if (succeeded)
        lblSummary->setText(QStringLiteral("%1 compiled.").arg(levelSet));
    else if (n == 0)
        lblSummary->setText(QStringLiteral("%1 did not compile; the compile window says why.").arg(levelSet));
    else
        lblSummary->setText(QStringLiteral("%1 did not compile: %2 %3. Double-click one (or F4) to go to its line.")
                                .arg(levelSet)
                                .arg(n)
                                .arg(n == 1 ? QStringLiteral("message") : QStringLiteral("messages")));
    // The first row becomes current without being selected. CurrentRow then still reports -1, so
    // the first F4 goes to row 0 rather than row 1.
    if (n > 0) lstMessages->setCurrentItem(lstMessages->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
}

int DiagnosticsPanel::CurrentRow() const {
    QTreeWidgetItem* item = lstMessages->currentItem();
    // A current item that is not selected counts as no row.
    return item && item->isSelected() ? lstMessages->indexOfTopLevelItem(item) : -1;
}

void DiagnosticsPanel::SetCurrentRow(int row) {
    if (row < 0 || row >= lstMessages->topLevelItemCount()) return;
    QTreeWidgetItem* item = lstMessages->topLevelItem(row);
    lstMessages->setCurrentItem(item);
    lstMessages->scrollToItem(item);
}

void DiagnosticsPanel::ActivateCurrent() {
    // Unlike CurrentRow, this takes the current item whether or not it is selected, so Enter on
    // the first row after a compile still works.
    const int row = lstMessages->currentItem() ? lstMessages->indexOfTopLevelItem(lstMessages->currentItem()) : -1;
    if (row >= 0 && row < rows_.size()) emit Activated(rows_[row]);
}

bool DiagnosticsPanel::Step(int by) {
    const int n = int(rows_.size());
    if (n == 0) return false;
    const int row = CurrentRow();
    // From no selection, F4 goes to the first message and Shift+F4 to the last.
    const int next = row < 0 ? (by > 0 ? 0 : n - 1) : ((row + by) % n + n) % n;
    // SetCurrentRow selects the row and scrolls to it before it is activated.
    SetCurrentRow(next);
    ActivateCurrent();
    return true;
}

bool DiagnosticsPanel::Next() { return Step(+1); }
bool DiagnosticsPanel::Previous() { return Step(-1); }

} // namespace vantrel
