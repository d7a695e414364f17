/*
 * Builds a bar, hidden at first, with a wrapping label and three buttons (Reload, Keep mine, Show
 * the difference). Each button only emits its matching signal. Show fills the label, sets which
 * buttons are visible, shows the bar and raises an accessibility Alert. ShowChanged, ShowRemoved
 * and ShowRecovered each choose a sentence and a set of buttons. Nothing in this file hides the
 * bar again after it is shown.
 */
#include "shell/DiskChangeBar.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vantrel {

DiskChangeBar::DiskChangeBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("barDisk"));
    setAccessibleName(QStringLiteral("Changed on disk"));
    setFrameShape(QFrame::StyledPanel);
    // The colours of a tooltip: set apart from the text, from the palette.
    setAutoFillBackground(true);
    // A background role is painted only when autoFillBackground is on, which is set just above.
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 6, 3);
    lblText = new QLabel(this);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setTextFormat(Qt::PlainText);
    lblText->setWordWrap(true);
    lblText->setForegroundRole(QPalette::ToolTipText);
    row->addWidget(lblText, 1);
    // Each button gets the '&'-less text as its accessible name. The '&' gives the Alt shortcut
    // that the tooltip names, for example "&Keep mine" gives Alt+K.
    auto button = [this, row](const QString& text, const char* name, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(QString(text).remove(QLatin1Char('&')));
        b->setToolTip(tip);
        row->addWidget(b);
        return b;
    };
    cmdReload =
        button(QStringLiteral("&Reload"), "cmdReload", QStringLiteral("Show the file as it is on disk now (Alt+R)"));
    cmdKeep = button(QStringLiteral("&Keep mine"), "cmdKeep",
                     QStringLiteral("Keep the text in this window; Save writes it over the file (Alt+K)"));
    cmdDifference = button(QStringLiteral("Show the &difference"), "cmdDifference",
                           QStringLiteral("Compare the file on disk with this window's text (Alt+D)"));
    connect(cmdReload, &QPushButton::clicked, this, &DiskChangeBar::ReloadChosen);
    connect(cmdKeep, &QPushButton::clicked, this, &DiskChangeBar::KeepChosen);
    connect(cmdDifference, &QPushButton::clicked, this, &DiskChangeBar::DifferenceChosen);
    // The bar stays hidden until one of the Show calls.
    hide();
}

QString DiskChangeBar::Text() const { return lblText->text(); }

void DiskChangeBar::Show(const QString& text, bool reload, bool keep, bool difference) {
    lblText->setText(text);
    // The message also becomes the label's accessible name, so a screen reader reads the sentence
    // itself.
    lblText->setAccessibleName(text);
    cmdReload->setVisible(reload);
    cmdKeep->setVisible(keep);
    cmdDifference->setVisible(difference);
    // The bar is shown before the Alert is sent, so the event is about a visible widget.
    show();
    // A screen reader reads the bar out as it comes.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void DiskChangeBar::ShowChanged(const QString& name, bool unsaved) {
    // With unsaved false and name "a.lvl", the text is: Another program changed "a.lvl" on disk.
    Show(unsaved ? QStringLiteral("Another program changed \"%1\" on disk, and this window has changes that are "
                                  "not saved: Reload drops them.")
                       .arg(name)
                 : QStringLiteral("Another program changed \"%1\" on disk.").arg(name),
         true, true, true);
}

void DiskChangeBar::ShowRemoved(const QString& name) {
    // Only Keep mine is offered, since no file remains to reload or compare.
    Show(QStringLiteral("Another program removed \"%1\" from the disk. Save writes this window's text there again.")
             .arg(name),
         false, true, false);
}

// The caller's text is shown unchanged, with Reload hidden.
void DiskChangeBar::ShowRecovered(const QString& text) { Show(text, false, true, true); }

} // namespace vantrel
