#pragma once
// The main window's status bar: how many errors and warnings the level set
// in the level-set window has (a button that shows the diagnostics panel),
// and the line and column of its text cursor. Messages of the label tools
// ("ZigZag is the kit's pattern, in Build\Patterns.inc") show there for a
// while.
#include <QObject>
#include <QPointer>

class QLabel;
class QMainWindow;
class QPlainTextEdit;
class QToolButton;

namespace vantrel {

class LiveProblems;

class WorkbenchStatus : public QObject {
    Q_OBJECT
public:
    WorkbenchStatus(QMainWindow* main, LiveProblems* problems, QObject* parent);

    void Attach(QPlainTextEdit* edit);
    void Detach();

    // A message for a few seconds.
    void Tell(const QString& text);

    QLabel* Position() const { return lblPosition_; }
    QToolButton* Problems() const { return cmdProblems_; }

signals:
    // The problems' button was pressed.
    void ProblemsChosen();

private:
    void ShowPosition();
    void ShowCounts();

    QMainWindow* main_;
    LiveProblems* problems_;
    QPointer<QPlainTextEdit> edit_;
    QToolButton* cmdProblems_;
    QLabel* lblPosition_;
    QMetaObject::Connection cursor_;
};

} // namespace vantrel
