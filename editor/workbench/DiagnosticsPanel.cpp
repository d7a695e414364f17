#include "workbench/DiagnosticsPanel.h"

#include "ui/AccessibleNames.h"
#include "ui/FocusMarks.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vantrel {

QList<Diagnostic> ParseKitMessages(const QString& messages) {
    // NAME.crv:LINE: message. The name may hold blanks (a level name filled
    // to 8 characters); the first ".ext:LINE:" ends it.
    static const QRegularExpression kLine(QStringLiteral("^(.*?\\.[A-Za-z0-9]+):([0-9]+): ?(.*)$"));
    QList<Diagnostic> out;
    for (QStringView line : QStringView(messages).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        const QRegularExpressionMatch m = kLine.match(line.toString());
        if (!m.hasMatch()) continue;
        bool ok = false;
        const int number = m.captured(2).toInt(&ok);
        if (!ok || number < 1) continue;
        out.append({m.captured(1), number, m.captured(3), QString()});
    }
    return out;
}

namespace {
// Enter on a row shows its line, as a double-click does.
class MessageList : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    std::function<void()> onEnter;

protected:
    void keyPressEvent(QKeyEvent* event) override {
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

    auto* list = new MessageList(this);
    list->onEnter = [this] { ActivateCurrent(); };
    lstMessages = list;
    lstMessages->setObjectName(QStringLiteral("lstMessages"));
    lstMessages->setColumnCount(3);
    lstMessages->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Line"), QStringLiteral("Message")});
    lstMessages->setRootIsDecorated(false);
    lstMessages->setUniformRowHeights(true);
    lstMessages->setAllColumnsShowFocus(true);
    lstMessages->header()->setStretchLastSection(true);
    NameScrollArea(lstMessages, QStringLiteral("Build kit messages"),
                   QStringLiteral("The messages of the last compile; Enter goes to the line of one"));
    FocusRowDelegate::Install(lstMessages);
    layout->addWidget(lstMessages, 1);
    connect(lstMessages, &QTreeWidget::itemDoubleClicked, this, [this] { ActivateCurrent(); });
    Clear();
}

void DiagnosticsPanel::Clear() {
    messages_.clear();
    lstMessages->clear();
    lblSummary->setText(
        QStringLiteral("Compile a level set (Build > Compile This Level Set, Ctrl+B): "
                       "the build kit's messages are listed here."));
}

void DiagnosticsPanel::ShowCompile(const QString& levelSet, bool succeeded, const QList<Diagnostic>& messages) {
    messages_ = messages;
    lstMessages->clear();
    QList<QTreeWidgetItem*> items;
    for (const Diagnostic& d : messages) {
        auto* item = new QTreeWidgetItem({d.file, QString::number(d.line), d.message});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(2, d.message);
        item->setToolTip(0, d.path.isEmpty() ? d.file : d.path);
        items.append(item);
    }
    lstMessages->addTopLevelItems(items);
    for (int c = 0; c < 2; ++c) lstMessages->resizeColumnToContents(c);
    const int n = int(messages.size());
    if (succeeded)
        lblSummary->setText(QStringLiteral("%1 compiled.").arg(levelSet));
    else if (n == 0)
        lblSummary->setText(QStringLiteral("%1 did not compile; the compile window says why.").arg(levelSet));
    else
        lblSummary->setText(QStringLiteral("%1 did not compile: %2 %3. Double-click one (or F4) to go to its line.")
                                .arg(levelSet)
                                .arg(n)
                                .arg(n == 1 ? QStringLiteral("message") : QStringLiteral("messages")));
    if (n > 0) lstMessages->setCurrentItem(lstMessages->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
}

int DiagnosticsPanel::CurrentRow() const {
    QTreeWidgetItem* item = lstMessages->currentItem();
    return item && item->isSelected() ? lstMessages->indexOfTopLevelItem(item) : -1;
}

void DiagnosticsPanel::SetCurrentRow(int row) {
    if (row < 0 || row >= lstMessages->topLevelItemCount()) return;
    QTreeWidgetItem* item = lstMessages->topLevelItem(row);
    lstMessages->setCurrentItem(item);
    lstMessages->scrollToItem(item);
}

void DiagnosticsPanel::ActivateCurrent() {
    const int row = lstMessages->currentItem() ? lstMessages->indexOfTopLevelItem(lstMessages->currentItem()) : -1;
    if (row >= 0 && row < messages_.size()) emit Activated(messages_[row]);
}

bool DiagnosticsPanel::Step(int by) {
    const int n = int(messages_.size());
    if (n == 0) return false;
    const int row = CurrentRow();
    // From no selection, F4 goes to the first message and Shift+F4 to the last.
    const int next = row < 0 ? (by > 0 ? 0 : n - 1) : ((row + by) % n + n) % n;
    SetCurrentRow(next);
    ActivateCurrent();
    return true;
}

bool DiagnosticsPanel::Next() { return Step(+1); }
bool DiagnosticsPanel::Previous() { return Step(-1); }

} // namespace vantrel
