#include "workbench/WorkbenchSettings.h"

namespace vantrel::WorkbenchSettings {
namespace {
bool g_enabled = false;
}

void Enable(bool on) { g_enabled = on; }
bool Enabled() { return g_enabled; }

std::unique_ptr<QSettings> Open() {
    if (!g_enabled) return nullptr;
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("vantrel"),
                                       QStringLiteral("workbench"));
}

} // namespace vantrel::WorkbenchSettings
