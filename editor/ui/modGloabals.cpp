#include "ui/modGloabals.h"

#include "levelset/frmLevelSet.h"
#include "platform/msgbox.h"
#include "ui/Form.h"
#include "ui/twips.h"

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
    switch (platform::MessageBox("Currently open level set has been changed.  Save?", platform::MsgButtons::YesNoCancel,
                                 platform::MsgIcon::Question, AppTitle)) {
    case platform::MsgAnswer::Yes: return window->Save();
    case platform::MsgAnswer::No: return true;
    default: return false;
    }
}

} // namespace vantrel::modGloabals
