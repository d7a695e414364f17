#include "ui/modGloabals.h"

#include "ui/Form.h"
#include "ui/twips.h"

#include <cmath>

namespace vantrel::modGloabals {

void CenterForm(Form* form) {
    const QSize main = Host().MainWindowSize();
    if (!main.isValid() || !form) return;
    const QSize mainSize = twips::FromPixels(main);
    const QSize formSize = form->OuterSizeTwips();
    const double left = mainSize.width() / 2.0 - formSize.width() / 2.0;
    const double top = mainSize.height() / 2.0 - formSize.height() / 2.0 - 500.0;
    form->MoveOuterTwips(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)));
}

} // namespace vantrel::modGloabals
