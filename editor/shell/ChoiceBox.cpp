/*
 * Sends each choice question through one process-wide handler: if a handler is installed it
 * answers, and otherwise ShowBox opens a modal QMessageBox with one button per requested label.
 * SetChoiceHandler swaps the handler and returns the one it replaced. ChoiceRecorder installs
 * itself on construction and puts the replaced handler back on destruction.
 */
#include "shell/ChoiceBox.h"

#include "shell/FormHost.h"
#include "shell/WindowSystem.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace vantrel {
namespace {

// The parent is the active modal widget, then the active window, then the host's dialog parent.
// The return value is the clicked button's index, or escapeButton if the clicked button is not one
// of the added buttons.
int ShowBox(const ChoiceRequest& request) {
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    if (!parent) parent = Host().DialogParent();
    QMessageBox box(QMessageBox::Question, request.title, request.text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QList<QPushButton*> buttons;
    for (const QString& text : request.buttons) {
        QPushButton* b = box.addButton(text, QMessageBox::ActionRole);
        // The accessible name drops '&', so "&Reload" is read as "Reload".
        b->setAccessibleName(QString(text).remove(QLatin1Char('&')));
        buttons << b;
    }
    // A default or escape index outside the button list is ignored.
    if (request.defaultButton >= 0 && request.defaultButton < buttons.size())
        box.setDefaultButton(buttons[request.defaultButton]);
    if (request.escapeButton >= 0 && request.escapeButton < buttons.size())
        box.setEscapeButton(buttons[request.escapeButton]);
    box.exec();
    HandBackKeyboard(parent);
    // indexOf gives -1 when clickedButton is null or is not one of the added buttons.
    const int chosen = int(buttons.indexOf(static_cast<QPushButton*>(box.clickedButton())));
    return chosen >= 0 ? chosen : request.escapeButton;
}

ChoiceHandler& Handler() {
    // It starts empty, so AskChoice shows the box until a handler is set.
    static ChoiceHandler handler;
    return handler;
}

} // namespace

int AskChoice(const ChoiceRequest& request) { return Handler() ? Handler()(request) : ShowBox(request); }

ChoiceHandler SetChoiceHandler(ChoiceHandler handler) {
    // The old handler is moved out first so it can be returned after the new one takes its place.
    ChoiceHandler old = std::move(Handler());
    Handler() = std::move(handler);
    return old;
}

ChoiceRecorder::ChoiceRecorder() {
    // The lambda captures this, which is why the destructor must reinstall old_. Answers come
    // front first: after Answer(2) and Answer(0), the first question gets 2, the second 0, and any
    // later one its escapeButton.
    old_ = SetChoiceHandler([this](const ChoiceRequest& request) {
        requests_.push_back(request);
        if (script_.empty()) return request.escapeButton;
        const int answer = script_.front();
        script_.pop_front();
        return answer;
    });
}

ChoiceRecorder::~ChoiceRecorder() { SetChoiceHandler(std::move(old_)); }

} // namespace vantrel
