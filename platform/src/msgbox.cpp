#include "platform/msgbox.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
MsgHandler g_box;
BeepHandler g_beep;

MsgAnswer NeutralAnswer(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::YesNo: return MsgAnswer::No;
    case MsgButtons::YesNoCancel: return MsgAnswer::Cancel;
    case MsgButtons::OK: break;
    }
    return MsgAnswer::OK;
}

} // namespace

MsgAnswer MessageBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) {
    MsgHandler handler;
    {
        std::lock_guard lock(g_mutex);
        handler = g_box;
    }
    MsgRequest request{text, title, icon, buttons};
    if (handler) return handler(request);
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    return NeutralAnswer(buttons);
}

MsgHandler SetMessageBoxHandler(MsgHandler handler) {
    std::lock_guard lock(g_mutex);
    MsgHandler old = std::move(g_box);
    g_box = std::move(handler);
    return old;
}

void Beep() {
    BeepHandler handler;
    {
        std::lock_guard lock(g_mutex);
        handler = g_beep;
    }
    if (handler) {
        handler();
        return;
    }
    std::fputc('\a', stderr);
    std::fflush(stderr);
}

BeepHandler SetBeepHandler(BeepHandler handler) {
    std::lock_guard lock(g_mutex);
    BeepHandler old = std::move(g_beep);
    g_beep = std::move(handler);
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
    oldBox_ = SetMessageBoxHandler([this](const MsgRequest& request) {
        boxes_.push_back(request);
        if (!script_.empty()) {
            MsgAnswer answer = script_.front();
            script_.pop_front();
            return answer;
        }
        return NeutralAnswer(request.buttons);
    });
    oldBeep_ = SetBeepHandler([this] { ++beeps_; });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    SetMessageBoxHandler(std::move(oldBox_));
    SetBeepHandler(std::move(oldBeep_));
}

} // namespace platform
