#pragma once
// Questions whose answers are not Yes, No and Cancel ("Reload", "Keep
// mine", "Show the difference"): a message box with buttons of their own.
//
// Every such question goes through AskChoice(): the editor shows a
// QMessageBox; tests install a ChoiceRecorder that answers from a script,
// as platform::MessageBoxRecorder does for the plain boxes.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace vantrel {

struct ChoiceRequest {
    QString title;
    QString text;
    QStringList buttons; // left to right; "&" marks an access key
    int defaultButton = 0;
    int escapeButton = 0; // Esc, and closing the box
};

// The index of the button chosen.
using ChoiceHandler = std::function<int(const ChoiceRequest&)>;
int AskChoice(const ChoiceRequest& request);
// Installs a handler (an empty one restores the QMessageBox) and returns the old one.
ChoiceHandler SetChoiceHandler(ChoiceHandler handler);

// Records every question while it lives and answers from a script (first
// queued answer first); with the script empty it answers the escape button.
class ChoiceRecorder {
public:
    ChoiceRecorder();
    ~ChoiceRecorder();
    ChoiceRecorder(const ChoiceRecorder&) = delete;
    ChoiceRecorder& operator=(const ChoiceRecorder&) = delete;

    void Answer(int button) { script_.push_back(button); }
    const std::vector<ChoiceRequest>& Requests() const { return requests_; }

private:
    std::deque<int> script_;
    std::vector<ChoiceRequest> requests_;
    ChoiceHandler old_;
};

} // namespace vantrel
