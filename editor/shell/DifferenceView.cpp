/*
 * Builds a dialog that deletes itself when closed. It has a legend label above a read-only,
 * fixed-width, unwrapped text of CompareTexts(first, second) as rendered by DifferenceText. The
 * lines are then coloured by pairing the n-th DifferenceLine with the n-th text block and laying
 * an extra selection over that block. The pairing holds only while the rendered text has one block
 * per DifferenceLine, in the same order.
 */
#include "shell/DifferenceView.h"

#include "core/TextDifference.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace vantrel {

DifferenceView::DifferenceView(const QString& name, const QString& first, const QString& second, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("dlgDifference"));
    // The dialog deletes itself on close, so a caller's pointer to it is dangling once it is
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Difference - %1").arg(name));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    lblLegend = new QLabel(this);
    lblLegend->setObjectName(QStringLiteral("lblLegend"));
    lblLegend->setTextFormat(Qt::PlainText);
    lblLegend->setWordWrap(true);
    layout->addWidget(lblLegend);
    txtDifference = new QPlainTextEdit(this);
    txtDifference->setObjectName(QStringLiteral("txtDifference"));
    txtDifference->setAccessibleName(QStringLiteral("Difference"));
    txtDifference->setReadOnly(true);
    txtDifference->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtDifference->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Although the text is read-only, it stays selectable by keyboard and mouse so it can be
    // copied.
    txtDifference->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    layout->addWidget(txtDifference, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setAccessibleName(QStringLiteral("Close"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);

    const std::vector<DifferenceLine> lines = CompareTexts(first, second);
    // An empty result from CompareTexts is treated as identical texts and gets its own legend.
    if (lines.empty()) {
        lblLegend->setText(QStringLiteral("The file on disk holds the same text as the window."));
    } else {
        lblLegend->setText(
            QStringLiteral("Lines marked - are in the file on disk only; lines marked + are in this "
                           "window only."));
    }
    txtDifference->setPlainText(DifferenceText(lines));
    // The marks in colours of the palette: the file's lines as visited links,
    // the window's as links, the hunk lines dimmed.
    QList<QTextEdit::ExtraSelection> marks;
    // The block advances once per DifferenceLine, so block k is the one marked for lines[k].
    QTextBlock block = txtDifference->document()->firstBlock();
    for (const DifferenceLine& line : lines) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(block);
        // Because line wrapping is off, a visual line is the whole block.
        mark.cursor.select(QTextCursor::LineUnderCursor);
        switch (line.kind) {
        case DifferenceLine::Kind::OnlyFirst: mark.format.setForeground(palette().brush(QPalette::LinkVisited)); break;
        case DifferenceLine::Kind::OnlySecond: mark.format.setForeground(palette().brush(QPalette::Link)); break;
        case DifferenceLine::Kind::Hunk:
        case DifferenceLine::Kind::Note: mark.format.setForeground(palette().brush(QPalette::PlaceholderText)); break;
        case DifferenceLine::Kind::Same: break;
        }
        // Same lines get no selection and keep the normal text colour.
        if (line.kind != DifferenceLine::Kind::Same) marks << mark;
        block = block.next();
    }
    txtDifference->setExtraSelections(marks);
    resize(720, 480);
}

} // namespace vantrel
