#include "workbench/WorkbenchStatus.h"

#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextBlock>

namespace vantrel {

WorkbenchStatus::WorkbenchStatus(QObject* owner, QMainWindow* main) : QObject(owner) {
    QStatusBar* bar = main->statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    lblPosition_ = new QLabel(bar);
    lblPosition_->setObjectName(QStringLiteral("lblPosition"));
    lblPosition_->setTextFormat(Qt::PlainText);
    lblPosition_->setAccessibleName(QStringLiteral("Cursor position"));
    bar->addPermanentWidget(lblPosition_);
    lblPosition_->hide();
}

void WorkbenchStatus::Attach(QPlainTextEdit* edit) {
    Detach();
    edit_ = edit;
    moved_ = connect(edit, &QPlainTextEdit::cursorPositionChanged, this, &WorkbenchStatus::Update);
    lblPosition_->show();
    Update();
}

void WorkbenchStatus::Detach() {
    disconnect(moved_);
    edit_ = nullptr;
    lblPosition_->clear();
    lblPosition_->hide();
}

QString WorkbenchStatus::Position() const { return lblPosition_->text(); }

void WorkbenchStatus::Update() {
    if (!edit_) return;
    const QTextCursor c = edit_->textCursor();
    lblPosition_->setText(QStringLiteral("Line %1, Column %2").arg(c.blockNumber() + 1).arg(c.positionInBlock() + 1));
}

} // namespace vantrel
