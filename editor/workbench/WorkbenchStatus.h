#pragma once
// The main window's status bar: where the menu items' status tips show (the
// recent files' full paths), and, while a level set is open, the line and
// column of its text cursor.
#include <QObject>
#include <QPointer>

class QLabel;
class QMainWindow;
class QPlainTextEdit;

namespace vantrel {

class WorkbenchStatus : public QObject {
    Q_OBJECT
public:
    WorkbenchStatus(QObject* owner, QMainWindow* main);

    // The text whose cursor the bar tells; Detach lets go of it.
    void Attach(QPlainTextEdit* edit);
    void Detach();

    // "Line 12, Column 5"; empty while no level set is open.
    QString Position() const;

private:
    void Update();

    QLabel* lblPosition_ = nullptr;
    QPointer<QPlainTextEdit> edit_;
    QMetaObject::Connection moved_;
};

} // namespace vantrel
