// Message boxes and the beep on Linux, without a window system of their
// own: the editor installs a handler that shows a real box (and tests a
// recorder); with none installed, the box is written to standard error and
// given its neutral answer, and the beep is the terminal's bell.
#include "platform/msgbox.h"

#include "msgboxseam.h"

#include <cstdio>

namespace platform {

MsgAnswer MessageBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) {
    MsgRequest request{text, title, icon, buttons};
    if (MsgHandler handler = seam::BoxHandler()) return handler(request);
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    return seam::NeutralAnswer(buttons);
}

void Beep() {
    if (BeepHandler handler = seam::BeepHandlerNow()) {
        handler();
        return;
    }
    std::fputc('\a', stderr);
    std::fflush(stderr);
}

} // namespace platform
