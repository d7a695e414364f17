// Message boxes and the beep on Windows: the system's own (user32), behind
// the same handler seam as on Linux, so a host or the test build can answer
// them instead.
#include "platform/msgbox.h"

#include <mutex>

#include <windows.h>
#undef MessageBox // ours is platform::MessageBox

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

MsgAnswer NeutralAnswer(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::YesNo: return MsgAnswer::No;
    case MsgButtons::YesNoCancel: return MsgAnswer::Cancel;
    case MsgButtons::OK: break;
    }
    return MsgAnswer::OK;
}

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

MsgAnswer SystemBox(const MsgRequest& r) {
    UINT flags = MB_TASKMODAL | MB_SETFOREGROUND;
    switch (r.buttons) {
    case MsgButtons::OK: flags |= MB_OK; break;
    case MsgButtons::YesNo: flags |= MB_YESNO; break;
    case MsgButtons::YesNoCancel: flags |= MB_YESNOCANCEL; break;
    }
    switch (r.icon) {
    case MsgIcon::Stop: flags |= MB_ICONHAND; break;
    case MsgIcon::Question: flags |= MB_ICONQUESTION; break;
    case MsgIcon::Warning: flags |= MB_ICONEXCLAMATION; break;
    case MsgIcon::Information: flags |= MB_ICONASTERISK; break;
    case MsgIcon::None: break;
    }
    switch (::MessageBoxW(nullptr, Wide(r.text).c_str(), Wide(r.title).c_str(), flags)) {
    case IDOK: return MsgAnswer::OK;
    case IDYES: return MsgAnswer::Yes;
    case IDNO: return MsgAnswer::No;
    case IDCANCEL: return MsgAnswer::Cancel;
    default: return NeutralAnswer(r.buttons); // no box could be shown
    }
}

} // namespace

MsgAnswer MessageBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) {
    MsgHandler handler;
    {
        std::lock_guard lock(H().mutex);
        handler = H().box;
    }
    MsgRequest request{text, title, icon, buttons};
    return handler ? handler(request) : SystemBox(request);
}

MsgHandler SetMessageBoxHandler(MsgHandler handler) {
    std::lock_guard lock(H().mutex);
    MsgHandler old = std::move(H().box);
    H().box = std::move(handler);
    return old;
}

void Beep() {
    BeepHandler handler;
    {
        std::lock_guard lock(H().mutex);
        handler = H().beep;
    }
    if (handler)
        handler();
    else
        ::MessageBeep(MB_OK);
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
