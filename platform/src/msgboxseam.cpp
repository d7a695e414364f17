/*
 * Holds the installed message-box and beep handlers behind one mutex. It also provides the seam
 * readers, the setters, text names for the enums and a recorder for tests. The readers return a
 * copy taken under the lock, so a caller runs the handler without holding it. Each setter swaps in
 * a new handler and returns the previous one, which MessageBoxRecorder stores and puts back when
 * it is destroyed. Nested recorders therefore restore correctly only when destroyed in reverse
 * order of creation.
 */
#include "msgboxseam.h"

#include <mutex>

namespace platform {
namespace {

// Built on first use: a recorder may install its handlers from a static
// initialiser of another file.
struct Handlers {
    std::mutex mutex;
    MsgHandler box;
    BeepHandler beep;
};
Handlers& H() {
    static Handlers h;
    return h;
}

} // namespace

namespace seam {

MsgHandler BoxHandler() {
    std::lock_guard lock(H().mutex);
    return H().box;
}

BeepHandler BeepHandlerNow() {
    std::lock_guard lock(H().mutex);
    return H().beep;
}

MsgAnswer NeutralAnswer(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::YesNo: return MsgAnswer::No;
    case MsgButtons::YesNoCancel: return MsgAnswer::Cancel;
    case MsgButtons::OK: break;
    }
    // OK, and any value outside the listed cases, falls out of the switch and gets OK.
    return MsgAnswer::OK;
}

} // namespace seam

MsgHandler SetMessageBoxHandler(MsgHandler handler) {
    std::lock_guard lock(H().mutex);
    // The old handler is moved out before the new one is stored, so the caller receives it intact.
    MsgHandler old = std::move(H().box);
    H().box = std::move(handler);
    return old;
}

BeepHandler SetBeepHandler(BeepHandler handler) {
    std::lock_guard lock(H().mutex);
    BeepHandler old = std::move(H().beep);
    H().beep = std::move(handler);
    return old;
}

const char* ToString(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Stop: return "stop";
    case MsgIcon::Question: return "question";
    case MsgIcon::Warning: return "warning";
    case MsgIcon::Information: return "information";
    case MsgIcon::None: break;
    }
    // None, and any value outside the listed icons, is named "none".
    return "none";
}

const char* ToString(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::YesNo: return "yesno";
    case MsgButtons::YesNoCancel: return "yesnocancel";
    case MsgButtons::OK: break;
    }
    return "ok";
}

const char* ToString(MsgAnswer answer) {
    switch (answer) {
    case MsgAnswer::Yes: return "yes";
    case MsgAnswer::No: return "no";
    case MsgAnswer::Cancel: return "cancel";
    case MsgAnswer::OK: break;
    }
    return "ok";
}

MessageBoxRecorder::MessageBoxRecorder() {
    // The handlers capture this, so a recorder must stay alive while they are installed; its
    // destructor reinstalls the saved ones.
    oldBox_ = SetMessageBoxHandler([this](const MsgRequest& request) {
        boxes_.push_back(request);
        // Scripted answers are used in order, one per box; once the script runs out, each box gets
        // its neutral answer.
        if (!script_.empty()) {
            MsgAnswer answer = script_.front();
            script_.pop_front();
            return answer;
        }
        return seam::NeutralAnswer(request.buttons);
    });
    oldBeep_ = SetBeepHandler([this] { ++beeps_; });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    SetMessageBoxHandler(std::move(oldBox_));
    SetBeepHandler(std::move(oldBeep_));
}

} // namespace platform
