/*
 * Adds two permanent widgets to the main window's status bar: a button with the live problems'
 * error and warning counts, and a label with the text cursor's line and column. Attach ties the
 * position to one text edit's cursor signal and Detach cuts that link. Both redraw the two widgets
 * at once, so while nothing is attached the button and the label are hidden. The counts are
 * redrawn whenever the problems report a change. Pressing the button only emits ProblemsChosen for
 * other code to act on.
 */
#include "workbench/WorkbenchStatus.h"

#include "workbench/LiveProblems.h"

#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextBlock>
#include <QToolButton>

namespace vantrel {

WorkbenchStatus::WorkbenchStatus(QMainWindow* main, LiveProblems* problems, QObject* parent)
    : QObject(parent), main_(main), problems_(problems) {
    QStatusBar* bar = main->statusBar();
    // With object names set, the bar and its widgets can be found by name.
    bar->setObjectName(QStringLiteral("statusBar"));
    cmdProblems_ = new QToolButton(bar);
    cmdProblems_->setObjectName(QStringLiteral("cmdProblems"));
    cmdProblems_->setAutoRaise(true);
    cmdProblems_->setToolTip(QStringLiteral("Show the problems in the diagnostics panel (F4 goes to the next)"));
    // The button takes focus only by Tab, so clicking it does not take the keyboard from the text.
    cmdProblems_->setFocusPolicy(Qt::TabFocus);
    lblPosition_ = new QLabel(bar);
    lblPosition_->setObjectName(QStringLiteral("lblPosition"));
    lblPosition_->setTextFormat(Qt::PlainText);
    bar->addPermanentWidget(cmdProblems_);
    bar->addPermanentWidget(lblPosition_);
    connect(cmdProblems_, &QToolButton::clicked, this, &WorkbenchStatus::ProblemsChosen);
    connect(problems_, &LiveProblems::Changed, this, &WorkbenchStatus::ShowCounts);
    // The widget starts detached, so the label and the button stay hidden until a text is
    // attached.
    Detach();
}

void WorkbenchStatus::Attach(QPlainTextEdit* edit) {
    // Detaching first drops any earlier cursor connection, so attaching twice never follows two
    // edits at once.
    Detach();
    edit_ = edit;
    // The connection is kept so that Detach can cut it. edit_ is a QPointer, so it reads null once
    // the edit is destroyed.
    cursor_ = connect(edit, &QPlainTextEdit::cursorPositionChanged, this, &WorkbenchStatus::ShowPosition);
    ShowPosition();
    ShowCounts();
}

void WorkbenchStatus::Detach() {
    disconnect(cursor_);
    edit_ = nullptr;
    ShowPosition();
    ShowCounts();
}

// The status bar clears the message by itself after 8000 ms.
void WorkbenchStatus::Tell(const QString& text) { main_->statusBar()->showMessage(text, 8000); }

void WorkbenchStatus::ShowPosition() {
    if (!edit_) {
        lblPosition_->clear();
        lblPosition_->hide();
        return;
    }
    const QTextCursor c = edit_->textCursor();
    lblPosition_->setText(QStringLiteral("Line %1, Column %2").arg(c.blockNumber() + 1).arg(c.positionInBlock() + 1));
    lblPosition_->setAccessibleName(QStringLiteral("Cursor position: ") + lblPosition_->text());
    lblPosition_->show();
}

void WorkbenchStatus::ShowCounts() {
    // The button is hidden when no text is attached, or when the problems are blank.
    if (!edit_ || problems_->IsBlank()) {
        cmdProblems_->hide();
        return;
    }
    const int errors = problems_->Count(Severity::Error), warnings = problems_->Count(Severity::Warning);
    auto count = [](int n, const char* one, const char* many) {
        return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    // For example, 1 error and 3 warnings read "1 error, 3 warnings", and 0 of each reads "No
    // errors or warnings".
    const QString text = errors + warnings == 0 ? QStringLiteral("No errors or warnings")
                                                : count(errors, "error", "errors") + QStringLiteral(", ") +
                                                      count(warnings, "warning", "warnings");
    cmdProblems_->setText(text);
    cmdProblems_->setAccessibleName(QStringLiteral("Problems: ") + text);
    // The worst kind's mark beside the count, in its colour.
    const Severity worst = errors > 0 ? Severity::Error : warnings > 0 ? Severity::Warning : Severity::Information;
    QPixmap mark(12, 12);
    mark.fill(Qt::transparent);
    // With no errors or warnings the pixmap stays transparent: the icon keeps its space but shows
    // no mark.
    if (errors + warnings > 0) {
        QPainter p(&mark);
        LiveProblems::PaintMark(p, QRect(0, 0, 12, 12), worst, cmdProblems_->palette());
    }
    cmdProblems_->setIcon(QIcon(mark));
    cmdProblems_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    cmdProblems_->show();
}

} // namespace vantrel
