#include "levelset/DocumentEdits.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace vantrel {

void ApplyLineEdits(QTextDocument* doc, const LineEdits& edits) {
    if (edits.empty()) return;
    QTextCursor c(doc);
    c.beginEditBlock();
    // The last first: the line numbers of the ones before still hold.
    for (auto e = edits.rbegin(); e != edits.rend(); ++e) {
        const int count = doc->blockCount();
        QString with = e->lines.join(QLatin1Char('\n'));
        if (e->first >= count) {
            c.movePosition(QTextCursor::End);
            c.insertText(QLatin1Char('\n') + with);
            continue;
        }
        c.setPosition(doc->findBlockByNumber(e->first).position());
        if (e->removed == 0) {
            c.insertText(with + QLatin1Char('\n'));
            continue;
        }
        const int end = e->first + e->removed;
        if (end < count) {
            c.setPosition(doc->findBlockByNumber(end).position(), QTextCursor::KeepAnchor);
            if (!e->lines.isEmpty()) with += QLatin1Char('\n');
        } else {
            c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            if (e->lines.isEmpty() && e->first > 0) { // the line end before goes too
                const QTextBlock before = doc->findBlockByNumber(e->first - 1);
                c.setPosition(before.position() + before.length() - 1);
                c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            }
        }
        c.insertText(with);
    }
    c.endEditBlock();
}

} // namespace vantrel
