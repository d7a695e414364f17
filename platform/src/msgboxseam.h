// The message-box seam both systems share: the handlers a host or a test
// installs in place of the system's boxes and beep, and the neutral answer
// a box gives when no one can answer it. Each system's msgbox.cpp shows the
// box when no handler is installed.
#pragma once

#include "platform/msgbox.h"

namespace platform::seam {

// The installed handlers (empty when none is), read under the seam's lock.
MsgHandler BoxHandler();
BeepHandler BeepHandlerNow();

// The answer that changes nothing: No for Yes/No, Cancel for
// Yes/No/Cancel, OK for OK.
MsgAnswer NeutralAnswer(MsgButtons buttons);

} // namespace platform::seam
