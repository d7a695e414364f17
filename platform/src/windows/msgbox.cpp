// Message boxes and the beep on Windows: the system's own (user32), behind
// the same handler seam as on Linux, so a host or the test build can answer
// them instead.
#include "platform/msgbox.h"

#include "../msgboxseam.h"

#include <windows.h>
#undef MessageBox // ours is platform::MessageBox

namespace platform {
namespace {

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
    default: return seam::NeutralAnswer(r.buttons); // no box could be shown
    }
}

} // namespace

MsgAnswer MessageBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) {
    MsgRequest request{text, title, icon, buttons};
    if (MsgHandler handler = seam::BoxHandler()) return handler(request);
    return SystemBox(request);
}

void Beep() {
    if (BeepHandler handler = seam::BeepHandlerNow())
        handler();
    else
        ::MessageBeep(MB_OK);
}

} // namespace platform
