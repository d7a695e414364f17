#include "core/modGloabals.h"

#include <QCoreApplication>
#include <QDir>

namespace vantrel::modGloabals {
namespace {
QString g_appPath;
}

QString AppPath() {
    if (g_appPath.isEmpty()) return QDir::cleanPath(QCoreApplication::applicationDirPath());
    return g_appPath;
}

void SetAppPath(const QString& folder) { g_appPath = QDir::cleanPath(QDir(folder).absolutePath()); }

QString BuildPath() { return AppPath() + QStringLiteral("/Build"); }

bool EnsureBuildFolder() { return QDir().mkpath(BuildPath()); }

} // namespace vantrel::modGloabals
