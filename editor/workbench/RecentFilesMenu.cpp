#include "workbench/RecentFilesMenu.h"

#include "levelset/frmLevelSet.h"
#include "platform/files.h"
#include "workbench/Workbench.h"
#include "workbench/WorkbenchHost.h"
#include "workbench/WorkbenchSettings.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

namespace vantrel {
namespace {

const char* const kRecent = "recentFiles";

} // namespace

RecentFilesMenu::RecentFilesMenu(WorkbenchHost* host, QObject* parent) : QObject(parent), host_(host) {}

void RecentFilesMenu::Load(const QSettings& settings) {
    recent_.SetPaths(settings.value(QLatin1String(kRecent)).toStringList());
    UpdateMenu();
}

void RecentFilesMenu::Store(QSettings& settings) const { settings.setValue(QLatin1String(kRecent), recent_.Paths()); }

void RecentFilesMenu::Note(const QString& path) {
    // Another editor may have added files since: the list as it is kept now.
    if (auto settings = WorkbenchSettings::Open())
        recent_.SetPaths(settings->value(QLatin1String(kRecent)).toStringList());
    recent_.Add(path);
    Save();
    UpdateMenu();
}

void RecentFilesMenu::Save() {
    if (auto settings = WorkbenchSettings::Open()) Store(*settings);
}

void RecentFilesMenu::UpdateMenu() {
    QMenu* file = host_->FileMenu();
    for (QAction* a : items_) {
        file->removeAction(a);
        a->deleteLater();
    }
    items_.clear();
    if (separator_) {
        file->removeAction(separator_);
        separator_->deleteLater();
        separator_ = nullptr;
    }
    // After Exit, and only when there are any: the File menu is as it was
    // until the first level set is opened.
    if (recent_.Paths().isEmpty()) return emit Changed();
    separator_ = file->addSeparator();
    for (int i = 0; i < recent_.Paths().size(); ++i) {
        const QString path = recent_.Paths()[i];
        QAction* a = file->addAction(RecentFiles::MenuText(i, path));
        a->setObjectName(QStringLiteral("mnuFileRecent%1").arg(i + 1));
        a->setToolTip(path);
        a->setStatusTip(path);
        a->setData(path);
        connect(a, &QAction::triggered, this, [this, path] { Open(path); });
        items_.append(a);
    }
    emit Changed();
}

bool RecentFilesMenu::Open(const QString& path) {
    // A file that is gone, and one that is no level set (a pipe, a device
    // or a folder has come in its place), leave the list, each said as it is.
    const platform::FileKind kind = platform::KindOfPath(QFile::encodeName(path).toStdString());
    if (kind == platform::FileKind::Missing ||
        (kind != platform::FileKind::Regular && kind != platform::FileKind::Unreachable)) {
        recent_.Remove(path);
        Save();
        UpdateMenu();
        if (kind == platform::FileKind::Missing)
            Workbench::Tell(QStringLiteral("The level set \"%1\" is not there any more; it has been taken off the "
                                           "list of recent files.")
                                .arg(path));
        else
            Workbench::Tell(
                QStringLiteral("\"%1\" is %2 now, not a level set; it has been taken off the list of recent files.")
                    .arg(path, QString::fromLatin1(platform::DescribeKind(kind))));
        return false;
    }
    if (!modGloabals::ConfirmCloseLevelSet()) return false;
    return host_->OpenLevelSetFile(path);
}

} // namespace vantrel
