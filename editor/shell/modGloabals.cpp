#include "shell/modGloabals.h"

#include "core/Recovery.h"
#include "platform/msgbox.h"
#include "shell/Form.h"
#include "shell/frmLevelSet.h"
#include "shell/twips.h"

#include <cmath>

namespace vantrel::modGloabals {

void CenterForm(Form* form) {
    const QSize frame = Host().FrameSize();
    if (!frame.isValid() || !form) return;
    const QSize mainSize = twips::FromPixels(frame);
    const QSize formSize = form->OuterSizeTwips();
    const double left = mainSize.width() / 2.0 - formSize.width() / 2.0;
    const double top = mainSize.height() / 2.0 - formSize.height() / 2.0 - 500.0;
    form->MoveOuterTwips(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)));
}

bool ConfirmCloseLevelSet() {
    frmLevelSet* window = LoadedForm<frmLevelSet>();
    if (!window || !window->IsChanged()) return true;
    // The editor is told to end (a signal): no one may be there to answer,
    // and the text is kept in its recovery file for the next start.
    if (recovery::Session::KeepingForNextStart()) return true;
    switch (platform::MessageBox("Currently open level set has been changed.  Save?", platform::MsgButtons::YesNoCancel,
                                 platform::MsgIcon::Question, AppTitle)) {
    case platform::MsgAnswer::Yes: return window->Save();
    case platform::MsgAnswer::No: return true;
    default: return false;
    }
}

} // namespace vantrel::modGloabals
