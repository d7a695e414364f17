// Built only by the core_fence_* tests, against the core's own settings: it
// must not build, because the core includes no widget and no window header.
#include "core/modWizard.h"

#ifdef FENCE_PROBE_WIDGET
#include <QtWidgets/QWidget> // found through QtCore's include root, stopped by the fence
#endif
#ifdef FENCE_PROBE_WINDOW
#include "wizard/frmWizard.h"
#endif

int FenceProbe() { return 0; }
