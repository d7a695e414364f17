#pragma once
// Modal message boxes and the system beep.
//
// Every box in the editor and in the library goes through MessageBox(): the
// editor installs a handler that shows a QMessageBox, hosts without windows
// print the box, and tests install a MessageBoxRecorder that answers from a
// script. Texts are UTF-8.
#include "platform/api.h"
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class MsgIcon { None, Stop, Question, Warning, Information };
enum class MsgButtons { OK, YesNo, YesNoCancel };
enum class MsgAnswer { OK, Yes, No, Cancel };

struct MsgRequest {
    std::string text;
    std::string title;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::OK;
};

using MsgHandler = std::function<MsgAnswer(const MsgRequest&)>;

// Shows a box through the installed handler and returns the button pressed.
// Without a handler the box is written to standard error as "TITLE: TEXT"
// and answered OK, No or Cancel (the answer that changes nothing).
KPLATFORM_API MsgAnswer MessageBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title);

// Installs a handler (an empty one restores the default) and returns the old one.
KPLATFORM_API MsgHandler SetMessageBoxHandler(MsgHandler handler);

// The system beep. Without a handler it rings the terminal bell on stderr.
using BeepHandler = std::function<void()>;
KPLATFORM_API void Beep();
KPLATFORM_API BeepHandler SetBeepHandler(BeepHandler handler);

KPLATFORM_API const char* ToString(MsgIcon icon);       // "stop", "question", ...
KPLATFORM_API const char* ToString(MsgButtons buttons); // "ok", "yesno", "yesnocancel"
KPLATFORM_API const char* ToString(MsgAnswer answer);   // "ok", "yes", "no", "cancel"

// Records every box and beep while it lives and answers boxes from a script
// (first queued answer first); with the script empty it answers like the
// default handler. Restores the previous handlers when destroyed.
class KPLATFORM_API MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    void Answer(MsgAnswer answer) { script_.push_back(answer); }
    const std::vector<MsgRequest>& Boxes() const { return boxes_; }
    int Beeps() const { return beeps_; }
    void Clear() {
        boxes_.clear();
        beeps_ = 0;
        script_.clear();
    }

private:
    std::deque<MsgAnswer> script_;
    std::vector<MsgRequest> boxes_;
    int beeps_ = 0;
    MsgHandler oldBox_;
    BeepHandler oldBeep_;
};

} // namespace platform
